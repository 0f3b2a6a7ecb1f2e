// Operation and program locks held in the PostgreSQL database of the archives: a session
// advisory lock per lock name (the server drops it when the holding process dies, even by
// SIGKILL), shared or exclusive, and for an exclusive one a row of table ctb_locks naming the
// holder for the messages that say who holds it.
#pragma once
#include <map>
#include <set>
#include <string>

#include "services/LockStore.h"

typedef struct pg_conn PGconn;

namespace ctb {

class PgLockStore : public LockStore {
 public:
  // conninfo: the archives' libpq connection string; connected at the first use.
  explicit PgLockStore(std::string conninfo);
  ~PgLockStore() override;
  PgLockStore(const PgLockStore&) = delete;
  PgLockStore& operator=(const PgLockStore&) = delete;

  Take TakeLock(const std::string& name, const LockHolder& holder, std::string& error) override;
  Take TakeShared(const std::string& name, std::string& error) override;
  std::optional<LockHolder> Holder(const std::string& name) override;
  bool Release(const std::string& name) override;
  std::string LostConnection() const override;

 private:
  bool Connected(std::string& error);
  int32_t Key(const std::string& name) const;  // second half of the name's advisory lock key

  std::string conninfo_;
  PGconn* conn_ = nullptr;
  std::string schema_;  // the connection's schema: part of every key
  std::map<std::string, int> held_;  // names this process holds exclusively
  std::set<std::string> shared_;     // names this process holds shared
};

}  // namespace ctb
