#include "services/PgLockStore.h"

#include <vector>

#include "platform/RecordManagerCodes.h"

namespace ctb {
namespace {

// Operation locks take two-part advisory keys: the class, then a 31-bit hash of the schema and
// the lock name (archives of other schemas of the database are other installations).
using pglock::kOperationLockClass;

int32_t NameKey(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return static_cast<int32_t>(h & 0x7fffffff);
}

}  // namespace

PgLockStore::PgLockStore(std::string conninfo) : session_(std::move(conninfo)) {}

bool PgLockStore::Connected(std::string& error) {
  if (ready_) return session_.Connect(error);
  PGresult* res = session_.Exec("SELECT current_schema(), to_regclass('ctb_locks') IS NOT NULL", {}, error);
  if (!res) return false;
  schema_ = PQgetvalue(res, 0, 0);
  const bool installed = PQgetvalue(res, 0, 1)[0] == 't';
  PQclear(res);
  if (!installed) {
    error = PgRunTheKitText("the table of locks ctb_locks");
    return false;
  }
  // Rows of server processes that have gone (a killed workstation) name no holder any more.
  if (!session_.Run("DELETE FROM ctb_locks WHERE backend_pid NOT IN (SELECT pid FROM pg_stat_activity)", {}, error))
    return false;
  ready_ = true;
  return true;
}

int PgLockStore::Ask(const std::string& sql, const std::vector<std::string>& params, std::string& error) {
  PGresult* res = session_.Exec(sql, params, error);
  if (!res) return -1;
  const bool yes = PQntuples(res) == 1 && PQgetvalue(res, 0, 0)[0] == 't';
  PQclear(res);
  return yes ? 1 : 0;
}

int32_t PgLockStore::Key(const std::string& name) const { return NameKey(schema_ + "." + name); }

LockStore::Take PgLockStore::TakeLock(const std::string& name, const LockHolder& holder, std::string& error) {
  if (held_.count(name)) return Take::Taken;
  if (!Connected(error)) return Take::Error;
  const std::vector<std::string> key{std::to_string(kOperationLockClass), std::to_string(Key(name))};
  // The lock and its holder row in one statement (one round trip): the row is written only when
  // the lock is granted.
  PGresult* res = session_.Exec(
      "INSERT INTO ctb_locks(name, user_id, user_name, process_id, backend_pid)"
      " SELECT $1, $2::bigint, $3, $4::bigint, pg_backend_pid() WHERE pg_try_advisory_lock($5::integer, $6::integer)"
      " ON CONFLICT (name) DO UPDATE SET user_id = EXCLUDED.user_id, user_name = EXCLUDED.user_name,"
      " process_id = EXCLUDED.process_id, backend_pid = EXCLUDED.backend_pid RETURNING true",
      {name, std::to_string(holder.userId), holder.userName, std::to_string(holder.processId), key[0], key[1]}, error);
  if (!res) {
    // The lock may have been granted before the row failed; unlocking one not held only warns.
    std::string ignored;
    session_.Run("SELECT pg_advisory_unlock($1::integer, $2::integer)", key, ignored);
    return Take::Error;
  }
  const bool granted = PQntuples(res) == 1;
  PQclear(res);
  if (!granted) return Take::Held;
  held_[name] = 1;
  return Take::Taken;
}

LockStore::Take PgLockStore::TakeShared(const std::string& name, std::string& error) {
  if (shared_.count(name)) return Take::Taken;
  if (!Connected(error)) return Take::Error;
  const int granted = Ask("SELECT pg_try_advisory_lock_shared($1::integer, $2::integer)",
                          {std::to_string(kOperationLockClass), std::to_string(Key(name))}, error);
  if (granted <= 0) return granted < 0 ? Take::Error : Take::Held;
  shared_.insert(name);
  return Take::Taken;
}

std::optional<LockHolder> PgLockStore::Holder(const std::string& name) {
  std::string error;
  if (!Connected(error)) return std::nullopt;
  // A row whose advisory lock nobody holds is what a dead process left: the lock is free.
  PGresult* res = session_.Exec(
      "SELECT user_id, user_name, process_id FROM ctb_locks WHERE name = $1 AND EXISTS ("
      "SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND database = (SELECT oid FROM"
      " pg_database WHERE datname = current_database()) AND classid = $2::bigint::oid"
      " AND objid = $3::bigint::oid AND objsubid = 2 AND mode = 'ExclusiveLock' AND granted)",
      {name, std::to_string(kOperationLockClass), std::to_string(Key(name))}, error);
  if (!res) return std::nullopt;
  std::optional<LockHolder> holder;
  if (PQntuples(res) == 1)
    holder = LockHolder{std::atoll(PQgetvalue(res, 0, 0)), PQgetvalue(res, 0, 1), std::atoll(PQgetvalue(res, 0, 2))};
  PQclear(res);
  return holder;
}

bool PgLockStore::Release(const std::string& name) {
  if (!held_.erase(name)) return false;
  std::string error;
  if (!Connected(error)) return true;  // the server dropped the session and its locks
  session_.Run("DELETE FROM ctb_locks WHERE name = $1", {name}, error);
  session_.Run("SELECT pg_advisory_unlock($1::integer, $2::integer)",
               {std::to_string(kOperationLockClass), std::to_string(Key(name))}, error);
  return true;
}

}  // namespace ctb
