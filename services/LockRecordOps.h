// What the locks need of the record engine, as two small interfaces the engine implements:
// the facts of the current table that name an operation lock file, and the few record
// operations of the locked read-or-create and of the insertion under a new key.
#pragma once
#include <cstdint>
#include <string>

namespace ctb {

class LockTables {
 public:
  virtual ~LockTables() = default;
  virtual int16_t CurrentTable() const = 0;                  // g_iTab
  virtual bool LocksAsDeclaration(int16_t table) const = 0;  // the descriptor's mark
  virtual std::string FileKind(int16_t table) const = 0;     // "ARC", "TAB", ...
  virtual std::string CurrentNumArc() const = 0;             // "00012"
};

// Record operations on the current table and its area; statuses in record-manager numbering.
class LockRecordOps {
 public:
  virtual ~LockRecordOps() = default;
  // Reads by key 1 built from the area, lock bias 400; on 0 the area holds the record and
  // its position.
  virtual int16_t GetEqualKey1Locked() = 0;
  // Reads by `key` of key number `keyNumber`, lock bias 400; on 0 as above.
  virtual int16_t GetEqualLocked(const std::string& key, int16_t keyNumber) = 0;
  // Highest key of key number `keyNumber` below `key`; on 0 `keyFound` is its text.
  virtual int16_t GetLessThanKey(const std::string& key, int16_t keyNumber, std::string& keyFound) = 0;
  // Status of a plain read by `key` (0 when such a record exists).
  virtual int16_t GetEqualKey(const std::string& key, int16_t keyNumber) = 0;
  virtual void SetAreaParentKey(const std::string& key) = 0;
  virtual void AreaNewRecord() = 0;      // a new record that keeps the area's key
  virtual void ResetAreaPosition() = 0;  // the area has no record position
  virtual int16_t InsertRec() = 0;       // 5 = duplicate key
  virtual int16_t UnlockRec() = 0;
};

}  // namespace ctb
