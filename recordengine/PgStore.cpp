#include "recordengine/ComponentText.h"
#include "recordengine/PgStore.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

#include "platform/Cp1252.h"
#include "platform/DatabaseComponent.h"
#include "platform/PgConnectionText.h"
#include "platform/PgSession.h"
#include "platform/PgStatement.h"
#include "recordengine/FieldColumns.h"
#include "recordengine/FileLayout.h"
#include "recordengine/KeyOrderSql.h"
#include "recordengine/PgPipeline.h"

namespace ctb {
namespace {

// Binary-format integers of a result (network byte order).
int64_t BigEndian(const char* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(p[i]);
  if (n == 4) return static_cast<int32_t>(static_cast<uint32_t>(v));
  if (n == 2) return static_cast<int16_t>(static_cast<uint16_t>(v));
  return static_cast<int64_t>(v);
}

int64_t Fnv64(const std::string& text) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
  return static_cast<int64_t>(h);
}

// Advisory lock key of the open mode of one scope of a table: the table's oid, then the scope.
int64_t OpenLockKey(int64_t oid, const std::string& scope) {
  return static_cast<int64_t>((static_cast<uint64_t>(oid) << 32) |
                              (static_cast<uint64_t>(Fnv64(scope)) & 0xffffffffULL));
}

FieldColumnShape ShapeOf(const PgFieldColumn& f) { return {f.type, f.offset, f.length, f.iDec}; }

std::optional<std::string> ColumnValue(const PgFieldColumn& f, std::string_view image) {
  return FieldColumnValue(ShapeOf(f), image);
}

std::string SqlType(const PgFieldColumn& f) { return FieldColumnSqlType(ShapeOf(f)); }

std::string QuerySql(const std::string& table, KeySeek kind, int keyNo) {
  const std::string fromWhere = "FROM " + QuoteIdentifier(table) + " WHERE \"Sys_Scope\" = $1 AND ";
  return KeyOrderSql(kind, keyNo, fromWhere, "$2", "$3::bigint");
}

// Reads row 0 of a binary result of (pos, image, version[, key]) in its first `columns`.
void ReadRow(PGresult* res, int columns, StoredRow& row) {
  row.pos = BigEndian(PQgetvalue(res, 0, 0), PQgetlength(res, 0, 0));
  row.image.assign(PQgetvalue(res, 0, 1), static_cast<std::size_t>(PQgetlength(res, 0, 1)));
  row.version = BigEndian(PQgetvalue(res, 0, 2), PQgetlength(res, 0, 2));
  row.hasKeyImage = columns > 3;
  if (row.hasKeyImage) {
    row.keyIsNull = PQgetisnull(res, 0, 3);
    row.keyImage.assign(PQgetvalue(res, 0, 3), static_cast<std::size_t>(PQgetlength(res, 0, 3)));
  }
}

struct ResultGuard {
  PGresult* res;
  ~ResultGuard() {
    if (res) PQclear(res);
  }
};

}  // namespace

std::string PgFileRef::Scope() const {
  if (temporary) return numArc + "/" + std::to_string(userNumber) + "/" + std::to_string(processId);
  return numArc;
}

// ---- Statements ---------------------------------------------------------------------------

PgStore::PgStore(std::string conninfo) : conninfo_(std::move(conninfo)), engine_({'C', 'T', 'B', 'P'}) {}

PgStore::~PgStore() {
  CloseAll();
  if (conn_) PQfinish(conn_);
}

std::string PgStore::ConnectionShown() const { return MaskPgPassword(conninfo_); }

bool PgStore::Connected() {
  if (conn_) {
    if (PQstatus(conn_) == CONNECTION_OK) return true;
    lastError_ = LostConnection();
    return false;
  }
  // The password comes from ~/.pgpass or PGPASSWORD only, never from the setting.
  if (std::string problem = PgConnectionProblem(conninfo_); !problem.empty()) {
    lastError_ = problem;
    return false;
  }
  // Application name, client encoding and quiet notices come with the connection.
  conn_ = PgConnect(conninfo_);
  pipeline_.Reset(conn_);
  if (PQstatus(conn_) != CONNECTION_OK) {
    lastError_ =
        "cannot connect to the database server (" + ConnectionShown() + "): " + PgMessage(PQerrorMessage(conn_));
    return false;
  }
  if (!EnsureCatalog()) return false;
  if (privateCopy_ && !MakePrivateCopy()) {
    // Never the real tables instead: the connection is dropped, the next call tries again.
    PQfinish(conn_);
    conn_ = nullptr;
    catalogReady_ = false;
    pipeline_.Reset(nullptr);
    return false;
  }
  return true;
}

bool PgStore::ConnectionLost() const { return conn_ && PQstatus(conn_) != CONNECTION_OK; }

std::string PgStore::LostConnection() const {
  return ConnectionLost() ? LostConnectionText(conninfo_, PQerrorMessage(conn_)) : std::string();
}

namespace {

// Runs a statement (prepared once per connection) after what the pipeline holds; the result in
// binary format, a failed one (the caller reads its SQL state, then clears it) or nullptr.
PGresult* RunPrepared(PgPipeline& pipeline, const std::string& sql, const std::vector<PgParam>& params,
                      std::string& error) {
  return pipeline.Exec(sql, params, error);
}

}  // namespace

