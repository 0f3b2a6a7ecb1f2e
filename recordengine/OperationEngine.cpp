/*
 * Carries out record-manager operations on position blocks. blocks_ maps each block to a Cursor,
 * and Call runs one short-lived Operation per request, which dispatches on the operation code to
 * gets, writes, positioning and unlocks. Every record found by a get passes through Deliver.
 * Deliver may lock the record, then sets the cursor's key path, anchor and current record, writes
 * the record position into the block and copies the record out. Record locks are kept both in the
 * cursor's set and in the file's lockOwners map of position to cursor id. Close drops a cursor's
 * locks and hands the file to LastBlockClosed when its openBlocks count reaches zero.
 */
#include "recordengine/OperationEngine.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace ctb {
namespace {

// Reads the first four bytes least-significant first: bytes 10 27 00 00 (hex) give 10000. Callers
// check beforehand that the data buffer holds kRecordPosLength bytes.
uint32_t DecodePosition(std::string_view bytes) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[i]);
  return v;
}

// Writes the low 32 bits of pos least-significant first; higher bits are dropped, and any bytes
// past the fourth stay zero.
std::string EncodePosition(int64_t pos) {
  std::string out(kRecordPosLength, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((static_cast<uint64_t>(pos) >> (8 * i)) & 0xff);
  return out;
}

// Carries out one operation on a position block.
class Operation {
 public:
  // Every buffer is held by reference, so statuses, data, key and position are written straight
  // back into the caller's arguments.
  Operation(Cursor& c, const BtrRequest& r, std::string& posBlk, std::string& dataBuf, int32_t& dataLen,
            std::string& keyBuf, int16_t keyLen, int16_t keyNum, std::string& error)
      : c_(c), f_(*c.file), r_(r), posBlk_(posBlk), data_(dataBuf), dataLen_(dataLen), key_(keyBuf),
        keyLen_(keyLen), keyNum_(keyNum), error_(error) {}

  // lockWithRead asks the store to lock while reading, and lockTaken starts at -1 each call. Both
  // are reset after dispatch, because the StoreFile outlives this call and later calls on it must
  // not see them.
  int16_t Run() {
    f_.lockWithRead = r_.lockBias != 0;
    f_.lockTaken = -1;
    const int16_t s = Dispatch();
    f_.lockWithRead = false;
    f_.lockTaken = -1;
    return s;
  }

 private:
  int16_t Dispatch() {
    switch (r_.operation) {
      case btrop::kInsert: return Insert();
      case btrop::kUpdate: return Update();
      case btrop::kDelete: return Delete();
      case btrop::kGetEqual: return GetByKey(KeyQuery::kEqual);
      case btrop::kGetGreater: return GetByKey(KeyQuery::kGreater);
      case btrop::kGetGreaterOrEqual: return GetByKey(KeyQuery::kGreaterOrEqual);
      case btrop::kGetLessThan: return GetByKey(KeyQuery::kLessThan);
      case btrop::kGetLessOrEqual: return GetByKey(KeyQuery::kLessOrEqual);
      case btrop::kGetFirst: return GetByKey(KeyQuery::kFirst);
      case btrop::kGetLast: return GetByKey(KeyQuery::kLast);
      case btrop::kGetNext: return Step(true);
      case btrop::kGetPrevious: return Step(false);
      case btrop::kGetPosition: return GetPosition();
      case btrop::kGetDirect: return GetDirect();
      case btrop::kUnlock: return Unlock();
      default:
        error_ = "operation " + std::to_string(r_.operation) + " is not served by the record manager";
        return btr::kInvalidOperation;
    }
  }

  bool ValidKey(int k) const { return k >= 0 && k < static_cast<int>(f_.spec.keys.size()); }
  // Writes and direct reads name a key path; a file without keys has none to name.
  bool AcceptableKeyPath(int k) const { return ValidKey(k) || f_.spec.keys.empty(); }
  // Clamps dataLen_ into [0, data_.size()]: a negative length counts as 0, and a length of 500 on
  // a 300-byte buffer counts as 300.
  std::size_t DataLength() const {
    return static_cast<std::size_t>(std::clamp<int64_t>(dataLen_, 0, static_cast<int64_t>(data_.size())));
  }
  void SetBlockPosition(int64_t pos) {
    // Only the last kRecordPosLength bytes of the block change; its leading bytes are left alone.
    posBlk_.replace(kPosBlkLength - kRecordPosLength, kRecordPosLength, EncodePosition(pos));
  }
  // Another position block of this process holds the record's lock (the store sees only other
  // processes' locks).
  bool LockedByAnotherBlock(int64_t pos) const {
    auto it = f_.lockOwners.find(pos);
    return it != f_.lockOwners.end() && it->second != c_.id;
  }
  int16_t LockRecord(int64_t pos) {
    // A lock the store took with the read: once more when this process held it already.
    const int taken = std::exchange(f_.lockTaken, -1);
    // A lock this process already records is not taken again. The call succeeds only when this
    // same block owns it, and returns kRecordInUse when another block of the process does.
    auto it = f_.lockOwners.find(pos);
    if (it != f_.lockOwners.end()) {
      if (taken == 1) f_.UnlockRow(pos);
      return it->second == c_.id ? 0 : btr::kRecordInUse;
    }
    // lockTaken 0 means the lock attempt made with the read failed; any value other than 0 or 1
    // means no lock came with the read, so TryLockRow takes one now.
    if (taken == 0) return btr::kRecordInUse;
    if (taken != 1)
      if (const int16_t s = f_.TryLockRow(pos, error_)) return s;
    f_.lockOwners[pos] = c_.id;
    c_.locks.insert(pos);
    return 0;
  }
  void ReleaseLock(int64_t pos) {
    // erase returns 0 when this block does not hold pos, so another block's lock is never released
    // here.
    if (c_.locks.erase(pos) == 0) return;
    f_.lockOwners.erase(pos);
    f_.UnlockRow(pos);
  }
  // The image to store: the data buffer, cut to the record length for fixed-length files.
  int16_t RecordFromBuffer(std::string& image) const {
    // recordLength is the minimum for both file kinds. With recordLength 100 and 120 bytes given,
    // a fixed-length file stores 100 bytes and a variable-length file stores 120.
    const std::size_t n = DataLength();
    if (n < f_.spec.recordLength) return btr::kDataBufferTooShort;
    image.assign(data_.data(), f_.spec.IsVariableLength() ? n : f_.spec.recordLength);
    return 0;
  }
  void StandOn(int keyNo, const StoredRow& row) {
    // An invalid key number leaves the block with no key path, so a later next or previous gets
    // kInvalidPositioning.
    if (!ValidKey(keyNo)) {
      c_.keyNum = -1;
      c_.anchor = Anchor::kNone;
      return;
    }
    c_.keyNum = keyNo;
    c_.anchorPos = row.pos;
    // A key image supplied by the store with the row is used as it is; otherwise it is computed
    // from the record, and an empty result leaves the anchor at kNone.
    if (row.hasKeyImage) {
      c_.anchor = row.keyIsNull ? Anchor::kNone : Anchor::kAt;
      c_.anchorKey.assign(row.keyImage);
      return;
    }
    const auto image = RecordKeyImage(f_.spec, keyNo, row.image);
    c_.anchor = image ? Anchor::kAt : Anchor::kNone;
    c_.anchorKey = image.value_or(std::string());
  }
  void MakeCurrent(const StoredRow& row) {
    c_.hasCurrent = true;
    c_.current = row.pos;
    c_.currentVersion = row.version;
    c_.currentImage.assign(row.image);
  }

  // A record was found for a read: lock it when asked, make it current and return it.
  int16_t Deliver(int keyNo, const StoredRow& row) {
    // The lock is taken first, so a refused lock leaves currency, key buffer and data buffer
    // unchanged.
    if (r_.lockBias != 0) {
      if (const int16_t s = LockRecord(row.pos)) return s;
    }
    StandOn(keyNo, row);
    if (ValidKey(keyNo)) key_ = KeyValueOfRecord(f_.spec, keyNo, row.image);
    SetBlockPosition(row.pos);
    if (r_.keyOnly) {
      c_.hasCurrent = false;  // key-only reads leave nothing to update or delete
      return 0;
    }
    MakeCurrent(row);
    // room is the caller's dataLen. A 200-byte record with dataLen 150 copies 150 bytes and
    // returns kDataBufferTooShort, but the record is already current and positioned.
    const std::size_t room = static_cast<std::size_t>(std::max<int32_t>(dataLen_, 0));
    if (room < row.image.size()) {
      data_.assign(row.image, 0, room);
      dataLen_ = static_cast<int32_t>(room);
      return btr::kDataBufferTooShort;
    }
    dataLen_ = static_cast<int32_t>(row.image.size());
    data_.assign(row.image);
    return 0;
  }

  // A record just written becomes the current one on the key path of the call.
  int16_t BecomeCurrent(const StoredRow& row) {
    StandOn(keyNum_, row);
    MakeCurrent(row);
    if (ValidKey(keyNum_)) key_ = KeyValueOfRecord(f_.spec, keyNum_, row.image);
    SetBlockPosition(row.pos);
    return 0;
  }

  int16_t GetByKey(KeyQuery kind) {
    if (!ValidKey(keyNum_)) return btr::kInvalidKeyNumber;
    std::string image;
    if (kind != KeyQuery::kFirst && kind != KeyQuery::kLast) {
      const std::size_t need = f_.spec.keys[keyNum_].Length();
      // Only bytes actually present count: with a key of length 8, keyLen 10 and a 6-byte key
      // buffer, have is 6 and the call fails.
      const std::size_t have = std::min<std::size_t>(std::max<int>(keyLen_, 0), key_.size());
      if (have < need) return btr::kKeyBufferTooShort;
      image = ComparableKey(f_.spec, keyNum_, std::string_view(key_).substr(0, need));
    }
    StoredRow& row = f_.scratch;
    const int16_t s = f_.FetchByKey(kind, keyNum_, image, row, error_);
    if (s == 0) return Deliver(keyNum_, row);
    if (s != btr::kEndOfFile) return s;
    // At end of file, a search that ran off an end leaves the block after last or before first, so
    // a following step in the other direction re-enters the file.
    c_.anchor = Anchor::kNone;
    c_.hasCurrent = false;
    switch (kind) {
      case KeyQuery::kEqual: return btr::kKeyNotFound;
      case KeyQuery::kGreater:
      case KeyQuery::kGreaterOrEqual:
        c_.keyNum = keyNum_;
        c_.anchor = Anchor::kAfterLast;
        return btr::kEndOfFile;
      case KeyQuery::kLessThan:
      case KeyQuery::kLessOrEqual:
        c_.keyNum = keyNum_;
        c_.anchor = Anchor::kBeforeFirst;
        return btr::kEndOfFile;
      default: return btr::kEndOfFile;
    }
  }

  // Get next / get previous along the key path of the last get.
  int16_t Step(bool forward) {
    if (!ValidKey(keyNum_)) return btr::kInvalidKeyNumber;
    if (c_.anchor == Anchor::kNone || c_.keyNum < 0) return btr::kInvalidPositioning;
    // The step must use the key path of the get that positioned the block.
    if (c_.keyNum != keyNum_) return btr::kDifferentKeyNumber;
    StoredRow& row = f_.scratch;
    int16_t s = btr::kEndOfFile;
    if (c_.anchor == Anchor::kAt) {
      s = f_.FetchBeside(forward, keyNum_, c_.anchorKey, c_.anchorPos, row, error_);
    } else if ((c_.anchor == Anchor::kBeforeFirst) == forward) {
      s = f_.FetchByKey(forward ? KeyQuery::kFirst : KeyQuery::kLast, keyNum_, {}, row, error_);
    }
    return s == 0 ? Deliver(keyNum_, row) : s;
  }

  int16_t GetDirect() {
    if (DataLength() < kRecordPosLength) return btr::kDataBufferTooShort;
    if (!AcceptableKeyPath(keyNum_)) return btr::kInvalidKeyNumber;
    const uint32_t pos = DecodePosition(data_);
    // The first four data bytes carry the position, and 0 is refused.
    if (pos == 0) return btr::kInvalidRecordAddress;
    StoredRow row;
    const int16_t s = f_.FetchAt(pos, row, error_);
    // A position with no row is reported as a bad address, not as end of file.
    if (s == btr::kEndOfFile) return btr::kInvalidRecordAddress;
    return s == 0 ? Deliver(keyNum_, row) : s;
  }

  int16_t GetPosition() {
    if (!c_.hasCurrent) return btr::kInvalidPositioning;
    // The data buffer must have room for kRecordPosLength bytes before the current record's
    // position is written there.
    if (std::max<int32_t>(dataLen_, 0) < static_cast<int32_t>(kRecordPosLength)) return btr::kDataBufferTooShort;
    data_ = EncodePosition(c_.current);
    dataLen_ = kRecordPosLength;
    return 0;
  }

  int16_t Insert() {
    // The store's status is checked before the block's read-only mode, so it takes precedence over
    // kAccessDenied.
    if (const int16_t s = f_.BeforeWrite(error_)) return s;
    if (c_.readOnly) return btr::kAccessDenied;
    if (!AcceptableKeyPath(keyNum_)) return btr::kInvalidKeyNumber;
    StoredRow row;
    if (const int16_t s = RecordFromBuffer(row.image)) return s;
    if (const int16_t s = f_.Insert(row.image, row.pos, error_)) return s;
    return BecomeCurrent(row);
  }

  int16_t Update() {
    if (const int16_t s = f_.BeforeWrite(error_)) return s;
    if (c_.readOnly) return btr::kAccessDenied;
    if (!c_.hasCurrent) return btr::kInvalidPositioning;
    if (!AcceptableKeyPath(keyNum_)) return btr::kInvalidKeyNumber;
    StoredRow row;
    if (const int16_t s = RecordFromBuffer(row.image)) return s;
    if (LockedByAnotherBlock(c_.current)) return btr::kRecordInUse;
    // The store is given the version and image this block last read or wrote, along with the new
    // image.
    if (const int16_t s = f_.Update(c_.current, c_.currentVersion, c_.currentImage, row.image, error_)) return s;
    row.pos = c_.current;
    // The written row's version becomes one past the version read, so a second update from this
    // block passes that newer version.
    row.version = c_.currentVersion + 1;
    return BecomeCurrent(row);
  }

  int16_t Delete() {
    if (const int16_t s = f_.BeforeWrite(error_)) return s;
    if (c_.readOnly) return btr::kAccessDenied;
    if (!c_.hasCurrent) return btr::kInvalidPositioning;
    if (LockedByAnotherBlock(c_.current)) return btr::kRecordInUse;
    if (const int16_t s = f_.Delete(c_.current, c_.currentVersion, error_)) return s;
    // Deleting drops this block's own lock on the record, if it held one.
    ReleaseLock(c_.current);
    c_.hasCurrent = false;  // the key path still stands where the record was
    return 0;
  }

  int16_t Unlock() {
    if (keyNum_ == -2) {
      // The set is copied because ReleaseLock erases from c_.locks while the loop runs.
      const std::set<int64_t> held = c_.locks;
      for (int64_t pos : held) ReleaseLock(pos);
      return 0;
    }
    // Key number -1 releases one lock, named by the position in the data buffer; a position this
    // block does not hold gives kLockError. Any other key number does nothing.
    if (keyNum_ == -1) {
      if (DataLength() < kRecordPosLength) return btr::kDataBufferTooShort;
      const int64_t pos = DecodePosition(data_);
      if (!c_.locks.count(pos)) return btr::kLockError;
      ReleaseLock(pos);
    }
    return 0;  // single-record locks are never held: every lock here is a multiple-record lock
  }

  Cursor& c_;
  StoreFile& f_;
  const BtrRequest& r_;
  std::string& posBlk_;
  std::string& data_;
  int32_t& dataLen_;
  std::string& key_;
  int16_t keyLen_;
  int16_t keyNum_;
  std::string& error_;
};

}  // namespace

