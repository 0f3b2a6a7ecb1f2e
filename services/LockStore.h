// Where operation locks are held. Locks keeps them as lock files in the shared lock folder by
// default; an installation whose archives live on a database server holds them in that
// database instead (PgLockStore), so that workstations sharing no file system exclude each
// other. Either way a lock names its holder and vanishes when the holding process dies.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace ctb {

struct LockHolder {
  int64_t userId = 0;
  std::string userName;
  int64_t processId = 0;
};

class LockStore {
 public:
  enum class Take { Taken, Held, Error };
  virtual ~LockStore() = default;
  // Takes lock `name` for `holder`; Taken also when this process holds it already.
  virtual Take TakeLock(const std::string& name, const LockHolder& holder, std::string& error) = 0;
  // The live holder of lock `name`; nothing when it is free.
  virtual std::optional<LockHolder> Holder(const std::string& name) = 0;
  // Releases a lock this process holds; false when it holds no such lock.
  virtual bool Release(const std::string& name) = 0;
  // Empty while the store works; once the connection to its server was lost, what was lost and
  // why (the password masked): the locks went with it.
  virtual std::string LostConnection() const { return {}; }
};

}  // namespace ctb