PGresult* PgStore::Run(const std::string& sql, const std::vector<std::string>& params) {
  std::vector<PgParam> typed;
  for (const auto& p : params) typed.push_back(PgParam::Text(p));
  PGresult* res = pipeline_.Exec(sql, typed, lastError_);
  const ExecStatusType st = PQresultStatus(res);
  if (res && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)) return res;
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  lastSqlState_ = state ? state : "";
  if (res) PQclear(res);
  return nullptr;
}

namespace {

bool Failed(PGresult* res) {
  if (!res) return true;
  const ExecStatusType st = PQresultStatus(res);
  return st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK;
}

std::string SqlState(PGresult* res) {
  const char* s = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  return s ? s : "";
}

}  // namespace

int16_t PgStore::Failure(PGresult* res) {
  // Without a result: the failure of the last statement Run sent.
  const std::string state = res ? SqlState(res) : lastSqlState_;
  if (res) PQclear(res);
  if (ConnectionLost()) {
    lastError_ = LostConnection();
    return btr::kIoError;
  }
  if (state == "23505") return btr::kDuplicateKey;
  if (state == "55P03" || state == "40P01" || state == "40001") return btr::kRecordInUse;
  if (state == "42P01") return btr::kFileNotFound;
  if (state.rfind("53", 0) == 0) return 18;  // insufficient resources: disk full
  return btr::kIoError;
}

bool PgStore::EnsureCatalog() {
  if (catalogReady_) return true;
  // The kit installs the catalogue: a run needs no right to create anything.
  PGresult* res = Run("SELECT to_regclass('ctb_files') IS NOT NULL AND to_regclass('ctb_layouts') IS NOT NULL");
  if (!res) return false;
  const bool ok = PQgetvalue(res, 0, 0)[0] != 0;
  PQclear(res);
  if (!ok) lastError_ = PgRunTheKitText("the catalogue of the archives (ctb_files, ctb_layouts)");
  catalogReady_ = ok;
  return ok;
}

bool PgStore::UsePrivateCopy(const std::string& numArc) {
  lastError_.clear();
  privateCopy_ = true;
  privateScope_ = numArc;
  if (!conn_) return true;  // made with the connection
  // Statements prepared and files opened so far name the real tables: start a new session.
  CloseAll();
  PQfinish(conn_);
  conn_ = nullptr;
  catalogReady_ = privateReady_ = inWork_ = holdingUnitLock_ = false;
  pipeline_.Reset(nullptr);
  return Connected();
}

bool PgStore::MakePrivateCopy() {
  lastError_.clear();
  auto fail = [this](const std::string& what) {
    lastError_ = "cannot make the private copy of the archives for the simulation (" + what + "): " + lastError_;
    if (PGresult* back = Run("ROLLBACK")) PQclear(back);
    return false;
  };
  // Room in memory for the copies; only possible before the session's first temporary table.
  if (PGresult* res = Run("SET temp_buffers = '64MB'")) PQclear(res);
  lastError_.clear();
  // One snapshot for every table: other workstations' units are in it whole or not at all.
  PGresult* res = Run("BEGIN ISOLATION LEVEL REPEATABLE READ");
  if (!res) return fail("BEGIN");
  PQclear(res);
  // Every table of the catalogue and the catalogue itself, as they are named now (real ones).
  res = Run(
      "SELECT t.name, quote_ident(n.nspname) || '.' || quote_ident(c.relname), coalesce(l.temporary, false),"
      " CASE WHEN t.name IN ('ctb_files', 'ctb_layouts') THEN '' ELSE coalesce(pg_get_serial_sequence("
      "quote_ident(n.nspname) || '.' || quote_ident(c.relname), 'pos'), '') END"
      " FROM (SELECT table_name AS name FROM ctb_layouts UNION SELECT 'ctb_files' UNION SELECT 'ctb_layouts') t"
      " JOIN pg_class c ON c.oid = to_regclass(quote_ident(t.name)) JOIN pg_namespace n ON n.oid = c.relnamespace"
      " LEFT JOIN ctb_layouts l ON l.table_name = t.name WHERE n.oid <> pg_my_temp_schema() ORDER BY 1");
  if (!res) return fail("catalogue");
  std::vector<PrivateSource> sources;
  for (int i = 0; i < PQntuples(res); ++i)
    sources.push_back(
        {PQgetvalue(res, i, 0), PQgetvalue(res, i, 1), PQgetvalue(res, i, 3), PQgetvalue(res, i, 2)[0] != 0});
  PQclear(res);
  for (const PrivateSource& t : sources)
    if (!CopyIntoSession(t)) return fail(t.name);
  // Every name must now find the copy: a search path that puts pg_temp after the archives'
  // schema would send the writes to the real tables.
  res = Run("SELECT count(*) FROM pg_class c WHERE c.relnamespace = pg_my_temp_schema() AND c.relkind = 'r'"
            " AND to_regclass(quote_ident(c.relname)) IS DISTINCT FROM c.oid");
  if (!res) return fail("search path");
  const bool shadowed = PQntuples(res) == 1 && BigEndian(PQgetvalue(res, 0, 0), PQgetlength(res, 0, 0)) == 0;
  PQclear(res);
  if (!shadowed) {
    lastError_ = "the search_path of the connection puts pg_temp after the archives' schema";
    return fail("search path");
  }
  res = Run("COMMIT");
  if (!res) return fail("COMMIT");
  PQclear(res);
  privateReady_ = true;
  return true;
}

