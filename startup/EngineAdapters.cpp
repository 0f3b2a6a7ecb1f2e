/*
 * Adapts the record engine to the locks module's LockTables and LockRecordOps interfaces, and
 * adapts Locks to the engine's RecordLocks interface. Every area operation acts on area_.g_iTab,
 * the table currently selected in the areas. The locked reads and the insert store the position
 * they obtained into that table's area on success. SessionRecordLocks forwards each call to Locks,
 * narrowing the procedure and variable numbers to int16_t.
 */
#include "startup/EngineAdapters.h"

#include "recordengine/Lib_CONFIND.h"
#include "recordengine/Lib_NEWIND.h"
#include "recordengine/SqlRunState.h"
#include "records/Lib_AREA.h"
#include "records/Lib_FORMKEY.h"
#include "services/Locks.h"

namespace ctb {

// Only references are stored, so every engine module passed in must outlive this adapter.
EngineLockAccess::EngineLockAccess(Lib_NEWIND& newind, Lib_AREA& area, Lib_CONFIND& confind, Lib_FORMKEY& keys,
                                   SqlRunState& sql)
    : newind_(newind), area_(area), confind_(confind), keys_(keys), sql_(sql) {}

int16_t EngineLockAccess::CurrentTable() const { return area_.g_iTab; }

// atoi reads the leading number of ID_RACC, so "1" and "01" mark a declaration lock while "10" or
// "" do not; a table with no tree row never locks as a declaration.
bool EngineLockAccess::LocksAsDeclaration(int16_t table) const {
  const TreeRec* row = confind_.TreeRow(table);
  if (!row) return false;
  const std::string& code = row->ID_RACC;
  return !code.empty() && std::atoi(code.c_str()) == 1;
}

// The table number is first mapped to its index entry with NRTABIDX, and the file-path code is
// read from that entry.
std::string EngineLockAccess::FileKind(int16_t table) const {
  return confind_.FilePathCode(confind_.NRTABIDX(table));
}

std::string EngineLockAccess::CurrentNumArc() const { return sql_.GetNumArc(); }

// The read adds kLockBias to the operation. Only status 0 stores the position found into the
// current table's area; on any other status the area keeps its previous position.
int16_t EngineLockAccess::ReadLocked(const std::string& key, int16_t keyNumber) {
  std::string pos = Lib_AREA::EmptyPos(), out;
  int16_t status = newind_.GetEqual(pos, keyNumber, key, out, opcode::kLockBias);
  if (status == 0) area_.AreaSetPos(area_.g_iTab, pos);
  return status;
}

int16_t EngineLockAccess::GetEqualKey1Locked() { return ReadLocked(keys_.FormKey(1), 1); }

int16_t EngineLockAccess::GetEqualLocked(const std::string& key, int16_t keyNumber) {
  return ReadLocked(key, keyNumber);
}

// Unlike the locked reads, neither this nor GetEqualKey touches the area position.
int16_t EngineLockAccess::GetLessThanKey(const std::string& key, int16_t keyNumber, std::string& keyFound) {
  return newind_.GetLessThanKey(keyNumber, key, keyFound);
}

int16_t EngineLockAccess::GetEqualKey(const std::string& key, int16_t keyNumber) {
  std::string out;
  return newind_.GetEqualKey(keyNumber, key, out);
}

void EngineLockAccess::SetAreaParentKey(const std::string& key) { area_.AreaSetKeyPadre(area_.g_iTab, key); }
void EngineLockAccess::AreaNewRecord() { area_.AreaNewRecord(area_.g_iTab); }
void EngineLockAccess::ResetAreaPosition() { area_.AreaResetPos(area_.g_iTab); }

int16_t EngineLockAccess::InsertRec() {
  std::string pos = Lib_AREA::EmptyPos(), out;
  // Both callers answer a duplicate key themselves (another key, or the winner's record).
  newind_.ToleratedStatus = 5;
  int16_t status = newind_.InsertRec(pos, 1, out);
  newind_.ToleratedStatus = 0;
  if (status == 0) area_.AreaSetPos(area_.g_iTab, pos);
  return status;
}

int16_t EngineLockAccess::UnlockRec() { return newind_.UnlockRec(); }

bool SessionRecordLocks::ExclusiveHeld() const { return locks_.ExclusiveLockHeld(); }

bool SessionRecordLocks::LockOperation(const std::string& key, int32_t lockProc, int32_t lockVar,
                                       const std::string& lockNumArc) {
  // Locks takes int16_t procedure and variable numbers, so the int32_t values are narrowed here.
  return locks_.LockOperation(key, static_cast<int16_t>(lockProc), static_cast<int16_t>(lockVar), lockNumArc);
}

bool SessionRecordLocks::UnlockOperation(const std::string& key, int32_t lockProc, int32_t lockVar,
                                         const std::string& lockNumArc) {
  return locks_.UnlockOperation(key, static_cast<int16_t>(lockProc), static_cast<int16_t>(lockVar), lockNumArc);
}

}  // namespace ctb
