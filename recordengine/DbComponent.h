// The database component over record-manager files kept in SQLite (the embedded default):
// run values, the record calls served by FileBackend, file creation and opening by file
// number through the program's file catalogue, field information from TABTRAK.XML, and the
// SQL helpers answered from the files (row counts).
#pragma once
#include <functional>
#include <map>
#include <set>
#include <vector>
#include <string>

#include "platform/DatabaseComponent.h"
#include "platform/PathMap.h"
#include "recordengine/FileBackend.h"
#include "recordengine/SqlConditions.h"

namespace ctb {

class DbComponent : public DatabaseComponent {
 public:
  explicit DbComponent(const PathMap& paths);
  ~DbComponent() override;

  std::string PartialNameDB() const override { return partialNameDB_; }
  void PartialNameDB(const std::string& value) override { partialNameDB_ = value; }
  std::string Sys_NumArc() const override { return numArc_; }
  void Sys_NumArc(const std::string& value) override { numArc_ = value; }
  int16_t Sys_UserNumber() const override { return userNumber_; }
  void Sys_UserNumber(int16_t value) override { userNumber_ = value; }
  int32_t Sys_ProcessId() const override { return processId_; }
  void Sys_ProcessId(int32_t value) override { processId_ = value; }
  std::string PathProgramma() const override { return pathProgramma_; }
  void PathProgramma(const std::string& value) override { pathProgramma_ = value; }
  std::string Sys_ExternalNumArc() const override { return externalNumArc_; }
  void Sys_ExternalNumArc(const std::string& value) override { externalNumArc_ = value; }
  std::string Sys_ExternalProcedure() const override { return externalProcedure_; }
  void Sys_ExternalProcedure(const std::string& value) override { externalProcedure_ = value; }
  bool Initialize(const std::string& strRoot, const std::string& strProcedure,
                  const std::string& strSecondSet) override;
  void SetFileCatalog(DbFileCatalog catalog) override { catalog_ = std::move(catalog); }

  int16_t ILIN() const override { return ilin_; }
  void ILIN(int16_t iTab) override { ilin_ = iTab; }

#define CTB_BTR_MEMBER(name)                                                                       \
  int16_t name(int16_t Op, std::string& PosBlk, std::string& DataBuf, int32_t& DataLen, std::string& KeyBuf, \
               int16_t KeyLen, int16_t KeyNum) override
  CTB_BTR_MEMBER(MyBtrCall_Close);
  CTB_BTR_MEMBER(MyBtrCall_Insert);
  CTB_BTR_MEMBER(MyBtrCall_Update);
  CTB_BTR_MEMBER(MyBtrCall_Delete);
  CTB_BTR_MEMBER(MyBtrCall_GetEqual);
  CTB_BTR_MEMBER(MyBtrCall_GetNext);
  CTB_BTR_MEMBER(MyBtrCall_GetPrevious);
  CTB_BTR_MEMBER(MyBtrCall_GetGreater);
  CTB_BTR_MEMBER(MyBtrCall_GetGreaterOrEqual);
  CTB_BTR_MEMBER(MyBtrCall_GetLessThan);
  CTB_BTR_MEMBER(MyBtrCall_GetLessOrEqual);
  CTB_BTR_MEMBER(MyBtrCall_GetFirst);
  CTB_BTR_MEMBER(MyBtrCall_GetLast);
  CTB_BTR_MEMBER(MyBtrCall_GetPosition);
  CTB_BTR_MEMBER(MyBtrCall_GetDirect);
  CTB_BTR_MEMBER(MyBtrCall_Unlock);
  CTB_BTR_MEMBER(MyBtrCall_GetNextExt);
  CTB_BTR_MEMBER(MyBtrCall_InsertExt);
#undef CTB_BTR_MEMBER

  int16_t MyBtrCall_OpenExt(int16_t fileNo, int16_t Mode, std::string& PosBlk) override;
  int16_t MyBtrCall_CreateExt(int16_t fileNo, bool OnlyIfMissing, std::string& PosBlk) override;
  std::string TextERRORSQL() const override { return textErrorSql_; }

