// Operation locks held in the PostgreSQL database of the archives: a session advisory lock per
// lock name (the server drops it when the holding process dies, even by SIGKILL) and a row of
// table ctb_locks naming the holder for the messages that say who holds a record.
#pragma once
#include <map>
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
  std::optional<LockHolder> Holder(const std::string& name) override;
  bool Release(const std::string& name) override;
  std::string LostConnection() const override;

 private:
  bool Connected(std::string& error);

  std::string conninfo_;
  PGconn* conn_ = nullptr;
  std::map<std::string, int> held_;  // names this process holds
};

}  // namespace ctb
