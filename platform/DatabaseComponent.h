// The suite's database component: every record operation and SQL statement of the program
// goes through this interface. The record calls speak the record manager's language
// (operation codes, 128-byte position blocks, key numbers, statuses); whether the archives are
// record-manager files or SQL tables is the implementation's concern.
//
// Implementations: recordengine/DbComponent.h (record-manager files on SQLite) and
// recordengine/PgComponent.h (tables of a PostgreSQL database). Tests of the
// callers may implement this interface with a fake.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/RecordManagerCodes.h"

namespace ctb {

// Field information that the component fills for a field identifier ("T001.005").
// The program reads NomeCampo (SQL column name) and Descr (description).
class rs255 {
 public:
  std::string FLAG;
  std::string Tabella;
  std::string NomeCampo;
  int32_t Progress = 0;
  int16_t Tipo = 0;
  int32_t Lunghezza = 0;
  int16_t Decimali = 0;
  std::string Check;
  std::string Descr;
  int32_t OffSet = 0;
};

// A value compared in a condition of an SQL builder: nothing, an integer, a number or a text.
using DbValue = std::variant<std::monostate, int64_t, double, std::string>;

// The component's builder of one SELECT statement (SQLHelper_GetObject).
class SQLHelperObject {
 public:
  virtual ~SQLHelperObject() = default;
  // Adds "column <comparison> value", joined to the previous condition by strOperatore
  // ("AND", ") AND", "(", "NOT", ""). intConfronto 0 is equality.
  void AddConfCampoValore(const std::string& strOperatore, const std::string& strTabella,
                          const std::string& strNomeCampo, int16_t intConfronto, const DbValue& objValore) {
    AddConfCampoValore_2(strOperatore, strTabella, strNomeCampo, intConfronto, objValore, "");
  }
  // As above, followed by the closing operator strOpChiusura (")").
  virtual void AddConfCampoValore_2(const std::string& strOperatore, const std::string& strTabella,
                                    const std::string& strNomeCampo, int16_t intConfronto,
                                    const DbValue& objValore,
                                    const std::string& strOpChiusura) = 0;
  // When set, the statement counts rows instead of selecting them.
  virtual void Count(bool bolCount) = 0;
  // The statement text; empty when it cannot be built.
  virtual std::string CreateSQL() = 0;
};

// A list of columns to select (SQLHelperSelectColumns_GetObject).
class SQLHelperSelectColumns {
 public:
  virtual ~SQLHelperSelectColumns() = default;
  virtual void AddColumn(const std::string& strTabella, const std::string& strNomeCampo) = 0;
};

// Descriptor facts of a file that decide where an SQL back end keeps its rows.
struct DbFileTraits {
  std::string NAME;        // file name as described ("DICHxx.DAT")
  std::string PATH;        // "TAB", "ARC", "TMP", ...
  int16_t DB = 0;
  std::string PREFIX_TAB;  // "F24": rows carry the history flag
};

// One field of a table as the field vectors define it.
struct DbFieldShape {
  int16_t Tipo = 0;       // field type code
  int32_t OffSet = 0;     // 0-based byte offset in the record
  int32_t Lunghezza = 0;  // length in bytes
  int16_t Decimali = 0;
};

// What the component asks the program about its files. The program owns file numbers, paths
// and descriptors; the component only sees these answers. Empty answers mean "unknown".
struct DbFileCatalog {
  // Full Windows path of file number f (the record operations' FilePath).
  std::function<std::string(int16_t fileNo)> FilePath;
  // The record manager's creation buffer of file f, built from its descriptors.
  std::function<std::string(int16_t fileNo)> CreationBuffer;
  // File number of table iTab (NRTABIDX); 0 when unknown.
  std::function<int16_t(int16_t iTab)> FileOfTable;
  // Descriptor facts of file f; an SQL back end places and names its table with them.
  std::function<DbFileTraits(int16_t fileNo)> Traits;
  // Tables kept in file f (the tables of the descriptors' tree naming it).
  std::function<std::vector<int16_t>(int16_t fileNo)> TablesOfFile;
  // Field iField (1-based) of table iTab as the vectors define it; false when undefined.
  std::function<bool(int16_t iTab, int16_t iField, DbFieldShape& shape)> Field;
};

// Every record-manager operation on a position block, listed once: the interface declares them
// and the components that treat them alike define them through this list.
#define CTB_BTR_OPERATIONS(X) \
  X(MyBtrCall_Close) \
  X(MyBtrCall_Insert) \
  X(MyBtrCall_Update) \
  X(MyBtrCall_Delete) \
  X(MyBtrCall_GetEqual) \
  X(MyBtrCall_GetNext) \
  X(MyBtrCall_GetPrevious) \
  X(MyBtrCall_GetGreater) \
  X(MyBtrCall_GetGreaterOrEqual) \
  X(MyBtrCall_GetLessThan) \
  X(MyBtrCall_GetLessOrEqual) \
  X(MyBtrCall_GetFirst) \
  X(MyBtrCall_GetLast) \
  X(MyBtrCall_GetPosition) \
  X(MyBtrCall_GetDirect) \
  X(MyBtrCall_Unlock) \
  X(MyBtrCall_GetNextExt) \
  X(MyBtrCall_InsertExt)

class DatabaseComponent {
 public:
  virtual ~DatabaseComponent() = default;

