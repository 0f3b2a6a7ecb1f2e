// Operation and program locks held in the PostgreSQL database of the archives: a session
// advisory lock per lock name (the server drops it when the holding process dies, even by
// SIGKILL), shared or exclusive, and for an exclusive one a row of table ctb_locks naming the
// holder and its server process, for the messages that say who holds it. ctb_locks is
// unlogged (a server crash empties it) and rows whose server process has gone are never shown.
#pragma once
#include <map>
#include <set>
#include <string>

#include "platform/PgSession.h"
#include "services/LockStore.h"

namespace ctb {

class PgLockStore : public LockStore {
 public:
  // conninfo: the archives' libpq connection string; connected at the first use.
  explicit PgLockStore(std::string conninfo);
  ~PgLockStore() override = default;
  PgLockStore(const PgLockStore&) = delete;
  PgLockStore& operator=(const PgLockStore&) = delete;

  Take TakeLock(const std::string& name, const LockHolder& holder, std::string& error) override;
  Take TakeShared(const std::string& name, std::string& error) override;
  std::optional<LockHolder> Holder(const std::string& name) override;
  bool Release(const std::string& name) override;
  std::string LostConnection() const override { return session_.LostConnection(); }

 private:
  bool Connected(std::string& error);
  // Runs a statement answering one boolean: 1 true, 0 false, -1 failed (with error).
  int Ask(const std::string& sql, const std::vector<std::string>& params, std::string& error);
  int32_t Key(const std::string& name) const;  // second half of the name's advisory lock key

  PgSession session_;
  bool ready_ = false;
  std::string schema_;  // the connection's schema: part of every key
  std::map<std::string, int> held_;  // names this process holds exclusively
  std::set<std::string> shared_;     // names this process holds shared
};

}  // namespace ctb
