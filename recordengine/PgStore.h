// Record-manager files kept as tables of a PostgreSQL database, for archives that several
// workstations share: the store under the operation engine for the server. One SQL table per
// file; the rows of one file of one company archive (or of one user's temporary file) are told
// apart by their scope. Positions, (key, position) order and unique keys (5) are the table's;
// record locks between connections (84) are session advisory locks, which the server releases
// when a process dies; shared and exclusive opens (85/88) are advisory locks too. The record
// manager's rules are the engine's. Nothing here throws.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PgConnectionText.h"
#include "platform/RecordManagerCodes.h"
#include "recordengine/OperationEngine.h"
#include "recordengine/PgPipeline.h"


namespace ctb {

class PgFile;

// Which rows of which SQL table a file number stands for.
struct PgFileRef {
  std::string table;       // SQL table name (unquoted)
  std::string numArc;      // company archive of the rows; empty for shared tables
  int16_t userNumber = 0;  // temporary files: the owner's user number and process
  int32_t processId = 0;
  bool temporary = false;
  bool history = false;    // rows carry "Sys_Storico"
  // The scope that tells this file's rows from other archives' and users' rows.
  std::string Scope() const;
};

// One extra typed column written beside the image: a field of a table on the file.
struct PgFieldColumn {
  std::string name;       // column name ("T001_F005")
  int16_t type = 0;       // field type code (1, 2, 4, 10 text; 6, 7, 8, 9, 28 numbers; 11 date)
  uint16_t offset = 0;    // 0-based byte offset in the record
  uint16_t length = 0;    // bytes
  int16_t iDec = 0;       // the vectors' decimals (decimals + 1; 0 none given)
};

class PgStore {
 public:
  // conninfo: a libpq connection string or "service=NAME"; the password comes from ~/.pgpass
  // or PGPASSWORD only. The connection is made at the first call.
  explicit PgStore(std::string conninfo);
  ~PgStore();
  PgStore(const PgStore&) = delete;
  PgStore& operator=(const PgStore&) = delete;

  // Creates the file's table (when missing) and marks the scope's file as existing. With
  // onlyIfMissing an existing file answers 59; otherwise its rows are removed (85 while open).
  int16_t Create(const PgFileRef& ref, std::string_view creationBuffer, bool onlyIfMissing,
                 const std::vector<PgFieldColumn>& fields = {});
  // Opens the file; `fields` are the typed columns to keep written (those the table has).
  int16_t Open(const PgFileRef& ref, int16_t mode, std::string& posBlk,
               const std::vector<PgFieldColumn>& fields = {});
  int16_t Call(const BtrRequest& request, std::string& posBlk, std::string& dataBuf, int32_t& dataLen,
               std::string& keyBuf, int16_t keyLen, int16_t keyNum);
  // Rows of the file; 0 when it does not exist, -1 on failure.
  int64_t CountRecords(const PgFileRef& ref);
  // Archive number and history flag of the row a position block stands on (or of its file).
  bool RowScope(const std::string& posBlk, std::string& numArc, bool& history);
  // Deletes the rows of every temporary file of a user and process.
  int64_t DeleteTemporaryRows(int16_t userNumber, int32_t processId);
  // Runs a parameterised statement answering one number (a count); -1 on failure.
  int64_t QueryNumber(const std::string& sql, const std::vector<std::string>& params);
  // Runs a parameterised statement answering one text; empty when no row or on failure.
  std::string QueryText(const std::string& sql, const std::vector<std::string>& params);
  // Runs a parameterised statement that changes rows; the rows changed, -1 on failure.
  int64_t Execute(const std::string& sql, const std::vector<std::string>& params);
  // One transaction around the writes of a unit of work. A unit of one subject (a declaration's
  // identity) waits only for the units of that subject and for a holder of the units' lock of
  // its company; a unit without subject waits for every unit of its company.
  int16_t BeginWork(const std::string& subject = {});
  int16_t EndWork(bool commit, const std::function<void()>& onKept = {});
  // Inside a unit: until it ends, units of the company that ask it too wait. Taken before
  // looking for the last number in use, it keeps two units from allocating one new number.
  int16_t LockNumbering();
  // Holds, outside a unit, the lock that every unit of the company waits for.
  int16_t HoldUnitLock();
  // The company archive of this session's units (its number): the scope of their locks.
  void SetUnitScope(const std::string& numArc) { unitScope_ = numArc; }
  void ReleaseUnitLock();
  // A simulated run: the session works on temporary copies of the tables (the rows of company
  // `numArc` and the shared rows, taken from one snapshot), which shadow the real tables for
  // every name this back end uses and vanish with the session; no other connection sees or
  // waits on anything it writes. Made when the connection is (at once when connected, before
  // any file is open). False with LastError when the copies cannot be made: the back end then
  // stays unconnected rather than write to the real tables.
  bool UsePrivateCopy(const std::string& numArc);
  bool WorksOnPrivateCopy() const { return privateCopy_; }
  void CloseAll();
  // True once connected; false with LastError set when the server cannot be reached.
  bool Connected();
  const std::string& LastError() const { return lastError_; }
  // Empty while connected (or not yet connected); once the server dropped the connection, what
  // was lost and why, the password masked.
  std::string LostConnection() const;
  // The connection text with any password masked, for messages.
  std::string ConnectionShown() const;

 private:
  friend class PgFile;
  // The file's last position block closed: its open-mode lock goes.
  void ReleaseOpenLock(PgFile& file);
  std::shared_ptr<PgFile> AcquireFile(const PgFileRef& ref, int16_t mode, int16_t& status,
                                      const std::vector<PgFieldColumn>& fields);
  bool EnsureCatalog();
  // A simulation's copies: every table of the catalogue, then the search path checked.
  bool MakePrivateCopy();
  struct PrivateSource {
    std::string name;      // the table's name
    std::string real;      // its qualified name
    std::string sequence;  // the sequence of its positions; empty for the catalogue
    bool temporary;        // a table of temporary files: no rows are copied
  };
  bool CopyIntoSession(const PrivateSource& table);
  // Runs a statement; answers the result (the caller clears it) or nullptr with lastError_ and
  // lastSqlState_.
  PGresult* Run(const std::string& sql, const std::vector<std::string>& params = {});
  // Runs a prepared statement with text parameters; the result (the caller clears it), or
  // nullptr with lastError_ when not connected or the statement failed.
  PGresult* RunWithTexts(const std::string& sql, const std::vector<std::string>& params);
  int16_t Failure(PGresult* res);  // status for a failed statement (clears res)
  // The company, then the subject when the open unit has one: the parameters of its locks.
  std::vector<std::string> UnitLockParameters() const;
  std::vector<PgParam> UnitLockParams() const;  // the same, as pipeline parameters
  bool ConnectionLost() const;

  std::string conninfo_;
  PGconn* conn_ = nullptr;
  bool catalogReady_ = false;
  bool inWork_ = false;
  bool privateCopy_ = false;     // UsePrivateCopy was asked
  bool privateReady_ = false;    // the copies exist in this session
  std::string privateScope_;
  bool holdingUnitLock_ = false;
  std::string unitScope_;      // company archive of the units' lock
  std::string unitSubject_;    // subject of the open unit; empty: the whole company
  std::string heldUnitScope_;  // the one HoldUnitLock took
  OperationEngine engine_;
  std::map<std::string, std::weak_ptr<PgFile>> files_;  // by table + scope
  PgPipeline pipeline_;  // every statement goes through it, prepared once per connection
  std::string lastError_;
  std::string lastSqlState_;  // of the last statement Run sent that failed
};

}  // namespace ctb