bool PgStore::CopyIntoSession(const PrivateSource& t) {
  const std::string copy = "pg_temp." + QuoteIdentifier(t.name);
  const bool catalog = t.name == "ctb_files" || t.name == "ctb_layouts";
  std::vector<std::string> statements{"CREATE TEMP TABLE " + QuoteIdentifier(t.name) + " (LIKE " + t.real +
                                      " INCLUDING ALL)"};
  if (catalog)
    statements.push_back("INSERT INTO " + copy + " SELECT * FROM " + t.real);
  else if (!t.temporary)  // the rows of temporary files belong to their own processes
    statements.push_back("INSERT INTO " + copy + " OVERRIDING SYSTEM VALUE SELECT * FROM " + t.real +
                         " WHERE \"Sys_Scope\" IN ($1, '')");
  // New rows take the positions they would take in the real table.
  if (!t.sequence.empty())
    statements.push_back("SELECT setval(pg_get_serial_sequence('" + copy +
                         "', 'pos'), s.last_value, s.is_called) FROM " + t.sequence + " s");
  statements.push_back("ANALYZE " + copy);
  for (const std::string& sql : statements) {
    PGresult* res = sql.find("$1") != std::string::npos ? Run(sql, {privateScope_}) : Run(sql);
    if (!res) return false;
    PQclear(res);
  }
  return true;
}

// ---- Files ----------------------------------------------------------------------------------

// One SQL table of record-manager files opened by this process, in one scope: its layout,
// typed columns, lock key and the row primitives over its rows.
class PgFile : public StoreFile {
 public:
  explicit PgFile(PgStore& store) : store_(store) {}

  int16_t FetchByKey(KeyQuery kind, int keyNo, const std::string& key, StoredRow& row,
                     std::string&) override {
    std::vector<PgParam> params{Scope()};
    if (kind != KeyQuery::kFirst && kind != KeyQuery::kLast) params.push_back(PgParam::Bytes(key));
    return Fetch(QuerySql(ref.table, SeekOf(kind), keyNo), params, row);
  }
  // One row-value seek: the server's index on (scope, key, pos) serves it whatever the group.
  int16_t FetchBeside(bool forward, int keyNo, const std::string& anchorKey, int64_t anchorPos, StoredRow& row,
                      std::string&) override {
    return Fetch(QuerySql(ref.table, forward ? kqNext : kqPrevious, keyNo),
                 {Scope(), PgParam::Bytes(anchorKey), PgParam::Int(anchorPos)}, row);
  }
  int16_t FetchAt(int64_t pos, StoredRow& row, std::string&) override {
    return Fetch("SELECT pos, image, version FROM " + QuoteIdentifier(ref.table) +
                     " WHERE pos = $2::bigint AND \"Sys_Scope\" = $1",
                 {Scope(), PgParam::Int(pos)}, row);
  }
  int16_t Insert(const std::string& image, int64_t& pos, std::string& error) override {
    std::vector<PgParam> params{Scope(), PgParam::Text(ref.numArc), PgParam::Int(ref.userNumber),
                                PgParam::Int(ref.processId), PgParam::Bytes(image)};
    AddRowValues(params, image);
    PGresult* res = Write(insertSql, params);
    if (Failed(res)) return store_.Failure(res);
    ResultGuard guard{res};
    if (PQntuples(res) == 0) {
      error = "duplicate key value";
      return btr::kDuplicateKey;  // ON CONFLICT DO NOTHING: nothing stored
    }
    pos = BigEndian(PQgetvalue(res, 0, 0), PQgetlength(res, 0, 0));
    return 0;
  }
  // Another connection's row lock is seen inside the statement (a transaction-level try of
  // the same advisory lock), so no lock can be taken between a check and the write.
  int16_t Update(int64_t pos, int64_t version, const std::string&, const std::string& image,
                 std::string& error) override {
    std::vector<PgParam> params{PgParam::Int(pos), PgParam::Int(version), PgParam::Bytes(image)};
    AddRowValues(params, image);
    return Changed(Write(updateSql, params), pos, version, error);
  }
  int16_t Delete(int64_t pos, int64_t version, std::string& error) override {
    PGresult* res = Write("DELETE FROM " + QuoteIdentifier(ref.table) +
                              " WHERE pos = $1::bigint AND version = $2::integer"
                              " AND pg_try_advisory_xact_lock($3::integer, $1::integer) RETURNING pos",
                          {PgParam::Int(pos), PgParam::Int(version), PgParam::Int(lockClass)});
    return Changed(res, pos, version, error);
  }
  int16_t TryLockRow(int64_t pos, std::string&) override { return AskLock("pg_try_advisory_lock", pos); }
  // A lost session released its locks with it. Inside a unit the unlock travels with the next
  // statement (at the latest the COMMIT), as other processes see the unit's writes only then.
  void UnlockRow(int64_t pos) override {
    if (!store_.conn_ || PQstatus(store_.conn_) != CONNECTION_OK) return;
    if (store_.inWork_)
      store_.pipeline_.Hold("SELECT pg_advisory_unlock($1::integer, $2::integer)",
                            {PgParam::Int(lockClass), PgParam::Int(static_cast<int32_t>(pos))});
    else
      AskLock("pg_advisory_unlock", pos);
  }
  bool Ready(std::string&) override { return store_.Connected(); }
  void LastBlockClosed(std::shared_ptr<StoreFile>) override { store_.ReleaseOpenLock(*this); }

