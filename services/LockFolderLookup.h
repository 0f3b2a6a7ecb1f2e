// The operation locks that other processes hold as lock files in the shared lock folder, seen
// without taking or removing anything: the shared side of a simulated run's lock store
// (LookOnlyLockStore) when the locks are files.
#pragma once
#include <functional>
#include <map>
#include <string>

#include "services/LockStore.h"

namespace ctb {

class LockFolderLookup : public LockStore {
 public:
  // `hostFolder` answers the lock folder's host path (empty while there is none).
  explicit LockFolderLookup(std::function<std::string()> hostFolder) : hostFolder_(std::move(hostFolder)) {}

  // Only looked at: a lock is never taken here.
  Take TakeLock(const std::string&, const LockHolder&, std::string& error) override;
  Take TakeShared(const std::string&, std::string& error) override;
  // The holder written in lock file `name` while a live process holds it; once frozen, the
  // holder it had then.
  std::optional<LockHolder> Holder(const std::string& name) override;
  bool Release(const std::string&) override { return false; }
  bool AnswersForLockFiles() const override { return true; }

  // From now on answers the locks held at this moment: those of a simulation's copy of the
  // company, taken while no unit of a real run was under way (a lock a real run takes later
  // concerns the real archives, not the copy).
  void Freeze();

 private:
  std::optional<LockHolder> LiveHolder(const std::string& name) const;

  std::function<std::string()> hostFolder_;
  bool frozen_ = false;
  std::map<std::string, LockHolder> held_;
};

}  // namespace ctb
