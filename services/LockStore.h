// Where operation locks and the program's exclusive lock are held. Locks keeps them as lock
// files in the shared lock folder and in the user catalogue by default; an installation whose
// archives live on a database server holds them in that database too (PgLockStore), so that
// workstations sharing no file system exclude each other. Either way a lock names its holder
// and vanishes when the holding process dies.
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
  // Takes lock `name` for `holder`; Taken also when this process holds it already (shared or
  // exclusively), Held while another process holds it in either mode.
  virtual Take TakeLock(const std::string& name, const LockHolder& holder, std::string& error) = 0;
  // Holds lock `name` shared with other processes until this process ends; Held while another
  // process holds it exclusively.
  virtual Take TakeShared(const std::string& name, std::string& error) = 0;
  // The live exclusive holder of lock `name`; nothing when it is free or only shared.
  virtual std::optional<LockHolder> Holder(const std::string& name) = 0;
  // Releases a lock this process holds; false when it holds no such lock.
  virtual bool Release(const std::string& name) = 0;
  // True when the store only looks at the locks of others and holds none they could meet (a
  // simulated run): the lock files are then only looked at too.
  virtual bool LooksOnly() const { return false; }
  // The store answers for the lock files of the lock folder too: they need no look of their own.
  virtual bool AnswersForLockFiles() const { return false; }
  // Empty while the store works; once the connection to its server was lost, what was lost and
  // why (the password masked): the locks went with it.
  virtual std::string LostConnection() const { return {}; }
};

}  // namespace ctb
