// The operation locks of a simulated run: it takes no lock another workstation could meet. A
// lock held elsewhere is answered as held, as for a real run; a free one is only noted as this
// run's, so that the run goes on exactly as a real one would.
#pragma once
#include <map>
#include <set>
#include <string>

#include "services/LockStore.h"

namespace ctb {

class LookOnlyLockStore : public LockStore {
 public:
  // `shared`: where the other workstations hold their locks; it must outlive this store.
  explicit LookOnlyLockStore(LockStore& shared) : shared_(shared) {}

  Take TakeLock(const std::string& name, const LockHolder& holder, std::string& error) override;
  Take TakeShared(const std::string& name, std::string& error) override;
  std::optional<LockHolder> Holder(const std::string& name) override;
  bool Release(const std::string& name) override { return noted_.erase(name) + notedShared_.erase(name) > 0; }
  bool LooksOnly() const override { return true; }
  bool AnswersForLockFiles() const override { return shared_.AnswersForLockFiles(); }
  std::string LostConnection() const override { return shared_.LostConnection(); }

 private:
  LockStore& shared_;
  std::map<std::string, LockHolder> noted_;
  std::set<std::string> notedShared_;
};

}  // namespace ctb