int16_t OperationEngine::Open(int16_t mode, std::string& posBlk, std::string& error,
                              const std::function<std::shared_ptr<StoreFile>(int16_t& status)>& acquire) {
  try {
    if (mode < kOpenExclusive || mode > kOpenNormal) return btr::kInvalidOperation;
    int16_t status = 0;
    std::shared_ptr<StoreFile> file = acquire(status);
    if (!file) return status;
    auto cursor = std::make_unique<Cursor>();
    posBlk = blocks_.NewBlock(cursor->id);
    cursor->readOnly = mode == kOpenReadOnly;
    // openBlocks counts the blocks on this file; Close decrements it and hands the file off at
    // zero.
    ++file->openBlocks;
    cursor->file = std::move(file);
    cursors_[cursor->id] = std::move(cursor);
    return 0;
  } catch (const std::exception& e) {
    error = e.what();
    return btr::kIoError;
  }
}

// Returns null for a block this engine did not issue or one whose cursor has been closed.
const Cursor* OperationEngine::Find(const std::string& posBlk) {
  const auto id = blocks_.CursorOf(posBlk);
  auto it = id ? cursors_.find(*id) : cursors_.end();
  return it == cursors_.end() ? nullptr : it->second.get();
}

int16_t OperationEngine::Call(const BtrRequest& request, std::string& posBlk, std::string& dataBuf,
                              int32_t& dataLen, std::string& keyBuf, int16_t keyLen, int16_t keyNum,
                              std::string& error) {
  try {
    const auto id = blocks_.CursorOf(posBlk);
    auto it = id ? cursors_.find(*id) : cursors_.end();
    if (it == cursors_.end()) return btr::kFileNotOpen;
    // Close is handled before the Ready check, so a block can still be closed when its file is not
    // ready.
    if (request.operation == btrop::kClose) return Close(it->first);
    Cursor& cursor = *it->second;
    if (!cursor.file->Ready(error)) return btr::kIoError;
    return Operation(cursor, request, posBlk, dataBuf, dataLen, keyBuf, keyLen, keyNum, error).Run();
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    return btr::kIoError;
  } catch (const std::exception& e) {
    error = e.what();
    return btr::kIoError;
  }
}

int16_t OperationEngine::Close(uint32_t cursorId) {
  auto it = cursors_.find(cursorId);
  if (it == cursors_.end()) return btr::kFileNotOpen;
  Cursor& c = *it->second;
  // Every lock of the cursor is dropped from the file's owner map and released in the store.
  for (int64_t pos : c.locks) {
    c.file->lockOwners.erase(pos);
    c.file->UnlockRow(pos);
  }
  // This copy keeps the file alive after the cursor, which held a reference to it, is erased.
  std::shared_ptr<StoreFile> file = c.file;
  cursors_.erase(it);
  if (--file->openBlocks == 0) file->LastBlockClosed(std::move(file));
  return 0;
}

// Each Close erases the first entry, so the loop ends once every block is closed.
void OperationEngine::CloseAll() {
  while (!cursors_.empty()) Close(cursors_.begin()->first);
}

}  // namespace ctb
