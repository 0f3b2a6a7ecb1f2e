// The operation locks that the record operations take and release around a locked read: the
// lock files of the locks module, seen from the record engine. NoRecordLocks takes none.
#pragma once
#include <cstdint>
#include <string>

namespace ctb {

class RecordLocks {
 public:
  virtual ~RecordLocks() = default;
  // True while this program holds the exclusive lock of its procedure: no record locks then.
  virtual bool ExclusiveHeld() const = 0;
  // Takes the operation lock of the record with key `key` of the current table for this
  // process; false when another user or process holds it.
  virtual bool LockOperation(const std::string& key, int32_t lockProc, int32_t lockVar,
                             const std::string& lockNumArc) = 0;
  // Releases it; false when it could not be released.
  virtual bool UnlockOperation(const std::string& key, int32_t lockProc, int32_t lockVar,
                               const std::string& lockNumArc) = 0;
};

class NoRecordLocks : public RecordLocks {
 public:
  bool ExclusiveHeld() const override { return false; }
  bool LockOperation(const std::string&, int32_t, int32_t, const std::string&) override { return true; }
  bool UnlockOperation(const std::string&, int32_t, int32_t, const std::string&) override { return true; }
};

}  // namespace ctb
