/*
 * Answers the lock requests of a simulated run from the shared store without taking anything
 * there: a name held elsewhere is Held, a free one is noted only in noted_ or notedShared_, and
 * Holder prefers this run's notes.
 */
#include "services/LookOnlyLockStore.h"

namespace ctb {

LockStore::Take LookOnlyLockStore::TakeLock(const std::string& name, const LockHolder& holder, std::string& error) {
  (void)error;
  if (noted_.count(name)) return Take::Taken;
  if (shared_.Holder(name)) return Take::Held;
  noted_[name] = holder;
  return Take::Taken;
}

LockStore::Take LookOnlyLockStore::TakeShared(const std::string& name, std::string& error) {
  (void)error;
  // A name noted exclusively also counts as taken shared.
  if (noted_.count(name) || notedShared_.count(name)) return Take::Taken;
  if (shared_.Holder(name)) return Take::Held;  // held exclusively elsewhere
  notedShared_.insert(name);
  return Take::Taken;
}

std::optional<LockHolder> LookOnlyLockStore::Holder(const std::string& name) {
  if (auto it = noted_.find(name); it != noted_.end()) return it->second;
  return shared_.Holder(name);
}

}  // namespace ctb