  // ---- Run values, set once after creation in this order -------------------------------
  virtual std::string PartialNameDB() const = 0;
  virtual void PartialNameDB(const std::string& value) = 0;
  virtual std::string Sys_NumArc() const = 0;
  virtual void Sys_NumArc(const std::string& value) = 0;
  virtual int16_t Sys_UserNumber() const = 0;
  virtual void Sys_UserNumber(int16_t value) = 0;
  virtual int32_t Sys_ProcessId() const = 0;
  virtual void Sys_ProcessId(int32_t value) = 0;
  virtual std::string PathProgramma() const = 0;
  virtual void PathProgramma(const std::string& value) = 0;
  virtual std::string Sys_ExternalNumArc() const = 0;
  virtual void Sys_ExternalNumArc(const std::string& value) = 0;
  virtual std::string Sys_ExternalProcedure() const = 0;
  virtual void Sys_ExternalProcedure(const std::string& value) = 0;
  // Archive root (drive + "\" + product-line root) and the two descriptor sets ("IMP", "TCO").
  virtual bool Initialize(const std::string& strRoot, const std::string& strProcedure,
                          const std::string& strSecondSet) = 0;
  // Where files live and how they are created; set by the record operations at start-up.
  virtual void SetFileCatalog(DbFileCatalog catalog) = 0;

  // ---- Record calls ---------------------------------------------------------------------
  // Table number of the next record call (set before every call but Close).
  virtual int16_t ILIN() const = 0;
  virtual void ILIN(int16_t iTab) = 0;

  // The record manager's entry point split by operation. Every member takes the operation
  // code as sent (lock bias 400 and key-only bias 50 included), the position block (128
  // bytes, updated), the data buffer and its length (updated with the length returned), the
  // key buffer and its length (updated), the 0-based key number (-1/-2 for Unlock), and
  // returns the status. No member throws.
#define CTB_BTR_MEMBER(name)                                                                 \
  virtual int16_t name(int16_t Op, std::string& PosBlk, std::string& DataBuf, int32_t& DataLen, \
                       std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum) = 0;
  CTB_BTR_OPERATIONS(CTB_BTR_MEMBER)
#undef CTB_BTR_MEMBER

  // Opens file number fileNo in mode 0 (normal) or -4 (exclusive); fills PosBlk (128 bytes).
  virtual int16_t MyBtrCall_OpenExt(int16_t fileNo, int16_t Mode, std::string& PosBlk) = 0;
  // Creates file number fileNo from its creation buffer; with OnlyIfMissing an existing
  // file is left alone and 59 answered.
  virtual int16_t MyBtrCall_CreateExt(int16_t fileNo, bool OnlyIfMissing, std::string& PosBlk) = 0;
  // Text of the last failure of a record call; empty when none.
  virtual std::string TextERRORSQL() const = 0;

  // ---- Field information ----------------------------------------------------------------
  // Loads an alternative field-code map (TABTRAK.XML) under a name ("TABTRAK").
  virtual bool LoadCodCampiAlternativo(const std::string& strPath, const std::string& strName) = 0;
  // Fill objInfo for field identifier strField ("T001.005"); answer whether it exists.
  virtual bool ReadInfoCampoApplicativo(const std::string& strField, rs255& objInfo) = 0;
  virtual bool ReadInfoCampoAlternativo(const std::string& strAlternative,
                                        const std::string& strField, rs255& objInfo) = 0;

