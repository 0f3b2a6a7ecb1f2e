// What the database components over the two stores share: the run values, the record calls
// forwarded to the store (with their trace), opening and creating by file number, and field
// information (the vectors' fields and TABTRAK.XML). DbComponent (SQLite files) and PgComponent
// (PostgreSQL tables) derive from it and supply the store, the SQL helpers and units of work.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/DatabaseComponent.h"
#include "platform/PathMap.h"

namespace ctb {

class StoreComponent : public DatabaseComponent {
 public:
  explicit StoreComponent(const PathMap& paths) : paths_(paths) {}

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
  // The stores need nothing from the descriptor sets: files are created from the creation
  // buffers the program builds and located through its file catalogue.
  bool Initialize(const std::string&, const std::string&, const std::string&) override { return true; }
  void SetFileCatalog(DbFileCatalog catalog) override { catalog_ = std::move(catalog); }

  int16_t ILIN() const override { return ilin_; }
  void ILIN(int16_t iTab) override { ilin_ = iTab; }

#define CTB_BTR_MEMBER(name)                                                                       \
  int16_t name(int16_t Op, std::string& PosBlk, std::string& DataBuf, int32_t& DataLen, std::string& KeyBuf, \
               int16_t KeyLen, int16_t KeyNum) override;
  CTB_BTR_OPERATIONS(CTB_BTR_MEMBER)
#undef CTB_BTR_MEMBER

  int16_t MyBtrCall_OpenExt(int16_t fileNo, int16_t Mode, std::string& PosBlk) override;
  int16_t MyBtrCall_CreateExt(int16_t fileNo, bool OnlyIfMissing, std::string& PosBlk) override;
  std::string TextERRORSQL() const override { return textErrorSql_; }

  bool LoadCodCampiAlternativo(const std::string& strPath, const std::string& strName) override;
  bool ReadInfoCampoApplicativo(const std::string& strField, rs255& objInfo) override;
  bool ReadInfoCampoAlternativo(const std::string& strAlternative, const std::string& strField,
                                rs255& objInfo) override;
  // "T001" for table 1.
  std::string GetTabCompleteName(int16_t iTab) override;
  std::string SQLHelper_LastError() const override { return sqlLastError_; }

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
  // Called after every record call when set; a store with units of work also calls it when a
  // unit ends, with operation kTraceUnitEnd.
  std::function<void(const TraceEntry&)> Trace;
  static constexpr int kTraceUnitEnd = -1;

 protected:
  // The store behind the record calls.
  virtual int16_t StoreCall(const BtrRequest& request, std::string& PosBlk, std::string& DataBuf,
                            int32_t& DataLen, std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum) = 0;
  virtual std::string StoreError() const = 0;
  virtual int16_t OpenByNumber(int16_t fileNo, int16_t Mode, std::string& PosBlk) = 0;
  virtual int16_t CreateByNumber(int16_t fileNo, bool OnlyIfMissing) = 0;
  const DbFileCatalog& Catalog() const { return catalog_; }
  const PathMap& Paths() const { return paths_; }
  // The creation buffer of file fileNo; empty with textErrorSql_ set when it has none.
  std::string CreationBufferOf(int16_t fileNo);
  std::string textErrorSql_;
  std::string sqlLastError_;

 private:
  int16_t Record(int operation, int16_t Op, std::string& PosBlk, std::string& DataBuf, int32_t& DataLen,
                 std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum);
  // Runs fn; an exception from the program's catalogue or the library becomes `failure`.
  template <class Fn>
  int16_t Guarded(int16_t failure, Fn&& fn);
  bool LoadFieldMap(const std::string& strPath, const std::string& strName);

  const PathMap& paths_;
  DbFileCatalog catalog_;
  std::string partialNameDB_, numArc_, pathProgramma_, externalNumArc_, externalProcedure_;
  int16_t userNumber_ = 0;
  int32_t processId_ = 0;
  int16_t ilin_ = 0;
  // Alternative field maps by upper-case name, each by upper-case field identifier.
  std::map<std::string, std::map<std::string, rs255>> alternative_;
};

}  // namespace ctb
