/*
 * Keeps each record-manager file as an SQLite database, with a records table holding position,
 * image, version and one indexed blob column per key, and serves position-block operations over
 * it. FileBackend maps position blocks to Cursor state; Call finds the cursor and hands the
 * request to a one-call Operation, which runs SharedFile's prepared statements and moves the
 * cursor's key-path anchor and current record. One SharedFile is the process's single open of a
 * file, shared by its blocks; a sidecar ".lck" file carries a flock for the open mode and byte
 * locks for record locks. Writes inside a unit join it file by file with an immediate transaction,
 * and EndWork commits or rolls them all back.
 */
#include "recordengine/FileBackend.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <type_traits>
#include <set>
#include <vector>

#include "platform/DatabaseComponent.h"
#include "recordengine/FileLayout.h"

namespace ctb {
namespace {

// Each connection waits up to five seconds on a locked database before SQLite reports busy.
constexpr int kBusyTimeoutMs = 5000;
constexpr int16_t kAccessDenied = 46;
constexpr int16_t kKeyBufferTooShort = 21;
constexpr int16_t kDiskFull = 18;

// Kinds of key-ordered queries; each key has one prepared statement per kind.
enum QueryKind { kqEqual, kqGreater, kqGreaterOrEqual, kqLessThan, kqLessOrEqual, kqFirst, kqLast,
                 // kqCount is the number of kinds: it sizes each key's statement array and has no
                 // SQL text.
                 kqNext, kqPrevious, kqNextSame, kqPreviousSame, kqCount };

// Which keys of a file an operation concerns, by key number.
using KeySet = std::vector<bool>;

// Key columns are numbered from 0, as "key0", "key1" and so on.
std::string KeyColumn(int keyNo) { return "key" + std::to_string(keyNo); }

// Every query answers at most one row, ordered by key and then position, so equal keys come back
// in position order; downward kinds order both columns DESC. kqNext compares the pair (key, pos)
// to step past the current record even among equal keys.
std::string QuerySql(QueryKind kind, int keyNo) {
  const std::string k = KeyColumn(keyNo);
  const std::string select = "SELECT pos, image, version, " + k + " FROM records WHERE ";
  const std::string up = " ORDER BY " + k + ", pos LIMIT 1";
  const std::string down = " ORDER BY " + k + " DESC, pos DESC LIMIT 1";
  switch (kind) {
    case kqEqual: return select + k + " = ?1" + up;
    case kqGreater: return select + k + " > ?1" + up;
    case kqGreaterOrEqual: return select + k + " >= ?1" + up;
    case kqLessThan: return select + k + " < ?1" + down;
    case kqLessOrEqual: return select + k + " <= ?1" + down;
    // Records stored with a NULL key column are not on that key's path.
    case kqFirst: return select + k + " IS NOT NULL" + up;
    case kqLast: return select + k + " IS NOT NULL" + down;
    case kqNext: return select + "(" + k + ", pos) > (?1, ?2)" + up;
    case kqPrevious: return select + "(" + k + ", pos) < (?1, ?2)" + down;
    case kqNextSame: return select + k + " = ?1 AND pos > ?2" + up;
    case kqPreviousSame: return select + k + " = ?1 AND pos < ?2" + down;
    case kqCount: break;
  }
  return {};
}

// Masking with 0xff reduces extended result codes to their primary code, so any busy variant maps
// to file in use.
int16_t StatusOfSqlite(int rc) {
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return btr::kFileInUse;
    case SQLITE_FULL: return kDiskFull;
    // Breaking the unique index of a key without duplicates reports a duplicate key.
    case SQLITE_CONSTRAINT: return btr::kDuplicateKey;
    case SQLITE_NOTADB: return btr::kNotARecordManagerFile;
    case SQLITE_READONLY: return kAccessDenied;
    default: return btr::kIoError;
  }
}

// Reads the first four bytes little-endian. Callers ensure the buffer holds at least
// kRecordPosLength bytes.
uint32_t DecodePosition(std::string_view bytes) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[i]);
  return v;
}

// Writes only the low 32 bits, little-endian, and leaves any further bytes zero. For example, 258
// becomes 02 01 00 00.
std::string EncodePosition(int64_t pos) {
  std::string out(kRecordPosLength, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((static_cast<uint64_t>(pos) >> (8 * i)) & 0xff);
  return out;
}

// Record locks: one byte of the sidecar file per record position, locked through an open file
// description, so the lock belongs to this process's open of the file and vanishes with it.
bool TryLockByte(int fd, int64_t pos) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = pos;
  fl.l_len = 1;
  // Does not wait: failure means another open file description already holds the byte.
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

void UnlockByte(int fd, int64_t pos) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = pos;
  fl.l_len = 1;
  fcntl(fd, F_OFD_SETLK, &fl);
}

// F_OFD_GETLK reports only locks held through other open file descriptions, since this
// description's own locks do not conflict with it. A failing query counts as unlocked.
bool ByteLockedElsewhere(int fd, int64_t pos) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = pos;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// The sidecar beside the database carries the open-mode flock and the record byte locks.
std::string SidecarPath(const std::string& hostPath) { return hostPath + ".lck"; }

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

struct Row {
  int64_t pos = 0;
  std::string image;
  int64_t version = 0;
  bool hasKeyImage = false;  // the query returned the key column of the key path
  // Tells a NULL key column apart from an empty blob.
  bool keyIsNull = false;
  std::string keyImage;
};

