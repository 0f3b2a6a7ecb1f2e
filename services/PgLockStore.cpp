#include "services/PgLockStore.h"

#include <libpq-fe.h>

#include <vector>

#include "platform/PgConnectionText.h"
#include "platform/PgStatement.h"
#include "platform/RecordManagerCodes.h"

namespace ctb {
namespace {

// Operation locks take two-part advisory keys: the class, then a 31-bit hash of the schema and
// the lock name (archives of other schemas of the database are other installations).
constexpr int32_t kLockClass = pglock::kOperationLockClass;

int32_t NameKey(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return static_cast<int32_t>(h & 0x7fffffff);
}


}  // namespace

PgLockStore::PgLockStore(std::string conninfo) : conninfo_(std::move(conninfo)) {}

PgLockStore::~PgLockStore() {
  if (conn_) PQfinish(conn_);  // the server releases every lock of the session
}

bool PgLockStore::Connected(std::string& error) {
  if (conn_ && PQstatus(conn_) == CONNECTION_OK) return true;
  if (conn_) {
    error = LostConnection();
    return false;
  }
  conn_ = PQconnectdb(conninfo_.c_str());
  if (PQstatus(conn_) != CONNECTION_OK) {
    error = "cannot connect to the database server (" + MaskPgPassword(conninfo_) + "): " +
            PgMessage(PQerrorMessage(conn_));
    return false;
  }
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  PGresult* res = PgExecTexts(conn_,
                       "CREATE TABLE IF NOT EXISTS ctb_locks(name text PRIMARY KEY, user_id bigint NOT NULL,"
                       " user_name text NOT NULL, process_id bigint NOT NULL)",
                       {}, error);
  if (!res) return false;
  PQclear(res);
  res = PgExecTexts(conn_, "SELECT current_schema()", {}, error);
  if (!res) return false;
  schema_ = PQgetvalue(res, 0, 0);
  PQclear(res);
  return true;
}

int32_t PgLockStore::Key(const std::string& name) const { return NameKey(schema_ + "." + name); }

LockStore::Take PgLockStore::TakeLock(const std::string& name, const LockHolder& holder, std::string& error) {
  if (held_.count(name)) return Take::Taken;
  if (!Connected(error)) return Take::Error;
  const std::vector<std::string> key{std::to_string(kLockClass), std::to_string(Key(name))};
  PGresult* res = PgExecTexts(conn_, "SELECT pg_try_advisory_lock($1::integer, $2::integer)", key, error);
  if (!res) return Take::Error;
  const bool granted = PQgetvalue(res, 0, 0)[0] == 't';
  PQclear(res);
  if (!granted) return Take::Held;
  res = PgExecTexts(conn_,
             "INSERT INTO ctb_locks(name, user_id, user_name, process_id) VALUES ($1, $2::bigint, $3, $4::bigint)"
             " ON CONFLICT (name) DO UPDATE SET user_id = EXCLUDED.user_id, user_name = EXCLUDED.user_name,"
             " process_id = EXCLUDED.process_id",
             {name, std::to_string(holder.userId), holder.userName, std::to_string(holder.processId)}, error);
  if (!res) {
    std::string ignored;
    if (PGresult* un = PgExecTexts(conn_, "SELECT pg_advisory_unlock($1::integer, $2::integer)", key, ignored)) PQclear(un);
    return Take::Error;
  }
  PQclear(res);
  held_[name] = 1;
  return Take::Taken;
}

LockStore::Take PgLockStore::TakeShared(const std::string& name, std::string& error) {
  if (shared_.count(name)) return Take::Taken;
  if (!Connected(error)) return Take::Error;
  PGresult* res = PgExecTexts(conn_, "SELECT pg_try_advisory_lock_shared($1::integer, $2::integer)",
                       {std::to_string(kLockClass), std::to_string(Key(name))}, error);
  if (!res) return Take::Error;
  const bool granted = PQgetvalue(res, 0, 0)[0] == 't';
  PQclear(res);
  if (!granted) return Take::Held;
  shared_.insert(name);
  return Take::Taken;
}

std::optional<LockHolder> PgLockStore::Holder(const std::string& name) {
  std::string error;
  if (!Connected(error)) return std::nullopt;
  // A row whose advisory lock nobody holds is what a dead process left: the lock is free.
  PGresult* res = PgExecTexts(conn_,
                       "SELECT user_id, user_name, process_id FROM ctb_locks WHERE name = $1 AND EXISTS ("
                       "SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND database = (SELECT oid FROM"
                       " pg_database WHERE datname = current_database()) AND classid = $2::bigint::oid"
                       " AND objid = $3::bigint::oid AND objsubid = 2 AND mode = 'ExclusiveLock' AND granted)",
                       {name, std::to_string(kLockClass), std::to_string(Key(name))}, error);
  if (!res) return std::nullopt;
  std::optional<LockHolder> holder;
  if (PQntuples(res) == 1)
    holder = LockHolder{std::atoll(PQgetvalue(res, 0, 0)), PQgetvalue(res, 0, 1), std::atoll(PQgetvalue(res, 0, 2))};
  PQclear(res);
  return holder;
}

std::string PgLockStore::LostConnection() const {
  if (!conn_ || PQstatus(conn_) == CONNECTION_OK) return {};
  return LostConnectionText(conninfo_, PQerrorMessage(conn_));
}

bool PgLockStore::Release(const std::string& name) {
  if (!held_.erase(name)) return false;
  std::string error;
  if (!Connected(error)) return true;  // the server dropped the session and its locks
  if (PGresult* res = PgExecTexts(conn_, "DELETE FROM ctb_locks WHERE name = $1", {name}, error)) PQclear(res);
  if (PGresult* res = PgExecTexts(conn_, "SELECT pg_advisory_unlock($1::integer, $2::integer)",
                           {std::to_string(kLockClass), std::to_string(Key(name))}, error))
    PQclear(res);
  return true;
}

}  // namespace ctb