  // ---- SQL helpers ----------------------------------------------------------------------
  virtual std::string GetTabCompleteName(int16_t iTab) = 0;
  virtual std::shared_ptr<SQLHelperObject> SQLHelper_GetObject(
      int16_t iTab, bool bolDistinct, int16_t intNumTop,
      std::shared_ptr<SQLHelperSelectColumns> objColumns) = 0;
  virtual std::shared_ptr<SQLHelperSelectColumns> SQLHelperSelectColumns_GetObject() = 0;
  // Archive number and history flag of the row the position block stands on.
  virtual bool SQLHelper_GetPosBlk(const std::string& PosBlk, int16_t iTab, std::string& strNumArc,
                                   bool& bolStorico) = 0;
  // Row count of a counting statement on table iTab; -1 with SQLHelper_LastError on failure.
  virtual int32_t SQLHelper_GetCountResult(int16_t iTab, const std::string& strSql) = 0;
  // Deletes the rows of table iTab that the builder's statement selects; -1 on failure.
  virtual int32_t SQLHelper_Delete(int16_t iTab, const std::string& strSql) = 0;
  virtual std::string SQLHelper_LastError() const = 0;

  // ---- Units of work ----------------------------------------------------------------------
  // Every write between BeginRecordWork and EndRecordWork belongs to one unit: EndRecordWork
  // with commit true makes them durable, with false undoes them (also when the process dies
  // before the end). Units do not nest. Statuses in record-manager numbering; 0 = success.
  // onKept, when given, runs once the unit's writes are durable, before the unit's locks are
  // released: what must follow the archives' commit with no other process's unit of the same
  // subject (of the company, for a unit without subject) in between. It does not run when the
  // writes were undone.
  using UnitKeptFn = std::function<void()>;
  virtual int16_t BeginRecordWork() { return 0; }
  // A unit that works on one subject only (the identity of one declaration): where the back end
  // allows it, units of other subjects of the company run beside it while those of the same
  // subject take turns; elsewhere it is BeginRecordWork. An empty subject is the whole company.
  virtual int16_t BeginRecordWorkOn(const std::string& subject) {
    (void)subject;
    return BeginRecordWork();
  }
  // Inside a unit, before looking for the last number in use to allocate the next: until the
  // unit ends, no other unit of the company allocates one. 0 when held (also where units of a
  // company take turns anyway).
  virtual int16_t LockNumbering() { return 0; }
  virtual int16_t EndRecordWork(bool commit, const UnitKeptFn& onKept) {
    if (commit && onKept) onKept();
    return 0;
  }
  // Holds the lock that every unit of work of the company waits for, without beginning a unit:
  // what is copied or read meanwhile is never amid another process's unit. Not while a unit of
  // this component is open. 0 when held.
  virtual int16_t HoldUnitLock() { return 0; }
  virtual void ReleaseUnitLock() {}
  // A counter the archives of hostPath's folder keep for a file that describes them (a
  // forced-data register): bumped in the open unit of work, so that it is kept or lost with
  // the unit's writes; with bump false, the counter as the archives hold it. A file carrying a
  // higher counter than the archives' was written after commits that were lost. -1 when the
  // archives keep no counter (their commits are durable at once) or on failure.
  virtual int64_t DescriptionMark(const std::string& hostPath, bool bump) {
    (void)hostPath;
    (void)bump;
    return -1;
  }

  // ---- Database structure -----------------------------------------------------------------
  // True when the archives are a database whose structure follows update scripts.
  virtual bool HasVersionedStructure() const { return false; }
  // Structure version recorded for a program (table Versioning); empty when none is.
  virtual std::string RecordedVersion(const std::string& strProgram) { (void)strProgram; return {}; }

  // ---- Connection -------------------------------------------------------------------------
  // What was said when the connection to the database server was lost during the run (the
  // password masked); empty while connected, and always on back ends without a server. The run
  // cannot go on without it: its locks went with the connection.
  virtual std::string LostConnection() const { return {}; }

  // ---- End of run -----------------------------------------------------------------------
  // Removes the temporary rows of this user and process (called after every file is closed).
  virtual void DeleteFromTabTmp(bool bolAll) = 0;
  // Releases every open file and resource; the instance is not used afterwards.
  virtual void Dispose() = 0;
};

// Holds a component's unit lock for the life of the scope; nothing is held without a
// component or when the lock cannot be taken (Held says which).
class UnitLockScope {
 public:
  explicit UnitLockScope(DatabaseComponent* component)
      : component_(component && component->HoldUnitLock() == 0 ? component : nullptr) {}
  ~UnitLockScope() {
    if (component_) component_->ReleaseUnitLock();
  }
  UnitLockScope(const UnitLockScope&) = delete;
  UnitLockScope& operator=(const UnitLockScope&) = delete;
  bool Held() const { return component_ != nullptr; }

 private:
  DatabaseComponent* component_;
};

}  // namespace ctb