// A key with no image is bound as SQL NULL. SQLite lets a unique index hold several NULLs, so such
// records never collide on that key.
void BindKey(sqlite3_stmt* s, int index, const std::optional<std::string>& image) {
  if (image) {
    sqlite3_bind_blob(s, index, image->data(), static_cast<int>(image->size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(s, index);
  }
}

// Steps a query answering at most one record and resets it at once: no statement stays open
// across calls, so no read transaction hides what other processes write.
int FetchRow(sqlite3_stmt* s, Row& row) {
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    row.pos = sqlite3_column_int64(s, 0);
    const void* blob = sqlite3_column_blob(s, 1);
    row.image.assign(static_cast<const char*>(blob), static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
    row.version = sqlite3_column_int64(s, 2);
    // Only key-ordered queries select a fourth column; direct reads do not.
    row.hasKeyImage = sqlite3_column_count(s) > 3;
    if (row.hasKeyImage) {
      row.keyIsNull = sqlite3_column_type(s, 3) == SQLITE_NULL;
      const void* key = sqlite3_column_blob(s, 3);
      row.keyImage.assign(static_cast<const char*>(key), static_cast<std::size_t>(sqlite3_column_bytes(s, 3)));
    }
  }
  sqlite3_reset(s);  // every parameter is bound again before the next step
  return rc;
}

// Bindings are cleared as well as reset, so no copied image or key stays bound after a write.
int ExecStep(sqlite3_stmt* s) {
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return rc;
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

}  // namespace

// One record-manager file opened by this process: its database connection, layout, prepared
// statements and the locks this process holds on it. Position blocks of the file share it.
class SharedFile {
 public:
  // All statements are finalized before the connection closes, since SQLite does not close a
  // connection while statements remain.
  ~SharedFile() {
    for (auto& perKey : queries_)
      for (auto* s : perKey) sqlite3_finalize(s);
    for (auto& [keys, s] : updates_) sqlite3_finalize(s);
    for (auto* s : {insert_, delete_, direct_, begin_, commit_}) sqlite3_finalize(s);
    if (db) sqlite3_close(db);
    if (lockFd >= 0) ::close(lockFd);  // releases the open-mode lock and every record lock
  }

  // The unit-of-work statements, prepared once: every unit begins and commits on each file.
  int BeginImmediate() { return StepOnce(begin_, "BEGIN IMMEDIATE"); }
  int Commit() { return StepOnce(commit_, "COMMIT"); }

  // Each key's statement array grows on demand to the key count; callers pass only valid key
  // numbers.
  sqlite3_stmt* Query(QueryKind kind, int keyNo) {
    if (queries_.size() < spec.keys.size()) queries_.resize(spec.keys.size(), {});
    sqlite3_stmt*& s = queries_[keyNo][kind];
    // Prepared on first use. A failed prepare leaves null, and the next call tries again.
    if (!s) s = Prepare(QuerySql(kind, keyNo));
    return s;
  }
  sqlite3_stmt* Insert() {
    if (!insert_) {
      // A new record starts at version 0. Key k binds to parameter k+2, the same numbering
      // BindAllKeys uses.
      std::string cols = "image, version", vals = "?1, 0";
      for (std::size_t k = 0; k < spec.keys.size(); ++k) {
        cols += ", " + KeyColumn(static_cast<int>(k));
        vals += ", ?" + std::to_string(k + 2);
      }
      insert_ = Prepare("INSERT INTO records(" + cols + ") VALUES (" + vals + ")");
    }
    return insert_;
  }
  // ?1 image, then the key columns of `changedKeys` in key order, then position and version
  // read. Key columns left out keep their index entries untouched, so an update that moves no
  // key rewrites no index page.
  sqlite3_stmt* Update(const KeySet& changedKeys) {
    // One statement is cached per set of changed keys. With three keys and only key 1 changed, it
    // reads "UPDATE records SET image = ?1, version = version + 1, key1 = ?2 WHERE pos = ?3 AND
    // version = ?4".
    sqlite3_stmt*& s = updates_[changedKeys];
    if (!s) {
      std::string sql = "UPDATE records SET image = ?1, version = version + 1";
      int param = 2;
      for (std::size_t k = 0; k < spec.keys.size(); ++k)
        if (changedKeys[k]) sql += ", " + KeyColumn(static_cast<int>(k)) + " = ?" + std::to_string(param++);
      sql += " WHERE pos = ?" + std::to_string(param) + " AND version = ?" + std::to_string(param + 1);
      s = Prepare(sql);
    }
    return s;
  }
  sqlite3_stmt* Delete() {
    // The version check makes the delete touch no row if another writer changed the record after
    // this block read it.
    if (!delete_) delete_ = Prepare("DELETE FROM records WHERE pos = ?1 AND version = ?2");
    return delete_;
  }
  sqlite3_stmt* Direct() {
    if (!direct_) direct_ = Prepare("SELECT pos, image, version FROM records WHERE pos = ?1");
    return direct_;
  }
  std::string Error() const { return db ? sqlite3_errmsg(db) : "no database"; }

  std::string hostPath;
  FileId id;
  sqlite3* db = nullptr;
  FileLayout spec;
  Row scratch;  // buffers of the last record read, kept to spare allocations
  int lockFd = -1;
  // A file opened exclusively is never shared with another open in this process, and no exclusive
  // open joins a shared one.
  bool exclusive = false;
  // Counts the position blocks on this file; at zero, Close parks it.
  int openBlocks = 0;
  // Byte locks taken through one descriptor never conflict with each other, so this table tells
  // which block of this process holds each record.
  std::map<int64_t, uint32_t> lockOwners;  // record position -> position block holding it

 private:
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    // SQLITE_PREPARE_PERSISTENT marks statements that live as long as the file stays open.
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
      sqlite3_finalize(s);
      return nullptr;
    }
    return s;
  }
  int StepOnce(sqlite3_stmt*& s, const char* sql) {
    if (!s && sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
      sqlite3_finalize(s);
      s = nullptr;
      return sqlite3_errcode(db);
    }
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    // SQLITE_DONE is reported as SQLITE_OK so callers test a single value.
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  // Indexed by key number, then by query kind.
  std::vector<std::array<sqlite3_stmt*, kqCount>> queries_;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  std::map<KeySet, sqlite3_stmt*> updates_;  // by the keys an update moves
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* direct_ = nullptr;
};

// Where a position block stands on its key path.
enum class Anchor { kNone, kAt, kBeforeFirst, kAfterLast };

// The state behind one position block: its file, its logical currency (key path and place on
// it) and its physical currency (the record that update, delete and get position act on).
struct Cursor {
  // The block's number; it also names the owner of a record lock in lockOwners.
  uint32_t id = 0;
  std::shared_ptr<SharedFile> file;
  bool readOnly = false;
  // -1 means no key path.
  int keyNum = -1;
  Anchor anchor = Anchor::kNone;
  // The comparable key image and position at which the block stands on its key path; next and
  // previous seek from them.
  std::string anchorKey;
  int64_t anchorPos = 0;
  bool hasCurrent = false;
  int64_t current = 0;
  int64_t currentVersion = 0;  // version of the current record when this block read it
  std::string currentImage;    // the current record as this block read or wrote it
  // Positions of the records this block has locked.
  std::set<int64_t> locks;
};

namespace {

// Carries out one operation on a position block.
class Operation {
 public:
  // Holds references to the caller's buffers and the cursor for the length of one call.
  Operation(Cursor& c, const BtrRequest& r, std::string& posBlk, std::string& dataBuf, int32_t& dataLen,
            std::string& keyBuf, int16_t keyLen, int16_t keyNum, std::string& error)
      : c_(c), f_(*c.file), r_(r), posBlk_(posBlk), data_(dataBuf), dataLen_(dataLen), key_(keyBuf),
        keyLen_(keyLen), keyNum_(keyNum), error_(error) {}

  int16_t Run() {
    switch (r_.operation) {
      case btrop::kInsert: return Insert();
      case btrop::kUpdate: return Update();
      case btrop::kDelete: return Delete();
      case btrop::kGetEqual: return GetByKey(kqEqual);
      case btrop::kGetGreater: return GetByKey(kqGreater);
      case btrop::kGetGreaterOrEqual: return GetByKey(kqGreaterOrEqual);
      case btrop::kGetLessThan: return GetByKey(kqLessThan);
      case btrop::kGetLessOrEqual: return GetByKey(kqLessOrEqual);
      case btrop::kGetFirst: return GetByKey(kqFirst);
      case btrop::kGetLast: return GetByKey(kqLast);
      case btrop::kGetNext: return Step(true);
      case btrop::kGetPrevious: return Step(false);
      case btrop::kGetPosition: return GetPosition();
      case btrop::kGetDirect: return GetDirect();
      case btrop::kUnlock: return Unlock();
      default:
        error_ = "operation " + std::to_string(r_.operation) + " is not served by the file back end";
        return btr::kInvalidOperation;
    }
  }

 private:
  bool ValidKey(int k) const { return k >= 0 && k < static_cast<int>(f_.spec.keys.size()); }
  // Writes and direct reads name a key path; a file without keys has none to name.
  bool AcceptableKeyPath(int k) const { return ValidKey(k) || f_.spec.keys.empty(); }
  // Clamps the stated length to the buffer. With dataLen 100 and a 40-byte buffer it gives 40; a
  // negative length gives 0.
  std::size_t DataLength() const {
    return static_cast<std::size_t>(std::clamp<int64_t>(dataLen_, 0, static_cast<int64_t>(data_.size())));
  }
  int16_t SqlFailure(int rc) {
    error_ = f_.Error();
    return StatusOfSqlite(rc);
  }
  // The record position fills the last kRecordPosLength bytes of the position block.
  void SetBlockPosition(int64_t pos) {
    const std::string p = EncodePosition(pos);
    posBlk_.replace(kPosBlkLength - kRecordPosLength, kRecordPosLength, p);
  }
  // Looks in this process's owner table first, then at byte locks held by other opens of the file.
  bool LockedByAnother(int64_t pos) const {
    auto it = f_.lockOwners.find(pos);
    if (it != f_.lockOwners.end()) return it->second != c_.id;
    return ByteLockedElsewhere(f_.lockFd, pos);
  }
  // Asking again for a lock this block already holds succeeds. Locks accumulate until Unlock, a
  // delete of the record, or Close releases them.
  int16_t LockRecord(int64_t pos) {
    auto it = f_.lockOwners.find(pos);
    if (it != f_.lockOwners.end()) return it->second == c_.id ? 0 : btr::kRecordInUse;
    if (!TryLockByte(f_.lockFd, pos)) return btr::kRecordInUse;
    f_.lockOwners[pos] = c_.id;
    c_.locks.insert(pos);
    return 0;
  }
  // Positions this block does not hold are ignored, so another block's lock is never dropped.
  void ReleaseLock(int64_t pos) {
    if (c_.locks.erase(pos) == 0) return;
    f_.lockOwners.erase(pos);
    UnlockByte(f_.lockFd, pos);
  }
  // The image to store: the data buffer, cut to the record length for fixed-length files.
  int16_t RecordFromBuffer(std::string& image) const {
    // A buffer shorter than the record length is refused. Fixed-length files keep only
    // recordLength bytes: record length 100 with dataLen 120 stores 100 bytes.
    const std::size_t n = DataLength();
    if (n < f_.spec.recordLength) return btr::kDataBufferTooShort;
    image.assign(data_.data(), f_.spec.IsVariableLength() ? n : f_.spec.recordLength);
    return 0;
  }
  void BindAllKeys(sqlite3_stmt* s, const std::string& image) {
    for (std::size_t k = 0; k < f_.spec.keys.size(); ++k) {
      BindKey(s, static_cast<int>(k) + 2, RecordKeyImage(f_.spec, static_cast<int>(k), image));
    }
  }
  // Without a valid key number, the key path is cleared. Otherwise the anchor uses the key column
  // the query returned or, failing that, the key computed from the image. A NULL key leaves no
  // anchor, so a later next or previous reports invalid positioning.
  void StandOn(int keyNo, const Row& row) {
    if (!ValidKey(keyNo)) {
      c_.keyNum = -1;
      c_.anchor = Anchor::kNone;
      return;
    }
    c_.keyNum = keyNo;
    c_.anchorPos = row.pos;
    if (row.hasKeyImage) {
      c_.anchor = row.keyIsNull ? Anchor::kNone : Anchor::kAt;
      c_.anchorKey.assign(row.keyImage);
      return;
    }
    const auto image = RecordKeyImage(f_.spec, keyNo, row.image);
    c_.anchor = image ? Anchor::kAt : Anchor::kNone;
    c_.anchorKey = image.value_or(std::string());
  }
  void LoseCurrency() {
    c_.anchor = Anchor::kNone;
    c_.hasCurrent = false;
  }

  // A record was found for a read: lock it when asked, make it current and return it.
  int16_t Deliver(int keyNo, const Row& row) {
    // Any lock bias locks the record. A refused lock returns before the currency moves, so the
    // block keeps its earlier place.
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
    c_.hasCurrent = true;
    c_.current = row.pos;
    c_.currentVersion = row.version;
    c_.currentImage.assign(row.image);
    // A negative dataLen means no room. When the record does not fit, it still becomes current:
    // with room 50 and an 80-byte record, 50 bytes come back with dataLen 50 and a short-buffer
    // status.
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

  // The key buffer must hold the whole key. With a key of 10 bytes and keyLen 8, the status is
  // kKeyBufferTooShort, and the key is compared through ComparableKey.
  int16_t GetByKey(QueryKind kind) {
    if (!ValidKey(keyNum_)) return btr::kInvalidKeyNumber;
    sqlite3_stmt* s = f_.Query(kind, keyNum_);
    if (!s) return SqlFailure(SQLITE_ERROR);
    std::string image;  // bound without a copy: lives until the query has run
    if (kind != kqFirst && kind != kqLast) {
      const std::size_t need = f_.spec.keys[keyNum_].Length();
      const std::size_t have = std::min<std::size_t>(std::max<int>(keyLen_, 0), key_.size());
      if (have < need) return kKeyBufferTooShort;
      image = ComparableKey(f_.spec, keyNum_, std::string_view(key_).substr(0, need));
      // SQLITE_STATIC is enough because FetchRow has reset the statement before image goes out of
      // scope.
      sqlite3_bind_blob(s, 1, image.data(), static_cast<int>(image.size()), SQLITE_STATIC);
    }
    Row& row = f_.scratch;
    const int rc = FetchRow(s, row);
    if (rc == SQLITE_ROW) return Deliver(keyNum_, row);
    if (rc != SQLITE_DONE) return SqlFailure(rc);
    // A failed equal search loses the position. A failed greater search stands after the last
    // record, so get previous returns the last one; a failed less search stands before the first,
    // so get next returns the first.
    LoseCurrency();
    switch (kind) {
      case kqEqual: return btr::kKeyNotFound;
      case kqGreater:
      case kqGreaterOrEqual:
        c_.keyNum = keyNum_;
        c_.anchor = Anchor::kAfterLast;
        return btr::kEndOfFile;
      case kqLessThan:
      case kqLessOrEqual:
        c_.keyNum = keyNum_;
        c_.anchor = Anchor::kBeforeFirst;
        return btr::kEndOfFile;
      default: return btr::kEndOfFile;
    }
  }

  // Get next / get previous along the key path of the last get.
  int16_t Step(bool forward) {
    // Steps only along the key number of the last get. From before-first or after-last, only the
    // direction back into the file finds a record; the other direction is end of file.
    if (!ValidKey(keyNum_)) return btr::kInvalidKeyNumber;
    if (c_.anchor == Anchor::kNone || c_.keyNum < 0) return btr::kInvalidPositioning;
    if (c_.keyNum != keyNum_) return btr::kDifferentKeyNumber;
    Row& row = f_.scratch;
    int rc = SQLITE_DONE;
    if (c_.anchor == Anchor::kAt) {
      // Within a group of duplicates first, then beyond it: a row-value seek would only seek
      // on the key and scan the whole group.
      if (f_.spec.keys[keyNum_].AllowsDuplicates()) {
        // Duplicate keys are indexed on (key, pos). The step first looks at later or earlier
        // positions with the same key, then at the next key value beyond it.
        rc = FetchFromAnchor(forward ? kqNextSame : kqPreviousSame, row, true);
        if (rc == SQLITE_DONE) rc = FetchFromAnchor(forward ? kqGreater : kqLessThan, row, false);
      } else {
        rc = FetchFromAnchor(forward ? kqNext : kqPrevious, row, true);
      }
    } else if ((c_.anchor == Anchor::kBeforeFirst) == forward) {
      sqlite3_stmt* s = f_.Query(forward ? kqFirst : kqLast, keyNum_);
      rc = s ? FetchRow(s, row) : SQLITE_ERROR;
    }
    if (rc == SQLITE_ROW) return Deliver(keyNum_, row);
    if (rc != SQLITE_DONE) return SqlFailure(rc);
    return btr::kEndOfFile;
  }

  // The anchor's buffers are bound without a copy; they stay unchanged while the query runs, since
  // the row is read into separate scratch space.
  int FetchFromAnchor(QueryKind kind, Row& row, bool withPosition) {
    sqlite3_stmt* s = f_.Query(kind, keyNum_);
    if (!s) return SQLITE_ERROR;
    sqlite3_bind_blob(s, 1, c_.anchorKey.data(), static_cast<int>(c_.anchorKey.size()), SQLITE_STATIC);
    if (withPosition) sqlite3_bind_int64(s, 2, c_.anchorPos);
    return FetchRow(s, row);
  }

  int16_t GetDirect() {
    // The record position is read from the start of the data buffer, and the key number chooses
    // the key path the block lands on.
    if (DataLength() < kRecordPosLength) return btr::kDataBufferTooShort;
    if (!AcceptableKeyPath(keyNum_)) return btr::kInvalidKeyNumber;
    const uint32_t pos = DecodePosition(data_);
    // AUTOINCREMENT positions start at 1, so 0 names no record.
    if (pos == 0) return btr::kInvalidRecordAddress;
    sqlite3_stmt* s = f_.Direct();
    if (!s) return SqlFailure(SQLITE_ERROR);
    sqlite3_bind_int64(s, 1, pos);
    Row row;
    const int rc = FetchRow(s, row);
    if (rc == SQLITE_DONE) return btr::kInvalidRecordAddress;
    if (rc != SQLITE_ROW) return SqlFailure(rc);
    return Deliver(keyNum_, row);
  }

  // Returns the physical position of the current record. Key-only reads and deletes leave no
  // current record, so they fail here.
  int16_t GetPosition() {
    if (!c_.hasCurrent) return btr::kInvalidPositioning;
    if (std::max<int32_t>(dataLen_, 0) < static_cast<int32_t>(kRecordPosLength)) return btr::kDataBufferTooShort;
    data_ = EncodePosition(c_.current);
    dataLen_ = kRecordPosLength;
    return 0;
  }

  // A duplicate on a unique key fails the insert with a constraint error, which StatusOfSqlite
  // reports as a duplicate key.
  int16_t Insert() {
    if (c_.readOnly) return kAccessDenied;
    if (!AcceptableKeyPath(keyNum_)) return btr::kInvalidKeyNumber;
    std::string image;
    if (const int16_t s = RecordFromBuffer(image)) return s;
    sqlite3_stmt* s = f_.Insert();
    if (!s) return SqlFailure(SQLITE_ERROR);
    sqlite3_bind_blob(s, 1, image.data(), static_cast<int>(image.size()), SQLITE_TRANSIENT);
    BindAllKeys(s, image);
    const int rc = ExecStep(s);
    if (rc != SQLITE_DONE) return SqlFailure(rc);
    Row row;
    // The row id SQLite assigned becomes the record's position. The Row's default version 0
    // matches the column default.
    row.pos = sqlite3_last_insert_rowid(f_.db);
    row.image = std::move(image);
    return BecomeCurrent(row);
  }

  // A record just written becomes the current one on the key path of the call.
  int16_t BecomeCurrent(const Row& row) {
    // Used after insert and update, so the block stands on the written record with the version now
    // stored.
    StandOn(keyNum_, row);
    c_.hasCurrent = true;
    c_.current = row.pos;
    c_.currentVersion = row.version;
    c_.currentImage.assign(row.image);
    if (ValidKey(keyNum_)) key_ = KeyValueOfRecord(f_.spec, keyNum_, row.image);
    SetBlockPosition(row.pos);
    return 0;
  }

  int16_t Update() {
    if (c_.readOnly) return kAccessDenied;
    if (!c_.hasCurrent) return btr::kInvalidPositioning;
    if (!AcceptableKeyPath(keyNum_)) return btr::kInvalidKeyNumber;
    std::string image;
    if (const int16_t s = RecordFromBuffer(image)) return s;
    // Checked before anything is written; a record another block or process has locked is refused
    // with record in use.
    if (LockedByAnother(c_.current)) return btr::kRecordInUse;
    // The version check below makes the image this block read the stored one, and so its keys
    // the stored key columns.
    const std::size_t n = f_.spec.keys.size();
    KeySet changed(n);
    std::vector<std::optional<std::string>> keys(n);
    for (std::size_t k = 0; k < n; ++k) {
      keys[k] = RecordKeyImage(f_.spec, static_cast<int>(k), image);
      changed[k] = keys[k] != RecordKeyImage(f_.spec, static_cast<int>(k), c_.currentImage);
    }
    sqlite3_stmt* s = f_.Update(changed);
    if (!s) return SqlFailure(SQLITE_ERROR);
    sqlite3_bind_blob(s, 1, image.data(), static_cast<int>(image.size()), SQLITE_TRANSIENT);
    int param = 2;
    for (std::size_t k = 0; k < n; ++k)
      if (changed[k]) BindKey(s, param++, keys[k]);
    sqlite3_bind_int64(s, param, c_.current);
    sqlite3_bind_int64(s, param + 1, c_.currentVersion);
    const int rc = ExecStep(s);
    if (rc != SQLITE_DONE) return SqlFailure(rc);
    // No changed row means the version no longer matches, or the record is gone. The block's
    // currency stays as it was.
    if (sqlite3_changes(f_.db) == 0) {
      error_ = "the record was changed or deleted by another user since it was read";
      return btr::kConflict;
    }
    Row row;
    row.pos = c_.current;
    row.image = std::move(image);
    // The stored version grew by one, so this block can update the same record again without a
    // conflict.
    row.version = c_.currentVersion + 1;
    return BecomeCurrent(row);
  }

  int16_t Delete() {
    if (c_.readOnly) return kAccessDenied;
    if (!c_.hasCurrent) return btr::kInvalidPositioning;
    if (LockedByAnother(c_.current)) return btr::kRecordInUse;
    sqlite3_stmt* s = f_.Delete();
    if (!s) return SqlFailure(SQLITE_ERROR);
    sqlite3_bind_int64(s, 1, c_.current);
    sqlite3_bind_int64(s, 2, c_.currentVersion);
    const int rc = ExecStep(s);
    if (rc != SQLITE_DONE) return SqlFailure(rc);
    if (sqlite3_changes(f_.db) == 0) {
      error_ = "the record was changed or deleted by another user since it was read";
      return btr::kConflict;
    }
    // Deleting the record also drops this block's lock on it.
    ReleaseLock(c_.current);
    c_.hasCurrent = false;  // the key path still stands where the record was
    return 0;
  }

  int16_t Unlock() {
    // Key number -2 releases every lock this block holds. The set is copied because ReleaseLock
    // erases from c_.locks while the loop runs.
    if (keyNum_ == -2) {
      const std::set<int64_t> held = c_.locks;
      for (int64_t pos : held) ReleaseLock(pos);
      return 0;
    }
    // Key number -1 releases the single lock whose position is in the data buffer. The position
    // must be one this block holds.
    if (keyNum_ == -1) {
      if (DataLength() < kRecordPosLength) return btr::kDataBufferTooShort;
      const int64_t pos = DecodePosition(data_);
      if (!c_.locks.count(pos)) return btr::kLockError;
      ReleaseLock(pos);
      return 0;
    }
    return 0;  // single-record locks are never held: every lock here is a multiple-record lock
  }

  Cursor& c_;
  SharedFile& f_;
  const BtrRequest& r_;
  std::string& posBlk_;
  std::string& data_;
  int32_t& dataLen_;
  std::string& key_;
  int16_t keyLen_;
  int16_t keyNum_;
  std::string& error_;
};

// Writes a new, empty record-manager file at `path` (which must not exist yet).
int16_t BuildDatabase(const std::string& path, const FileLayout& spec, std::string_view buffer, std::string& error) {
  // WAL journal mode set here is stored in the database, so every later open finds it.
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  auto fail = [&](int16_t status) {
    error = db ? sqlite3_errmsg(db) : "cannot create the database";
    sqlite3_close(db);
    return status;
  };
  if (rc != SQLITE_OK) return fail(btr::kCreateIoError);
  if (Exec(db, "PRAGMA journal_mode=WAL") != SQLITE_OK) return fail(btr::kCreateIoError);

  // The schema is built inside one transaction. AUTOINCREMENT keeps positions of deleted records
  // from being handed out again. Keys that allow duplicates are indexed on (key, pos) to order
  // equal keys by position; the others get a unique index.
  std::string ddl =
      "BEGIN;"
      "CREATE TABLE meta(name TEXT PRIMARY KEY, value);"
      "CREATE TABLE key_segments(key_no INTEGER, segment_no INTEGER, position INTEGER, length INTEGER,"
      " flags INTEGER, type INTEGER, null_value INTEGER, PRIMARY KEY(key_no, segment_no));"
      "CREATE TABLE records(pos INTEGER PRIMARY KEY AUTOINCREMENT, image BLOB NOT NULL,"
      " version INTEGER NOT NULL DEFAULT 0";
  for (std::size_t k = 0; k < spec.keys.size(); ++k) ddl += ", " + KeyColumn(static_cast<int>(k)) + " BLOB";
  ddl += ");";
  for (std::size_t k = 0; k < spec.keys.size(); ++k) {
    const std::string col = KeyColumn(static_cast<int>(k));
    ddl += spec.keys[k].AllowsDuplicates()
               ? "CREATE INDEX records_" + col + " ON records(" + col + ", pos);"
               : "CREATE UNIQUE INDEX records_" + col + " ON records(" + col + ");";
  }
  if (Exec(db, ddl.c_str()) != SQLITE_OK) return fail(btr::kCreateIoError);

  sqlite3_stmt* meta = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO meta(name, value) VALUES (?1, ?2)", -1, &meta, nullptr);
  // Binds by the value's type: a string_view as a blob, a C string as text, and any other value as
  // a 64-bit integer.
  auto put = [&](const char* name, auto value) {
    sqlite3_bind_text(meta, 1, name, -1, SQLITE_STATIC);
    if constexpr (std::is_same_v<decltype(value), std::string_view>) {
      sqlite3_bind_blob(meta, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    } else if constexpr (std::is_same_v<decltype(value), const char*>) {
      sqlite3_bind_text(meta, 2, value, -1, SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_int64(meta, 2, static_cast<int64_t>(value));
    }
    return ExecStep(meta) == SQLITE_DONE;
  };
  // The creation buffer is kept as a blob so OpenNew can parse the layout again. The first failing
  // put stops the chain.
  bool ok = meta && put("format", "ctb2imp record-manager file 1") && put("creation_buffer", buffer) &&
            put("record_length", spec.recordLength) && put("page_size", spec.pageSize) &&
            put("file_flags", spec.fileFlags) && put("variable_length", spec.IsVariableLength() ? 1 : 0) &&
            put("compressed", spec.IsCompressed() ? 1 : 0) && put("key_count", spec.keys.size()) &&
            put("collating_sequence", spec.collatingName.c_str());
  sqlite3_finalize(meta);

  sqlite3_stmt* seg = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO key_segments VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)", -1, &seg, nullptr);
  for (std::size_t k = 0; ok && seg && k < spec.keys.size(); ++k) {
    for (std::size_t i = 0; ok && i < spec.keys[k].segments.size(); ++i) {
      const SegmentSpec& s = spec.keys[k].segments[i];
      // One row per key segment: key number, segment number, then the segment's fields.
      const int64_t values[] = {static_cast<int64_t>(k), static_cast<int64_t>(i), s.position, s.length,
                                s.flags, s.type, s.nullValue};
      for (int v = 0; v < 7; ++v) sqlite3_bind_int64(seg, v + 1, values[v]);
      ok = ExecStep(seg) == SQLITE_DONE;
    }
  }
  ok = ok && seg;
  sqlite3_finalize(seg);
  // On any failure, closing the connection discards the uncommitted transaction, and Create
  // unlinks the temporary file.
  if (!ok || Exec(db, "COMMIT") != SQLITE_OK) return fail(btr::kCreateIoError);
  sqlite3_close(db);
  return 0;
}

// Together with the process id, the counter gives each temporary file a name no other thread or
// process uses.
std::atomic<uint64_t> g_tempCounter{0};

}  // namespace

// Splits the code sent into whole hundreds, the lock bias, and a remainder, which marks a key-only
// read when at or above kKeyOnlyBias. For example, codeSent 205 gives lockBias 200.
BtrRequest BtrRequest::For(int operation, int codeSent) {
  BtrRequest r;
  r.operation = operation;
  r.lockBias = codeSent >= 100 ? (codeSent / 100) * 100 : 0;
  r.keyOnly = (codeSent % 100) >= btrop::kKeyOnlyBias;
  return r;
}

FileBackend::FileBackend() : blocks_({'C', 'T', 'B', 'F'}) {}

FileBackend::~FileBackend() { CloseAll(); }

// An open unit is rolled back first, so Close no longer counts its files as held by a unit and can
// park them.
void FileBackend::CloseAll() {
  if (inWork_) EndWork(false);
  while (!cursors_.empty()) Close(cursors_.begin()->first);
  idle_.clear();
  files_.clear();
}

int16_t FileBackend::Create(const std::string& hostPath, std::string_view creationBuffer, bool onlyIfMissing) {
  lastError_.clear();
  try {
    // Only a quick early check; the link below catches a creator that wins the race meanwhile.
    if (onlyIfMissing && Exists(hostPath)) return btr::kFileAlreadyExists;
    FileLayout spec;
    if (const int16_t s = ParseCreationBuffer(creationBuffer, spec, lastError_)) return s;
    const std::filesystem::path target(hostPath);
    if (target.has_parent_path() && !std::filesystem::is_directory(target.parent_path())) {
      lastError_ = "folder " + target.parent_path().string() + " does not exist";
      return btr::kCreateIoError;
    }
    // Build the file under a private name and move it into place in one step, so another
    // process never sees half a file and two creators never overwrite each other's records.
    const std::string temp =
        hostPath + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++);
    ::unlink(temp.c_str());
    // The temporary file is removed whether the build fails or the file is placed, so no ".new-"
    // file stays behind.
    if (const int16_t s = BuildDatabase(temp, spec, creationBuffer, lastError_)) {
      ::unlink(temp.c_str());
      return s;
    }
    // link fails with EEXIST instead of overwriting when the name has appeared meanwhile. That
    // means already exists when only a missing file was wanted, and file in use otherwise.
    if (onlyIfMissing || !Exists(hostPath)) {
      const int rc = ::link(temp.c_str(), hostPath.c_str());
      const int err = errno;
      ::unlink(temp.c_str());
      if (rc == 0) return 0;
      if (err == EEXIST) return onlyIfMissing ? btr::kFileAlreadyExists : btr::kFileInUse;
      lastError_ = std::string("cannot place the new file: ") + std::strerror(err);
      return btr::kCreateIoError;
    }
    // Replacing an existing file: only when nobody has it open.
    const int fd = ::open(SidecarPath(hostPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // flock locks belong to an open file description, so this exclusive lock fails while any open,
    // in this process or another, holds the open-mode lock.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (fd >= 0) ::close(fd);
      ::unlink(temp.c_str());
      lastError_ = "the file is open";
      return btr::kFileInUse;
    }
    ::unlink((hostPath + "-wal").c_str());
    ::unlink((hostPath + "-shm").c_str());
    // The old database's WAL and shared-memory files are removed before the rename, so the new
    // database does not pick up the old log.
    const int rc = ::rename(temp.c_str(), hostPath.c_str());
    const int err = errno;
    ::close(fd);
    if (rc != 0) {
      ::unlink(temp.c_str());
      lastError_ = std::string("cannot replace the file: ") + std::strerror(err);
      return btr::kCreateIoError;
    }
    return 0;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return btr::kCreateIoError;
  }
}

// Files are identified by device and inode, so two paths to one file share a single open. The
// order is: an open already in use, then an idle one, then a new one.
std::shared_ptr<SharedFile> FileBackend::AcquireFile(const std::string& hostPath, int16_t mode, int16_t& status) {
  const bool wantExclusive = mode == kOpenExclusive;
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0) {
    status = btr::kFileNotFound;
    return nullptr;
  }
  const FileId id{st.st_dev, st.st_ino};
  if (auto it = files_.find(id); it != files_.end()) {
    if (auto shared = it->second.lock()) {
      if (shared->exclusive || wantExclusive) {
        status = wantExclusive ? btr::kIncompatibleMode : btr::kFileInUse;
        return nullptr;
      }
      return shared;
    }
  }
  std::shared_ptr<SharedFile> file = TakeIdle(hostPath, id);
  // A parked file released its open-mode lock, so it must take it again. If it cannot, it goes
  // back to the idle list.
  if (file && !LockOpenMode(*file, wantExclusive, status)) {
    Park(std::move(file));
    return nullptr;
  }
  if (!file && !(file = OpenNew(hostPath, id, wantExclusive, status))) return nullptr;
  file->exclusive = wantExclusive;
  files_[id] = file;
  status = 0;
  return file;
}

bool FileBackend::LockOpenMode(SharedFile& file, bool wantExclusive, int16_t& status) {
  // Shared for normal opens and exclusive for exclusive ones, without waiting.
  if (::flock(file.lockFd, (wantExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
  status = wantExclusive ? btr::kIncompatibleMode : btr::kFileInUse;
  lastError_ = "the file is open exclusively by another user";
  return false;
}

std::shared_ptr<SharedFile> FileBackend::OpenNew(const std::string& hostPath, FileId id, bool wantExclusive,
                                                 int16_t& status) {
  auto file = std::make_shared<SharedFile>();
  file->hostPath = hostPath;
  file->id = id;
  file->lockFd = ::open(SidecarPath(hostPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // On any failure below, the half-built SharedFile is destroyed, which closes its connection and
  // sidecar and releases the lock.
  if (file->lockFd < 0) {
    lastError_ = "cannot open " + SidecarPath(hostPath) + ": " + std::strerror(errno);
    status = btr::kIoError;
    return nullptr;
  }
  if (!LockOpenMode(*file, wantExclusive, status)) return nullptr;
  // NOMUTEX leaves out SQLite's per-connection mutex.
  int rc = sqlite3_open_v2(hostPath.c_str(), &file->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(file->db, kBusyTimeoutMs);
    // A small page cache per open file keeps memory flat however many files a run opens.
    rc = Exec(file->db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-256");
  }
  std::string buffer;
  if (rc == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    // The layout is read back from the creation buffer stored at creation and parsed the same way.
    rc = sqlite3_prepare_v2(file->db, "SELECT value FROM meta WHERE name = 'creation_buffer'", -1, &s, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
      buffer.assign(static_cast<const char*>(sqlite3_column_blob(s, 0)),
                    static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
      rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
  }
  if (rc != SQLITE_OK) {
    lastError_ = file->Error();
    // Busy means another process holds the database. Any other failure, such as a missing meta
    // table, means the file is not a record-manager file.
    status = (rc & 0xff) == SQLITE_BUSY ? btr::kFileInUse : btr::kNotARecordManagerFile;
    return nullptr;
  }
  std::string reason;
  if (ParseCreationBuffer(buffer, file->spec, reason) != 0) {
    lastError_ = "file layout unreadable: " + reason;
    status = btr::kNotARecordManagerFile;
    return nullptr;
  }
  return file;
}

int16_t FileBackend::Open(const std::string& hostPath, int16_t mode, std::string& posBlk) {
  lastError_.clear();
  try {
    // Modes outside kOpenExclusive to kOpenNormal are refused. Mode -2 opens read-only.
    if (mode < kOpenExclusive || mode > kOpenNormal) return btr::kInvalidOperation;
    int16_t status = 0;
    auto file = AcquireFile(hostPath, mode, status);
    if (!file) return status;
    auto cursor = std::make_unique<Cursor>();
    posBlk = blocks_.NewBlock(cursor->id);
    cursor->file = file;
    cursor->readOnly = mode == -2;
    ++file->openBlocks;
    cursors_[cursor->id] = std::move(cursor);
    return 0;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return btr::kIoError;
  }
}

// An unknown or foreign position block gives null, which Call reports as file not open.
Cursor* FileBackend::FindCursor(const std::string& posBlk) {
  const auto id = blocks_.CursorOf(posBlk);
  auto it = id ? cursors_.find(*id) : cursors_.end();
  return it == cursors_.end() ? nullptr : it->second.get();
}

int16_t FileBackend::Close(uint32_t cursorId) {
  auto it = cursors_.find(cursorId);
  if (it == cursors_.end()) return btr::kFileNotOpen;
  Cursor& c = *it->second;
  // The block's record locks are released directly, both in the owner table and on the sidecar
  // bytes.
  for (int64_t pos : c.locks) {
    c.file->lockOwners.erase(pos);
    UnlockByte(c.file->lockFd, pos);
  }
  std::shared_ptr<SharedFile> file = c.file;
  --file->openBlocks;
  cursors_.erase(it);
  // The file closes with its last position block; one no unit holds is kept idle for reuse.
  const bool inUnit = std::find(workFiles_.begin(), workFiles_.end(), file) != workFiles_.end();
  // A file a unit still holds stays registered until EndWork. Otherwise, with no blocks left, its
  // open-mode lock is released so other processes can open it, and its connection is parked for
  // reuse.
  if (file->openBlocks == 0 && !inUnit) {
    files_.erase(file->id);
    ::flock(file->lockFd, LOCK_UN);
    Park(std::move(file));
  }
  return 0;
}

// Newest first. Past kIdleFiles entries the oldest is dropped, which closes it.
void FileBackend::Park(std::shared_ptr<SharedFile> file) {
  idle_.push_front(std::move(file));
  if (idle_.size() > kIdleFiles) idle_.pop_back();
}

// An idle file with the same path but a different inode is stale and is dropped on the way.
std::shared_ptr<SharedFile> FileBackend::TakeIdle(const std::string& hostPath, FileId id) {
  for (auto it = idle_.begin(); it != idle_.end();) {
    if ((*it)->id == id) {
      std::shared_ptr<SharedFile> file = std::move(*it);
      idle_.erase(it);
      return file;
    }
    // The name now holds another file: the idle one is gone for good.
    it = (*it)->hostPath == hostPath ? idle_.erase(it) : std::next(it);
  }
  return nullptr;
}

int16_t FileBackend::Call(const BtrRequest& request, std::string& posBlk, std::string& dataBuf, int32_t& dataLen,
                          std::string& keyBuf, int16_t keyLen, int16_t keyNum) {
  lastError_.clear();
  try {
    Cursor* cursor = FindCursor(posBlk);
    if (!cursor) return btr::kFileNotOpen;
    // Close goes straight to Close and bypasses Operation.
    if (request.operation == btrop::kClose) return Close(cursor->id);
    const int op = request.operation;
    // A write in a unit first joins its file to the unit, so the write lands in the unit's
    // transaction.
    if (inWork_ && (op == btrop::kInsert || op == btrop::kUpdate || op == btrop::kDelete)) {
      if (const int16_t status = JoinWork(cursor->file)) return status;
    }
    return Operation(*cursor, request, posBlk, dataBuf, dataLen, keyBuf, keyLen, keyNum, lastError_).Run();
  } catch (const std::bad_alloc&) {
    lastError_ = "out of memory";
    return btr::kIoError;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return btr::kIoError;
  }
}

// Units do not nest. Files join lazily at their first write.
int16_t FileBackend::BeginWork() {
  if (inWork_) return btr::kInvalidOperation;
  inWork_ = true;
  workFiles_.clear();
  return 0;
}

int16_t FileBackend::JoinWork(const std::shared_ptr<SharedFile>& file) {
  for (const auto& f : workFiles_)
    if (f == file) return 0;
  // Under the unit lock only writers outside units (other programs, the start and end of a
  // run) can hold the file: they are waited for longer than one busy timeout.
  constexpr int kJoinAttempts = 12;
  int rc = SQLITE_BUSY;
  // Each BEGIN IMMEDIATE takes the write lock at once and waits up to the five-second busy
  // timeout, so twelve tries wait about a minute in all.
  for (int attempt = 0; attempt < kJoinAttempts && (rc & 0xff) == SQLITE_BUSY; ++attempt)
    rc = file->BeginImmediate();
  if (rc != SQLITE_OK) {
    lastError_ = file->Error();
    return (rc & 0xff) == SQLITE_BUSY ? btr::kFileInUse : btr::kIoError;
  }
  workFiles_.push_back(file);  // keeps the file open until the unit ends
  return 0;
}

// Commits run in reverse order of joining. After the first failed commit, the remaining files are
// rolled back, and files committed before the failure stay committed. Files with no open
// transaction skip the rollback.
int16_t FileBackend::EndWork(bool commit) {
  if (!inWork_) return btr::kInvalidOperation;
  int16_t status = 0;
  for (auto it = workFiles_.rbegin(); it != workFiles_.rend(); ++it) {
    SharedFile& f = **it;
    if (commit && status == 0) {
      const int rc = f.Commit();
      if (rc == SQLITE_OK) continue;
      lastError_ = f.Error();
      status = (rc & 0xff) == SQLITE_BUSY ? btr::kFileInUse : btr::kIoError;
    }
    if (!sqlite3_get_autocommit(f.db)) Exec(f.db, "ROLLBACK");
  }
  workFiles_.clear();
  inWork_ = false;
  return status;
}

// Opens a separate connection, so the file need not be open here. A missing file counts as 0, and
// a failure gives -1 with the error set.
int64_t FileBackend::CountRecords(const std::string& hostPath) {
  lastError_.clear();
  if (!Exists(hostPath)) return 0;
  sqlite3* db = nullptr;
  int64_t count = -1;
  if (sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM records", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
      count = sqlite3_column_int64(s, 0);
    }
    sqlite3_finalize(s);
  }
  if (count < 0) lastError_ = db ? sqlite3_errmsg(db) : "cannot open " + hostPath;
  sqlite3_close(db);
  return count;
}

}  // namespace ctb
