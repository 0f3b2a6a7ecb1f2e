// The record manager's vocabulary: operation codes, statuses and the lock keys its stores take.
// These numbers are stored in files and databases or spoken across processes (by other programs
// of the suite too): they must never change.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace ctb {

// Length of a position block; its last 4 bytes hold the current record position.
inline constexpr std::size_t kPosBlkLength = 128;
// Length of a record position.
inline constexpr std::size_t kRecordPosLength = 4;

// Open modes of a record-manager file.
inline constexpr int16_t kOpenNormal = 0;
inline constexpr int16_t kOpenReadOnly = -2;
inline constexpr int16_t kOpenExclusive = -4;

// Record-manager operation codes (without biases).
namespace btrop {
inline constexpr int kOpen = 0;
inline constexpr int kClose = 1;
inline constexpr int kInsert = 2;
inline constexpr int kUpdate = 3;
inline constexpr int kDelete = 4;
inline constexpr int kGetEqual = 5;
inline constexpr int kGetNext = 6;
inline constexpr int kGetPrevious = 7;
inline constexpr int kGetGreater = 8;
inline constexpr int kGetGreaterOrEqual = 9;
inline constexpr int kGetLessThan = 10;
inline constexpr int kGetLessOrEqual = 11;
inline constexpr int kGetFirst = 12;
inline constexpr int kGetLast = 13;
inline constexpr int kCreate = 14;
inline constexpr int kGetPosition = 22;
inline constexpr int kGetDirect = 23;
inline constexpr int kUnlock = 27;
inline constexpr int kGetNextExtended = 36;
inline constexpr int kInsertExtended = 40;
inline constexpr int kKeyOnlyBias = 50;
inline constexpr int kMultipleLockBias = 400;
}  // namespace btrop

// Record-manager status codes (record manager numbering).
namespace btr {
inline constexpr int16_t kSuccess = 0;
inline constexpr int16_t kInvalidOperation = 1;
inline constexpr int16_t kIoError = 2;
inline constexpr int16_t kFileNotOpen = 3;
inline constexpr int16_t kKeyNotFound = 4;
inline constexpr int16_t kDuplicateKey = 5;
inline constexpr int16_t kInvalidKeyNumber = 6;
inline constexpr int16_t kDifferentKeyNumber = 7;
inline constexpr int16_t kInvalidPositioning = 8;
inline constexpr int16_t kEndOfFile = 9;
inline constexpr int16_t kFileNotFound = 12;
inline constexpr int16_t kDiskFull = 18;
inline constexpr int16_t kKeyBufferTooShort = 21;
inline constexpr int16_t kDataBufferTooShort = 22;
inline constexpr int16_t kCreateIoError = 25;
inline constexpr int16_t kInvalidKeyLength = 29;
inline constexpr int16_t kNotARecordManagerFile = 30;
inline constexpr int16_t kInvalidRecordAddress = 43;
inline constexpr int16_t kAccessDenied = 46;
inline constexpr int16_t kFileAlreadyExists = 59;
inline constexpr int16_t kConflict = 80;
inline constexpr int16_t kLockError = 81;
inline constexpr int16_t kRecordInUse = 84;
inline constexpr int16_t kFileInUse = 85;
inline constexpr int16_t kIncompatibleMode = 88;
}  // namespace btr

// One call of the record manager: the base operation and its biases, split from the code.
struct BtrRequest {
  int operation = 0;  // base code (btrop)
  bool keyOnly = false;
  int lockBias = 0;   // 0, 100, 200, 300 or 400
  // Splits a code as sent ("405" -> get equal locked) for the member `operation`.
  static BtrRequest For(int operation, int codeSent) {
    BtrRequest r;
    r.operation = operation;
    r.lockBias = codeSent >= 100 ? (codeSent / 100) * 100 : 0;
    r.keyOnly = (codeSent % 100) >= btrop::kKeyOnlyBias;
    return r;
  }
};

// Advisory-lock keys on the PostgreSQL server, shared by every workstation and program.
namespace pglock {
// Creation of the record tables and their catalogue (one creator at a time).
inline constexpr int64_t kCreateTables = 0x43544232494d5001LL;
// 0x43544232494d5002 was one lock for the units of every company: not to be reused.
// First half ("CTBU") of the two-part keys of the units of work of one company archive.
inline constexpr int32_t kUnitLockClass = 0x43544255;
// 0x43544232494d5003 was the creation of the undo tables, which the kit now makes: not to be reused.
// First half ("CTBL") of the two-part keys of operation locks.
inline constexpr int32_t kOperationLockClass = 0x4354424C;

// First half ("CTBD") of the keys of the units of one subject (a declaration) of one company.
inline constexpr int32_t kSubjectLockClass = 0x43544244;
// First half ("CTBN") of the key that serialises the allocation of new numbers in one company.
inline constexpr int32_t kNumberingLockClass = 0x4354424E;

// The arguments of pg_advisory_(xact_)lock for the units of one company archive, whose number
// the statement takes as `numArcParameter` ("$1"): the class, then a hash of the schema and the
// archive computed by the server, so every workstation derives the same key. Units of different
// companies never wait for each other.
inline std::string UnitLockArguments(const std::string& numArcParameter) {
  return std::to_string(kUnitLockClass) + ", hashtext(current_schema() || '/' || " + numArcParameter + ")";
}

// The same for the allocation of new numbers in one company archive.
inline std::string NumberingLockArguments(const std::string& numArcParameter) {
  return std::to_string(kNumberingLockClass) + ", hashtext(current_schema() || '/' || " + numArcParameter + ")";
}

// The statement that takes (`function` "pg_advisory_xact_lock" or "pg_advisory_lock") or
// releases ("pg_advisory_unlock") the locks of a unit of company $1. A unit of one subject ($2)
// holds the company's key shared and its subject's key exclusive: units of different subjects go
// on beside each other, those of one subject take turns. A unit without subject, and whoever
// holds the units' lock outside a unit, holds the company's key exclusive: it waits for every
// unit of the company and they for it. Two keys in one statement are taken left to right, so
// every holder takes them in one order.
inline std::string UnitLockStatement(const std::string& function, bool bySubject) {
  const std::string company = UnitLockArguments("$1");
  if (!bySubject) return "SELECT " + function + "(" + company + ")";
  return "SELECT " + function + "_shared(" + company + "), " + function + "(" + std::to_string(kSubjectLockClass) +
         ", hashtext(current_schema() || '/' || $1 || '/' || $2))";
}

// The key a process holds (shared, or exclusive for an exclusive open) while it has the file of
// `scope` open in the table whose oid is `tableOid`: the oid, then a hash of the scope.
inline int64_t FileOpenKey(int64_t tableOid, const std::string& scope) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : scope) h = (h ^ c) * 1099511628211ULL;
  return static_cast<int64_t>((static_cast<uint64_t>(tableOid) << 32) | (h & 0xffffffffULL));
}
}  // namespace pglock

}  // namespace ctb
