// The database component over record-manager files kept in SQLite (the embedded default):
// the record calls served by SqliteStore, files opened and created by file number through the
// program's file catalogue, and the SQL helpers answered from the files (conditions evaluated
// record by record).
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "recordengine/SqlConditions.h"
#include "recordengine/SqliteStore.h"
#include "recordengine/StoreComponent.h"

namespace ctb {

class DbComponent : public StoreComponent {
 public:
  explicit DbComponent(const PathMap& paths);
  ~DbComponent() override;

  std::shared_ptr<SQLHelperObject> SQLHelper_GetObject(int16_t iTab, bool bolDistinct, int16_t intNumTop,
                                                       std::shared_ptr<SQLHelperSelectColumns> objColumns) override;
  std::shared_ptr<SQLHelperSelectColumns> SQLHelperSelectColumns_GetObject() override;
  bool SQLHelper_GetPosBlk(const std::string& PosBlk, int16_t iTab, std::string& strNumArc, bool& bolStorico) override;
  int32_t SQLHelper_GetCountResult(int16_t iTab, const std::string& strSql) override;
  int32_t SQLHelper_Delete(int16_t iTab, const std::string& strSql) override;

  // A unit of work over the archive files, taken under the archive's unit lock (an exclusive
  // lock on "TRANSFER.LCK" beside the declaration table's file): units of several processes
  // on one company never interleave, so they never wait on each other's files.
  int16_t BeginRecordWork() override;
  int16_t EndRecordWork(bool commit, const UnitKeptFn& onKept) override;
  int16_t HoldUnitLock() override;
  int64_t DescriptionMark(const std::string& hostPath, bool bump) override {
    return store_.DescriptionMark(hostPath, bump);
  }
  void ReleaseUnitLock() override { UnlockUnits(); }

  void DeleteFromTabTmp(bool bolAll) override;
  void Dispose() override;

  // The conditions of a statement this component's builder answered, by its text.
  void RememberConditions(const std::string& sql, int16_t iTab, std::vector<SqlCondition> conditions);

 protected:
  int16_t StoreCall(const BtrRequest& request, std::string& PosBlk, std::string& DataBuf, int32_t& DataLen,
                    std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum) override;
  std::string StoreError() const override { return store_.LastError(); }
  int16_t OpenByNumber(int16_t fileNo, int16_t Mode, std::string& PosBlk) override;
  int16_t CreateByNumber(int16_t fileNo, bool OnlyIfMissing) override;

 private:
  int32_t CountRows(int16_t iTab);
  // Archive number of the rows of file fileNo: the current one for company files.
  std::string ArchiveOfFile(int16_t fileNo);
  // Host path of file number fileNo, or empty with textErrorSql_ set.
  std::string HostPathOfFile(int16_t fileNo);
  void RememberOpen(int16_t fileNo, const std::string& PosBlk, const std::string& host);
  // Counts (or deletes) the records of a remembered statement's file that match it.
  int32_t WalkStatement(int16_t iTab, const std::string& strSql, bool remove);
  SqlColumnValue ColumnOfRecord(const std::string& column, const std::string& image, const std::string& numArc);

  // Bytes of a position block that name it (magic, instance, block).
  static constexpr std::size_t kBlockIdLength = 16;
  // Room for any record when walking a file.
  static constexpr std::size_t kWalkBufferLength = 65535;

  // Takes the unit lock (opened once); false with textErrorSql_ set.
  bool LockUnits();
  void UnlockUnits();

  SqliteStore store_;
  int unitLockFd_ = -1;
  struct Remembered {
    int16_t iTab = 0;
    std::vector<SqlCondition> conditions;
  };
  std::map<std::string, Remembered> statements_;
  std::map<std::string, int16_t> openFiles_;  // position block id -> file number
  std::set<std::string> temporaryFiles_;      // host paths of temporary files opened
};

}  // namespace ctb
