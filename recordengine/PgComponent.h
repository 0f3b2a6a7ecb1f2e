// The database component over tables of a PostgreSQL database (archives several workstations
// share): the record calls served by PgStore, one SQL table per
// record-manager file with the record image, its keys and a typed column per field of the
// vectors, and the SQL helpers as parameterised statements on those tables.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "recordengine/PgStore.h"
#include "recordengine/StoreComponent.h"

namespace ctb {

class PgComponent : public StoreComponent {
 public:
  // conninfo: libpq connection string or "service=NAME", without a password.
  PgComponent(const PathMap& paths, std::string conninfo);
  ~PgComponent() override;

  std::string GetTabCompleteName(int16_t iTab) override;
  std::shared_ptr<SQLHelperObject> SQLHelper_GetObject(int16_t iTab, bool bolDistinct, int16_t intNumTop,
                                                       std::shared_ptr<SQLHelperSelectColumns> objColumns) override;
  std::shared_ptr<SQLHelperSelectColumns> SQLHelperSelectColumns_GetObject() override;
  bool SQLHelper_GetPosBlk(const std::string& PosBlk, int16_t iTab, std::string& strNumArc, bool& bolStorico) override;
  int32_t SQLHelper_GetCountResult(int16_t iTab, const std::string& strSql) override;
  int32_t SQLHelper_Delete(int16_t iTab, const std::string& strSql) override;
  int16_t BeginRecordWork() override { return BeginRecordWorkOn({}); }
  int16_t BeginRecordWorkOn(const std::string& subject) override;
  int16_t LockNumbering() override;
  int16_t EndRecordWork(bool commit, const UnitKeptFn& onKept) override;
  int16_t HoldUnitLock() override;
  void ReleaseUnitLock() override { store_.ReleaseUnitLock(); }
  bool HasVersionedStructure() const override { return true; }
  std::string LostConnection() const override { return store_.LostConnection(); }
  std::string RecordedVersion(const std::string& strProgram) override;
  void DeleteFromTabTmp(bool bolAll) override;
  void Dispose() override;

  // A statement this component's builders made: its table, condition and parameter values.
  struct Statement {
    std::string table;
    std::string where;
    std::vector<std::string> params;
  };
  void RememberStatement(const std::string& sql, Statement statement);
  PgStore& Backend() { return store_; }

 protected:
  int16_t StoreCall(const BtrRequest& request, std::string& PosBlk, std::string& DataBuf, int32_t& DataLen,
                    std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum) override;
  std::string StoreError() const override { return store_.LastError(); }
  int16_t OpenByNumber(int16_t fileNo, int16_t Mode, std::string& PosBlk) override;
  int16_t CreateByNumber(int16_t fileNo, bool OnlyIfMissing) override;

 private:
  int32_t CountRows(int16_t iTab);
  // Table and scope of file fileNo; false with textErrorSql_ set when it has no name.
  bool RefOfFile(int16_t fileNo, PgFileRef& ref);
  std::vector<PgFieldColumn> FieldColumns(int16_t fileNo);
  // Runs a remembered statement (a count or a delete).
  int32_t RunRemembered(int16_t iTab, const std::string& strSql, bool count);

  PgStore store_;
  std::map<std::string, Statement> statements_;
};

}  // namespace ctb
