// The glue between the locks module and the record engine of a run: the record engine seen by
// the locks (LockTables, LockRecordOps over Lib_NEWIND and the areas), and the locks seen by
// the record engine (RecordLocks over Locks).
#pragma once
#include <cstdint>
#include <string>

#include "recordengine/RecordLocks.h"
#include "services/LockRecordOps.h"

namespace ctb {

class Lib_AREA;
class Lib_CONFIND;
class Lib_FORMKEY;
class Lib_NEWIND;
class Locks;
class SqlRunState;

class EngineLockAccess : public LockTables, public LockRecordOps {
 public:
  EngineLockAccess(Lib_NEWIND& newind, Lib_AREA& area, Lib_CONFIND& confind, Lib_FORMKEY& keys,
                   SqlRunState& sql);

  // LockTables
  int16_t CurrentTable() const override;
  bool LocksAsDeclaration(int16_t table) const override;
  std::string FileKind(int16_t table) const override;
  std::string CurrentNumArc() const override;

  // LockRecordOps
  int16_t GetEqualKey1Locked() override;
  int16_t GetEqualLocked(const std::string& key, int16_t keyNumber) override;
  int16_t GetLessThanKey(const std::string& key, int16_t keyNumber, std::string& keyFound) override;
  int16_t GetEqualKey(const std::string& key, int16_t keyNumber) override;
  void SetAreaParentKey(const std::string& key) override;
  void AreaNewRecord() override;
  void ResetAreaPosition() override;
  int16_t InsertRec() override;
  int16_t UnlockRec() override;

 private:
  int16_t ReadLocked(const std::string& key, int16_t keyNumber);

  Lib_NEWIND& newind_;
  Lib_AREA& area_;
  Lib_CONFIND& confind_;
  Lib_FORMKEY& keys_;
  SqlRunState& sql_;
};

class SessionRecordLocks : public RecordLocks {
 public:
  explicit SessionRecordLocks(Locks& locks) : locks_(locks) {}
  bool ExclusiveHeld() const override;
  bool LockOperation(const std::string& key, int32_t lockProc, int32_t lockVar,
                     const std::string& lockNumArc) override;
  bool UnlockOperation(const std::string& key, int32_t lockProc, int32_t lockVar,
                       const std::string& lockNumArc) override;

 private:
  Locks& locks_;
};

}  // namespace ctb