  bool LoadCodCampiAlternativo(const std::string& strPath, const std::string& strName) override;
  bool ReadInfoCampoApplicativo(const std::string& strField, rs255& objInfo) override;
  bool ReadInfoCampoAlternativo(const std::string& strAlternative, const std::string& strField,
                                rs255& objInfo) override;

  std::string GetTabCompleteName(int16_t iTab) override;
  std::shared_ptr<SQLHelperObject> SQLHelper_GetObject(int16_t iTab, bool bolDistinct, int16_t intNumTop,
                                                       std::shared_ptr<SQLHelperSelectColumns> objColumns) override;
  std::shared_ptr<SQLHelperSelectColumns> SQLHelperSelectColumns_GetObject() override;
  bool SQLHelper_GetPosBlk(const std::string& PosBlk, int16_t iTab, std::string& strNumArc, bool& bolStorico) override;
  int32_t SQLHelper_GetCountResult(int16_t iTab, const std::string& strSql) override;
  int32_t SQLHelper_Delete(int16_t iTab, const std::string& strSql) override;
  std::string SQLHelper_LastError() const override { return sqlLastError_; }

  // A unit of work over the archive files, taken under the archive's unit lock (an exclusive
  // lock on "TRANSFER.LCK" beside the declaration table's file): units of several processes
  // on one company never interleave, so they never wait on each other's files.
  int16_t BeginRecordWork() override;
  int16_t EndRecordWork(bool commit, const UnitKeptFn& onKept) override;
  int16_t HoldUnitLock() override;
  void ReleaseUnitLock() override { UnlockUnits(); }

  void DeleteFromTabTmp(bool bolAll) override;
  void Dispose() override;

  // One record call as the component answered it, for measurements (benchmark replays).
  struct TraceEntry {
    int operation;  // btrop code without biases
    int16_t table;  // ILIN at the call
    int16_t status;
    const std::string& posBlk;
    const std::string& dataBuf;
    const std::string& keyBuf;
    int16_t keyNum;
  };
  // Called after every record call when set.
  std::function<void(const TraceEntry&)> Trace;

  // The conditions of a statement this component's builder answered, by its text.
  void RememberConditions(const std::string& sql, int16_t iTab, std::vector<SqlCondition> conditions);

 protected:
  // The storage behind the record calls; the SQL back end replaces these.
  virtual int16_t StoreCall(const BtrRequest& request, std::string& PosBlk, std::string& DataBuf,
                            int32_t& DataLen, std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum);
  virtual std::string StoreError() const { return backend_.LastError(); }
  virtual int16_t OpenByNumber(int16_t fileNo, int16_t Mode, std::string& PosBlk);
  virtual int16_t CreateByNumber(int16_t fileNo, bool OnlyIfMissing);
  virtual int32_t CountRows(int16_t iTab);
  const DbFileCatalog& Catalog() const { return catalog_; }
  // Archive number of the rows of file fileNo: the current one for company files.
  std::string ArchiveOfFile(int16_t fileNo);
  std::string textErrorSql_;
  std::string sqlLastError_;

 private:
  int16_t Record(int operation, int16_t Op, std::string& PosBlk, std::string& DataBuf, int32_t& DataLen,
                 std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum);
  // Runs fn; an exception from the program's catalogue or the library becomes `failure`.
  template <class Fn>
  int16_t Guarded(int16_t failure, Fn&& fn);
  bool LoadFieldMap(const std::string& strPath, const std::string& strName);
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

  const PathMap& paths_;
  FileBackend backend_;
  int unitLockFd_ = -1;
  DbFileCatalog catalog_;
  std::string partialNameDB_, numArc_, pathProgramma_, externalNumArc_, externalProcedure_;
  int16_t userNumber_ = 0;
  int32_t processId_ = 0;
  int16_t ilin_ = 0;
  std::string root_;
  // Alternative field maps by upper-case name, each by upper-case field identifier.
  std::map<std::string, std::map<std::string, rs255>> alternative_;
  struct Remembered {
    int16_t iTab = 0;
    std::vector<SqlCondition> conditions;
  };
  std::map<std::string, Remembered> statements_;
  std::map<std::string, int16_t> openFiles_;  // position block id -> file number
  std::set<std::string> temporaryFiles_;      // host paths of temporary files opened

};

}  // namespace ctb