  PgFileRef ref;
  std::vector<PgFieldColumn> fields;
  int32_t lockClass = 0;  // the table's oid: first half of its rows' advisory lock keys
  int64_t openLockKey = 0;
  std::string insertSql, updateSql;

 private:
  PGresult* Exec(const std::string& sql, const std::vector<PgParam>& params) {
    return RunPrepared(store_.pipeline_, sql, params, store_.lastError_);
  }
  // A write inside a unit of work runs under a savepoint, so that a refused write (a
  // duplicate key) leaves the unit's earlier writes in place. The savepoint travels with the
  // write and its end is sent without waiting: one round trip.
  PGresult* Write(const std::string& sql, const std::vector<PgParam>& params) {
    if (!store_.inWork_) return Exec(sql, params);
    store_.pipeline_.Hold("SAVEPOINT ctb_write");
    PGresult* res = Exec(sql, params);
    store_.pipeline_.Post(Failed(res) ? "ROLLBACK TO SAVEPOINT ctb_write" : "RELEASE SAVEPOINT ctb_write");
    return res;
  }
  PgParam Scope() const { return PgParam::Text(ref.Scope()); }
  // 0 when the server grants the row lock at once (the statement answers a boolean), else 84.
  int16_t AskLock(const std::string& function, int64_t pos) {
    PGresult* res = Exec("SELECT " + function + "($1::integer, $2::integer)",
                         {PgParam::Int(lockClass), PgParam::Int(static_cast<int32_t>(pos))});
    if (Failed(res)) return store_.Failure(res);
    const bool granted = PQntuples(res) == 1 && PQgetlength(res, 0, 0) == 1 && PQgetvalue(res, 0, 0)[0] != 0;
    PQclear(res);
    return granted ? 0 : btr::kRecordInUse;
  }
  void AddRowValues(std::vector<PgParam>& params, const std::string& image) const {
    for (std::size_t k = 0; k < spec.keys.size(); ++k) {
      auto key = RecordKeyImage(spec, static_cast<int>(k), image);
      params.push_back(key ? PgParam::Bytes(*key) : PgParam::Null());
    }
    for (const auto& field : fields) {
      auto v = ColumnValue(field, image);
      params.push_back(v ? PgParam::Text(*v) : PgParam::Null());
    }
  }
  // Runs a query answering at most one row: 0 with the row, 9 without, else a failure. When the
  // engine will lock the row, the same statement tries its lock (one round trip, not two).
  int16_t Fetch(const std::string& sql, const std::vector<PgParam>& params, StoredRow& row) {
    const bool lock = lockWithRead;
    PGresult* res = Exec(lock ? "SELECT q.*, pg_try_advisory_lock(" + std::to_string(lockClass) +
                                    ", q.pos::integer) FROM (" + sql + ") q"
                              : sql,
                         params);
    if (Failed(res)) return store_.Failure(res);
    ResultGuard guard{res};
    if (PQntuples(res) == 0) return btr::kEndOfFile;
    const int columns = PQnfields(res) - (lock ? 1 : 0);
    ReadRow(res, columns, row);
    if (lock) lockTaken = PQgetlength(res, 0, columns) == 1 && PQgetvalue(res, 0, columns)[0] != 0 ? 1 : 0;
    return 0;
  }
  // The outcome of an update or delete by version: when it changed nothing, another connection
  // holds the row's lock (84) or the row changed since it was read (80).
  int16_t Changed(PGresult* res, int64_t pos, int64_t version, std::string& error) {
    if (Failed(res)) return store_.Failure(res);
    const bool changed = PQntuples(res) == 1;
    PQclear(res);
    if (changed) return 0;
    res = Exec("SELECT version FROM " + QuoteIdentifier(ref.table) + " WHERE pos = $1::bigint", {PgParam::Int(pos)});
    if (Failed(res)) return store_.Failure(res);
    ResultGuard guard{res};
    if (PQntuples(res) == 1 && BigEndian(PQgetvalue(res, 0, 0), PQgetlength(res, 0, 0)) == version)
      return btr::kRecordInUse;
    error = "the record was changed or deleted by another user since it was read";
    return btr::kConflict;
  }

  PgStore& store_;
};

namespace {

// The statements that write rows of a file's table: the image, its keys and typed columns.
void PrepareWriteSql(PgFile& f) {
  const std::string table = QuoteIdentifier(f.ref.table);
  std::string cols = "\"Sys_Scope\", \"Sys_NumArc\", \"Sys_UserNumber\", \"Sys_ProcessId\", image";
  std::string vals = "$1, $2, $3::smallint, $4::integer, $5";
  std::string sets = "image = $3, version = version + 1";
  int n = 5, u = 3;
  auto add = [&](const std::string& column, const std::string& cast) {
    cols += ", " + column;
    vals += ", $" + std::to_string(++n) + cast;
    sets += ", " + column + " = $" + std::to_string(++u) + cast;
  };
  for (std::size_t k = 0; k < f.spec.keys.size(); ++k) add(KeyColumn(static_cast<int>(k)), "::bytea");
  for (const auto& field : f.fields) add(QuoteIdentifier(field.name), "::" + SqlType(field));
  f.insertSql = "INSERT INTO " + table + "(" + cols + ") VALUES (" + vals + ") ON CONFLICT DO NOTHING RETURNING pos";
  f.updateSql = "UPDATE " + table + " SET " + sets +
                " WHERE pos = $1::bigint AND version = $2::integer"
                " AND pg_try_advisory_xact_lock(" + std::to_string(f.lockClass) + ", $1::integer) RETURNING pos";
}

}  // namespace

int16_t PgStore::Create(const PgFileRef& ref, std::string_view creationBuffer, bool onlyIfMissing,
                          const std::vector<PgFieldColumn>& fields) {
  lastError_.clear();
  try {
    if (!Connected()) return btr::kCreateIoError;
    const std::string scope = ref.Scope();
    auto exists = [&]() -> int {
      PGresult* res = Run("SELECT 1 FROM ctb_files WHERE table_name = $1 AND scope = $2", {ref.table, scope});
      if (!res) return -1;
      const int n = PQntuples(res);
      PQclear(res);
      return n;
    };
    const int found = exists();
    if (found < 0) return btr::kCreateIoError;
    if (found > 0 && onlyIfMissing) return btr::kFileAlreadyExists;
    FileLayout spec;
    if (const int16_t s = ParseCreationBuffer(creationBuffer, spec, lastError_)) return s;
    if (found > 0) {
      // Replacing: only while nobody has the file open (the open lock would be shared).
      PGresult* oid = Run("SELECT to_regclass(quote_ident($1))::oid::bigint", {ref.table});
      if (!oid) return btr::kCreateIoError;
      const int64_t key = pglock::FileOpenKey(PQgetisnull(oid, 0, 0) ? 0 : BigEndian(PQgetvalue(oid, 0, 0), 8), scope);
      PQclear(oid);
      if (files_.count(ref.table + "|" + scope) && !files_[ref.table + "|" + scope].expired()) {
        lastError_ = "the file is open";
        return btr::kFileInUse;
      }
      PGresult* res = Run("SELECT pg_try_advisory_lock($1::bigint)", {std::to_string(key)});
      if (!res) return btr::kCreateIoError;
      const bool free = PQgetvalue(res, 0, 0)[0] != 0;
      PQclear(res);
      if (!free) {
        lastError_ = "the file is open";
        return btr::kFileInUse;
      }
      res = Run("DELETE FROM " + QuoteIdentifier(ref.table) + " WHERE \"Sys_Scope\" = $1", {scope});
      if (res) PQclear(res);
      if (PGresult* un = Run("SELECT pg_advisory_unlock($1::bigint)", {std::to_string(key)})) PQclear(un);
      return res ? 0 : btr::kCreateIoError;
    }
    // A simulation creates its new tables as private ones too.
    std::string ddl = std::string(privateCopy_ ? "CREATE TEMP TABLE IF NOT EXISTS " : "CREATE TABLE IF NOT EXISTS ") +
                      QuoteIdentifier(ref.table) +
                      "(pos bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, \"Sys_Scope\" text NOT NULL,"
                      " \"Sys_NumArc\" varchar(5) NOT NULL DEFAULT '', \"Sys_UserNumber\" smallint NOT NULL DEFAULT 0,"
                      " \"Sys_ProcessId\" integer NOT NULL DEFAULT 0, \"Sys_Storico\" smallint NOT NULL DEFAULT 0,"
                      " image bytea NOT NULL, version integer NOT NULL DEFAULT 0";
    for (std::size_t k = 0; k < spec.keys.size(); ++k) ddl += ", " + KeyColumn(static_cast<int>(k)) + " bytea";
    for (const auto& f : fields) ddl += ", " + QuoteIdentifier(f.name) + " " + SqlType(f);
    ddl += ");";
    for (std::size_t k = 0; k < spec.keys.size(); ++k) {
      const std::string col = KeyColumn(static_cast<int>(k));
      const std::string index = QuoteIdentifier(ref.table + "_" + col);
      ddl += spec.keys[k].AllowsDuplicates() ? "CREATE INDEX IF NOT EXISTS " + index + " ON " +
                                                   QuoteIdentifier(ref.table) + "(\"Sys_Scope\", " + col + ", pos);"
                                             : "CREATE UNIQUE INDEX IF NOT EXISTS " + index + " ON " +
                                                   QuoteIdentifier(ref.table) + "(\"Sys_Scope\", " + col + ");";
    }
    // One creator at a time: concurrent CREATE TABLE IF NOT EXISTS may otherwise collide.
    const std::string lockKey = std::to_string(pglock::kCreateTables);
    const bool ownTransaction = !inWork_;
    PGresult* res = Run(ownTransaction ? "BEGIN" : "SAVEPOINT ctb_create");
    if (!res) return ConnectionLost() ? btr::kIoError : btr::kCreateIoError;
    PQclear(res);
    bool ok = (res = Run("SELECT pg_advisory_xact_lock(" + lockKey + ")")) != nullptr;
    if (res) PQclear(res);
    // An existing table is used as it is: creating a file of a new company needs no DDL right.
    PGresult* there = ok ? Run("SELECT to_regclass(quote_ident($1)) IS NOT NULL", {ref.table}) : nullptr;
    ok = there != nullptr;
    const bool tableThere = ok && PQgetvalue(there, 0, 0)[0] != 0;
    if (there) PQclear(there);
    if (ok && !tableThere && (ok = pipeline_.Drain(lastError_))) {
      PGresult* d = PQexec(conn_, ddl.c_str());
      ok = PQresultStatus(d) == PGRES_COMMAND_OK;
      if (!ok) lastError_ = PQresultErrorMessage(d);
      PQclear(d);
    }
    if (ok) {
      PGresult* b = RunPrepared(pipeline_,
                                "INSERT INTO ctb_layouts(table_name, creation_buffer, temporary)"
                                " VALUES ($1, $2, $3::boolean) ON CONFLICT (table_name) DO NOTHING",
                                {PgParam::Text(ref.table), PgParam::Bytes(std::string(creationBuffer)),
                                 PgParam::Text(ref.temporary ? "t" : "f")},
                                lastError_);
      ok = !Failed(b);
      if (b) PQclear(b);
    }
    if (ok && (res = Run("INSERT INTO ctb_files(table_name, scope) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                         {ref.table, scope}))) {
      PQclear(res);
    } else {
      ok = false;
    }
    res = Run(ok ? (ownTransaction ? "COMMIT" : "RELEASE SAVEPOINT ctb_create")
                 : (ownTransaction ? "ROLLBACK" : "ROLLBACK TO SAVEPOINT ctb_create"));
    if (res) PQclear(res);
    return ok ? 0 : (ConnectionLost() ? btr::kIoError : btr::kCreateIoError);
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return btr::kCreateIoError;
  }
}

std::shared_ptr<PgFile> PgStore::AcquireFile(const PgFileRef& ref, int16_t mode, int16_t& status,
                                               const std::vector<PgFieldColumn>& fields) {
  const bool wantExclusive = mode == kOpenExclusive;
  const std::string id = ref.table + "|" + ref.Scope();
  if (auto shared = OpenedBefore(files_, id, mode, status); shared || status != 0) return shared;
  PGresult* res = RunPrepared(pipeline_,
                              "SELECT l.creation_buffer, c.oid::bigint FROM ctb_files f"
                              " JOIN ctb_layouts l ON l.table_name = f.table_name"
                              " JOIN pg_class c ON c.oid = to_regclass(quote_ident(f.table_name))"
                              " WHERE f.table_name = $1 AND f.scope = $2",
                              {PgParam::Text(ref.table), PgParam::Text(ref.Scope())}, lastError_);
  if (Failed(res)) {
    status = Failure(res);
    return nullptr;
  }
  ResultGuard guard{res};
  if (PQntuples(res) == 0) {
    status = btr::kFileNotFound;
    lastError_ = "table " + ref.table + " holds no file for " + (ref.Scope().empty() ? "the tables" : ref.Scope());
    return nullptr;
  }
  auto file = std::make_shared<PgFile>(*this);
  file->ref = ref;
  const std::string buffer(PQgetvalue(res, 0, 0), static_cast<std::size_t>(PQgetlength(res, 0, 0)));
  file->lockClass = static_cast<int32_t>(static_cast<uint32_t>(BigEndian(PQgetvalue(res, 0, 1), 8)));
  std::string reason;
  if (ParseCreationBuffer(buffer, file->spec, reason) != 0) {
    lastError_ = "file layout unreadable: " + reason;
    status = btr::kNotARecordManagerFile;
    return nullptr;
  }
  // The typed columns the table has, in table order.
  PGresult* cols = RunPrepared(pipeline_,
                               "SELECT attname::text FROM pg_attribute WHERE attrelid = to_regclass(quote_ident($1))"
                               " AND attnum > 0 AND NOT attisdropped AND attname::text LIKE 'T%\\_F%' ORDER BY attnum",
                               {PgParam::Text(ref.table)}, lastError_);
  if (Failed(cols)) {
    status = Failure(cols);
    return nullptr;
  }
  std::set<std::string> present;
  for (int i = 0; i < PQntuples(cols); ++i) present.insert(PQgetvalue(cols, i, 0));
  PQclear(cols);
  for (const auto& f : fields)
    if (present.count(f.name)) file->fields.push_back(f);
  PrepareWriteSql(*file);
  file->openLockKey = pglock::FileOpenKey(static_cast<uint32_t>(file->lockClass), ref.Scope());
  PGresult* lock = RunPrepared(pipeline_,
                               wantExclusive ? "SELECT pg_try_advisory_lock($1::bigint)"
                                             : "SELECT pg_try_advisory_lock_shared($1::bigint)",
                               {PgParam::Int(file->openLockKey)}, lastError_);
  if (Failed(lock)) {
    status = Failure(lock);
    return nullptr;
  }
  const bool granted = PQgetvalue(lock, 0, 0)[0] != 0;
  PQclear(lock);
  if (!granted) {
    status = wantExclusive ? btr::kIncompatibleMode : btr::kFileInUse;
    lastError_ = "the file is open exclusively by another user";
    return nullptr;
  }
  file->exclusive = wantExclusive;
  files_[id] = file;
  status = 0;
  return file;
}

int16_t PgStore::Open(const PgFileRef& ref, int16_t mode, std::string& posBlk,
                      const std::vector<PgFieldColumn>& fields) {
  lastError_.clear();
  return engine_.Open(mode, posBlk, lastError_, [&](int16_t& status) -> std::shared_ptr<StoreFile> {
    if (Connected()) return AcquireFile(ref, mode, status, fields);
    status = btr::kIoError;
    return nullptr;
  });
}

void PgStore::ReleaseOpenLock(PgFile& file) {
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) return;  // a lost session released it
  PGresult* res = RunPrepared(pipeline_,
                              file.exclusive ? "SELECT pg_advisory_unlock($1::bigint)"
                                             : "SELECT pg_advisory_unlock_shared($1::bigint)",
                              {PgParam::Int(file.openLockKey)}, lastError_);
  if (res) PQclear(res);
}

void PgStore::CloseAll() {
  engine_.CloseAll();
  files_.clear();
}

int16_t PgStore::Call(const BtrRequest& request, std::string& posBlk, std::string& dataBuf, int32_t& dataLen,
                      std::string& keyBuf, int16_t keyLen, int16_t keyNum) {
  lastError_.clear();
  return engine_.Call(request, posBlk, dataBuf, dataLen, keyBuf, keyLen, keyNum, lastError_);
}

int64_t PgStore::CountRecords(const PgFileRef& ref) {
  lastError_.clear();
  if (!Connected()) return -1;
  PGresult* res = Run("SELECT 1 FROM ctb_files WHERE table_name = $1 AND scope = $2", {ref.table, ref.Scope()});
  if (!res) return -1;
  const bool exists = PQntuples(res) > 0;
  PQclear(res);
  if (!exists) return 0;
  return QueryNumber("SELECT count(*) FROM " + QuoteIdentifier(ref.table) + " WHERE \"Sys_Scope\" = $1", {ref.Scope()});
}

bool PgStore::RowScope(const std::string& posBlk, std::string& numArc, bool& history) {
  const Cursor* c = engine_.Find(posBlk);
  if (!c) return false;
  const PgFile& file = static_cast<const PgFile&>(*c->file);  // this engine holds PgFiles only
  numArc = file.ref.numArc;
  history = false;
  if (!c->hasCurrent || !Connected()) return true;
  PGresult* res = RunPrepared(pipeline_,
                              "SELECT \"Sys_NumArc\"::text, \"Sys_Storico\" FROM " + QuoteIdentifier(file.ref.table) +
                                  " WHERE pos = $1::bigint",
                              {PgParam::Int(c->current)}, lastError_);
  if (Failed(res)) {
    if (res) PQclear(res);
    return false;
  }
  if (PQntuples(res) == 1) {
    numArc.assign(PQgetvalue(res, 0, 0), static_cast<std::size_t>(PQgetlength(res, 0, 0)));
    history = BigEndian(PQgetvalue(res, 0, 1), PQgetlength(res, 0, 1)) != 0;
  }
  PQclear(res);
  return true;
}

int64_t PgStore::DeleteTemporaryRows(int16_t userNumber, int32_t processId) {
  lastError_.clear();
  if (!Connected()) return -1;
  PGresult* res = Run("SELECT table_name FROM ctb_layouts WHERE temporary");
  if (!res) return -1;
  std::vector<std::string> tables;
  for (int i = 0; i < PQntuples(res); ++i) tables.emplace_back(PQgetvalue(res, i, 0));
  PQclear(res);
  int64_t removed = 0;
  const std::string user = std::to_string(userNumber), pid = std::to_string(processId);
  for (const auto& t : tables) {
    const int64_t n = Execute("DELETE FROM " + QuoteIdentifier(t) +
                                  " WHERE \"Sys_UserNumber\" = $1::smallint AND \"Sys_ProcessId\" = $2::integer",
                              {user, pid});
    if (n < 0) return -1;
    removed += n;
  }
  const int64_t n = Execute("DELETE FROM ctb_files f USING ctb_layouts l WHERE l.table_name = f.table_name"
                            " AND l.temporary AND f.scope LIKE '%/' || $1 || '/' || $2",
                            {user, pid});
  return n < 0 ? -1 : removed;
}

PGresult* PgStore::RunWithTexts(const std::string& sql, const std::vector<std::string>& params) {
  if (!Connected()) return nullptr;
  std::vector<PgParam> typed;
  for (const auto& p : params) typed.push_back(PgParam::Text(p));
  PGresult* res = RunPrepared(pipeline_, sql, typed, lastError_);
  if (!Failed(res)) return res;
  Failure(res);
  return nullptr;
}

int64_t PgStore::QueryNumber(const std::string& sql, const std::vector<std::string>& params) {
  PGresult* res = RunWithTexts(sql, params);
  if (!res) return -1;
  ResultGuard guard{res};
  if (PQntuples(res) != 1 || PQnfields(res) < 1 || PQgetisnull(res, 0, 0)) return 0;
  return BigEndian(PQgetvalue(res, 0, 0), PQgetlength(res, 0, 0));
}

std::string PgStore::QueryText(const std::string& sql, const std::vector<std::string>& params) {
  PGresult* res = RunWithTexts(sql, params);
  if (!res) return {};
  ResultGuard guard{res};
  if (PQntuples(res) < 1 || PQnfields(res) < 1 || PQgetisnull(res, 0, 0)) return {};
  return std::string(PQgetvalue(res, 0, 0), static_cast<std::size_t>(PQgetlength(res, 0, 0)));
}

int64_t PgStore::Execute(const std::string& sql, const std::vector<std::string>& params) {
  PGresult* res = RunWithTexts(sql, params);
  if (!res) return -1;
  const int64_t n = std::atoll(PQcmdTuples(res));
  PQclear(res);
  return n;
}

namespace {
const std::string kUnitLock = pglock::UnitLockArguments("$1");
}  // namespace

std::vector<std::string> PgStore::UnitLockParameters() const {
  if (unitSubject_.empty()) return {unitScope_};
  return {unitScope_, unitSubject_};
}

std::vector<PgParam> PgStore::UnitLockParams() const {
  std::vector<PgParam> params;
  for (const std::string& p : UnitLockParameters()) params.push_back(PgParam::Text(p));
  return params;
}

int16_t PgStore::BeginWork(const std::string& subject) {
  lastError_.clear();
  if (inWork_) return btr::kInvalidOperation;  // units do not nest
  if (!Connected()) return btr::kIoError;
  // BEGIN travels with the lock call (or, without one, with the unit's first statement).
  pipeline_.Hold("BEGIN");
  // Units of one declaration take turns, as on record-manager files; units of other declarations
  // and of other companies go on beside them. The locks end with the transaction. A simulation's
  // units touch only its private tables: they wait for nobody.
  unitSubject_ = subject;
  if (!privateCopy_) {
    if (PGresult* res =
            Run(pglock::UnitLockStatement("pg_advisory_xact_lock", !subject.empty()), UnitLockParameters())) {
      PQclear(res);
    } else {
      const int16_t status = Failure(nullptr);
      if (!ConnectionLost()) pipeline_.Post("ROLLBACK");
      unitSubject_.clear();
      return status;
    }
  }
  inWork_ = true;
  return 0;
}

int16_t PgStore::LockNumbering() {
  lastError_.clear();
  if (!inWork_) return btr::kInvalidOperation;
  if (privateCopy_) return 0;
  // Ends with the unit's transaction: the number it allocated is committed (or gone) by then.
  PGresult* res = Run("SELECT pg_advisory_xact_lock(" + pglock::NumberingLockArguments("$1") + ")", {unitScope_});
  if (!res) return Failure(nullptr);
  PQclear(res);
  return 0;
}

// With onKept, the unit's locks are also taken for the session before the transaction ends, which
// outlives it: onKept runs after a successful commit, before those locks are released.
int16_t PgStore::EndWork(bool commit, const std::function<void()>& onKept) {
  lastError_.clear();
  if (!inWork_) return 0;
  inWork_ = false;
  if (!Connected()) return btr::kIoError;
  const bool bySubject = !unitSubject_.empty();
  bool sessionLock = false;
  if (onKept && commit && !privateCopy_) {
    // Sent with the COMMIT. It fails only in a transaction already lost, whose COMMIT then does
    // not run: its writes are rolled back below anyway.
    pipeline_.Hold(pglock::UnitLockStatement("pg_advisory_lock", bySubject), UnitLockParams());
    sessionLock = true;
  }
  PGresult* res = Run(commit ? "COMMIT" : "ROLLBACK");
  const int16_t failed = res ? int16_t{0} : Failure(nullptr);
  if (!res && !ConnectionLost()) pipeline_.Post("ROLLBACK");  // a batch stopped before its end
  // A COMMIT of a transaction that failed is answered with ROLLBACK: the writes are gone.
  const bool kept = res && commit && std::strcmp(PQcmdStatus(res), "ROLLBACK") != 0;
  const bool rolledBack = res && commit && !kept;
  if (res) PQclear(res);
  if (kept && onKept) onKept();
  // Nobody waits for the answer; unlocking a lock not taken only warns.
  if (sessionLock && !ConnectionLost())
    pipeline_.Post(pglock::UnitLockStatement("pg_advisory_unlock", bySubject), UnitLockParams());
  unitSubject_.clear();
  if (failed != 0) return failed;
  if (rolledBack) {
    lastError_ = "the unit of work was rolled back by the server";
    return btr::kIoError;
  }
  return 0;
}

int16_t PgStore::HoldUnitLock() {
  lastError_.clear();
  if (inWork_ || holdingUnitLock_) return btr::kInvalidOperation;
  if (!Connected()) return btr::kIoError;
  if (!privateCopy_) {  // a simulation shares nothing to wait for
    heldUnitScope_ = unitScope_;
    PGresult* res = Run("SELECT pg_advisory_lock(" + kUnitLock + ")", {heldUnitScope_});
    if (!res) return Failure(nullptr);
    PQclear(res);
  }
  holdingUnitLock_ = true;
  return 0;
}

void PgStore::ReleaseUnitLock() {
  if (!holdingUnitLock_) return;
  holdingUnitLock_ = false;
  if (privateCopy_ || ConnectionLost() || !conn_) return;  // a lost session released it
  if (PGresult* res = Run("SELECT pg_advisory_unlock(" + kUnitLock + ")", {heldUnitScope_})) PQclear(res);
}

}  // namespace ctb
