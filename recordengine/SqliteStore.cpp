/*
 * Keeps record-manager files as tables in one SQLite database per folder, and serves the shared
 * engine's record reads and writes through SqliteFile, one per opened file. Opening finds the
 * folder database and the file entry, reuses an open or parked SqliteFile with the same FileId,
 * and takes a shared or exclusive flock on a ".lck" sidecar; record locks are single-byte OFD
 * locks in that same sidecar. Each read is a one-row statement reset at once, and each write is
 * checked against a stored version. A unit of work holds an immediate transaction on every folder
 * it touches until EndWork commits or rolls them back.
 */
#include "recordengine/SqliteStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/FaultPoints.h"
#include "recordengine/FileLayout.h"
#include "recordengine/FolderDatabase.h"
#include "recordengine/KeyOrderSql.h"

namespace ctb {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// Which keys of a file an operation concerns, by key number.
using KeySet = std::vector<bool>;

// Callers bind ?1 to the key image and ?2 to the anchor record position.
std::string QuerySql(const std::string& table, KeySeek kind, int keyNo) {
  return KeyOrderSql(kind, keyNo, "FROM " + table + " WHERE ", "?1", "?2");
}

int16_t StatusOfSqlite(int rc) {
  // Extended result codes keep the primary code in the low byte, so masking folds variants such as
  // SQLITE_BUSY_SNAPSHOT into SQLITE_BUSY. Every unlisted code reports as an I/O error.
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return btr::kFileInUse;
    case SQLITE_FULL: return btr::kDiskFull;
    case SQLITE_CONSTRAINT: return btr::kDuplicateKey;
    case SQLITE_NOTADB: return btr::kNotARecordManagerFile;
    case SQLITE_READONLY: return btr::kAccessDenied;
    default: return btr::kIoError;
  }
}

// Record locks: one byte of the sidecar file per record position, locked through an open file
// description, so the lock belongs to this process's open of the file and vanishes with it.
struct flock ByteAt(short type, int64_t pos) {
  // A length of 1 covers exactly the byte at pos, so each record position (row id) has its own
  // byte. Locks may lie past the end of the file, so the sidecar never has to grow.
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = pos;
  fl.l_len = 1;
  return fl;
}

bool TryLockByte(int fd, int64_t pos) {
  struct flock fl = ByteAt(F_WRLCK, pos);
  // F_OFD_SETLK never waits: a byte held through another open file description fails at once. A
  // second lock through the same description, that is the same SqliteFile, succeeds again.
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

void UnlockByte(int fd, int64_t pos) {
  struct flock fl = ByteAt(F_UNLCK, pos);
  fcntl(fd, F_OFD_SETLK, &fl);
}

bool ByteLockedElsewhere(int fd, int64_t pos) {
  struct flock fl = ByteAt(F_WRLCK, pos);
  // GETLK reports only locks held through other open file descriptions, so this file's own lock on
  // pos never blocks its own update. If the query itself fails, the byte counts as free.
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

std::string SidecarPath(const std::string& hostPath) { return hostPath + ".lck"; }

// A key that RecordKeyImage yields nothing for is stored as NULL. SQLITE_TRANSIENT copies the
// bytes because the optional is usually a temporary that dies before the statement runs.
void BindKey(sqlite3_stmt* s, int index, const std::optional<std::string>& image) {
  if (image) {
    sqlite3_bind_blob(s, index, image->data(), static_cast<int>(image->size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(s, index);
  }
}

// Steps a query answering at most one record and resets it at once: no statement stays open
// across calls, so no read transaction hides what other processes write.
int FetchRow(sqlite3_stmt* s, StoredRow& row) {
  // Columns are read as pos, image, version and an optional fourth key image. Direct selects only
  // three, so hasKeyImage tells the caller whether keyImage was filled.
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    row.pos = sqlite3_column_int64(s, 0);
    const void* blob = sqlite3_column_blob(s, 1);
    // Blob pointers are valid only until the reset below, so the bytes are copied here.
    row.image.assign(static_cast<const char*>(blob), static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
    row.version = sqlite3_column_int64(s, 2);
    row.hasKeyImage = sqlite3_column_count(s) > 3;
    if (row.hasKeyImage) {
      // NULL and empty key columns both give an empty keyImage; keyIsNull tells them apart.
      row.keyIsNull = sqlite3_column_type(s, 3) == SQLITE_NULL;
      const void* key = sqlite3_column_blob(s, 3);
      row.keyImage.assign(static_cast<const char*>(key), static_cast<std::size_t>(sqlite3_column_bytes(s, 3)));
    }
  }
  sqlite3_reset(s);  // every parameter is bound again before the next step
  return rc;
}

// Clearing bindings after each write keeps blobs bound with SQLITE_STATIC from pointing into a
// caller's string after that string is gone.
int ExecStep(sqlite3_stmt* s) {
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return rc;
}

}  // namespace

// One record-manager file opened by this process: its folder's database, its table, layout,
// prepared statements and the locks this process holds on it. Position blocks of the file
// share it.
class SqliteFile : public StoreFile, public std::enable_shared_from_this<SqliteFile> {
 public:
  // db is borrowed from folder, which this object keeps alive. The records live in the table
  // RecordsTable names for the file's entry id.
  SqliteFile(SqliteStore& store, std::shared_ptr<FolderDatabase> folderDb, int64_t tableId)
      : folder(std::move(folderDb)), db(folder->Db()), table(RecordsTable(tableId)), store_(store) {}
  // Statements are finalized in the body, before the folder member is destroyed, because they
  // belong to its connection.
  ~SqliteFile() override {
    for (auto& perKey : queries_)
      for (auto* s : perKey) sqlite3_finalize(s);
    for (auto& [keys, s] : updates_) sqlite3_finalize(s);
    for (auto* s : {insert_, delete_, direct_}) sqlite3_finalize(s);
    if (lockFd >= 0) ::close(lockFd);  // releases the open-mode lock and every record lock
    LeaveFolder();
  }

  std::string Error() const { return db ? sqlite3_errmsg(db) : "no database"; }
  // Counts the file among the open files of its folder's database (see FolderDatabase::AddUser).
  int16_t JoinFolder(std::string& error) {
    // The flag makes joining idempotent and lets LeaveFolder undo exactly one AddUser.
    if (inFolder_) return 0;
    const int16_t status = folder->AddUser(error);
    inFolder_ = status == 0;
    return status;
  }
  void LeaveFolder() {
    if (inFolder_) folder->RemoveUser();
    inFolder_ = false;
  }

  int16_t FetchByKey(KeyQuery kind, int keyNo, const std::string& key, StoredRow& row,
                     std::string& error) override {
    sqlite3_stmt* s = Query(SeekOf(kind), keyNo);
    if (!s) return Failure(SQLITE_ERROR, error);
    // First and last seek from an end of the key and take no parameter; every other kind binds the
    // key image as ?1. SQLITE_STATIC suffices because FetchRow steps and resets before key goes
    // away.
    if (kind != KeyQuery::kFirst && kind != KeyQuery::kLast)
      sqlite3_bind_blob(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    return Fetched(FetchRow(s, row), error);
  }
  int16_t FetchBeside(bool forward, int keyNo, const std::string& anchorKey, int64_t anchorPos, StoredRow& row,
                      std::string& error) override {
    int rc = SQLITE_DONE;
    // Within a group of duplicates first, then beyond it: a row-value seek would only seek on
    // the key and scan the whole group.
    if (spec.keys[keyNo].AllowsDuplicates()) {
      // Example, going forward from key K: another record of K beyond the anchor position comes
      // first. Only when none is left does kqGreater, with no position bound, look for the keys
      // above K.
      rc = FetchFromAnchor(forward ? kqNextSame : kqPreviousSame, keyNo, anchorKey, &anchorPos, row);
      if (rc == SQLITE_DONE) rc = FetchFromAnchor(forward ? kqGreater : kqLessThan, keyNo, anchorKey, nullptr, row);
    } else {
      // With unique keys a single seek from the anchor key and position suffices.
      rc = FetchFromAnchor(forward ? kqNext : kqPrevious, keyNo, anchorKey, &anchorPos, row);
    }
    return Fetched(rc, error);
  }
  int16_t FetchAt(int64_t pos, StoredRow& row, std::string& error) override {
    // The lookup is by row id alone and returns no key image.
    sqlite3_stmt* s = Direct();
    if (!s) return Failure(SQLITE_ERROR, error);
    sqlite3_bind_int64(s, 1, pos);
    return Fetched(FetchRow(s, row), error);
  }
  int16_t Insert(const std::string& image, int64_t& pos, std::string& error) override {
    sqlite3_stmt* s = InsertStatement();
    if (!s) return Failure(SQLITE_ERROR, error);
    // The image goes as ?1 and key k as ?(k+2), the column order InsertStatement lists.
    sqlite3_bind_blob(s, 1, image.data(), static_cast<int>(image.size()), SQLITE_STATIC);
    for (std::size_t k = 0; k < spec.keys.size(); ++k)
      BindKey(s, static_cast<int>(k) + 2, RecordKeyImage(spec, static_cast<int>(k), image));
    const int rc = ExecStep(s);
    if (rc != SQLITE_DONE) return Failure(rc, error);
    // The new row id becomes the record's position, used by FetchAt, the record locks, Update and
    // Delete.
    pos = sqlite3_last_insert_rowid(db);
    return 0;
  }
  // Another process's record lock is a byte of the sidecar file, which SQL cannot see: it is
  // checked just before the statement (the server store checks it inside the statement). The
  // version check makes oldImage the stored one, and so its keys the stored key columns: only
  // the key columns that change are written.
  int16_t Update(int64_t pos, int64_t version, const std::string& oldImage, const std::string& image,
                 std::string& error) override {
    if (ByteLockedElsewhere(lockFd, pos)) return btr::kRecordInUse;
    const std::size_t n = spec.keys.size();
    // Example: with three keys where only key 1 changes, the statement sets image, version and key
    // 1's column, with pos as ?3 and version as ?4.
    KeySet changed(n);
    std::vector<std::optional<std::string>> keys(n);
    for (std::size_t k = 0; k < n; ++k) {
      keys[k] = RecordKeyImage(spec, static_cast<int>(k), image);
      changed[k] = keys[k] != RecordKeyImage(spec, static_cast<int>(k), oldImage);
    }
    // Each distinct pattern of changed keys has its own cached statement.
    sqlite3_stmt* s = UpdateStatement(changed);
    if (!s) return Failure(SQLITE_ERROR, error);
    sqlite3_bind_blob(s, 1, image.data(), static_cast<int>(image.size()), SQLITE_STATIC);
    int param = 2;
    for (std::size_t k = 0; k < n; ++k)
      if (changed[k]) BindKey(s, param++, keys[k]);
    sqlite3_bind_int64(s, param, pos);
    sqlite3_bind_int64(s, param + 1, version);
    // A matching row gives 0. No row at that pos and version gives kConflict.
    return Changed(ExecStep(s), error);
  }
  int16_t Delete(int64_t pos, int64_t version, std::string& error) override {
    // The same sidecar check as Update is made, and the stored version must still match.
    if (ByteLockedElsewhere(lockFd, pos)) return btr::kRecordInUse;
    sqlite3_stmt* s = DeleteStatement();
    if (!s) return Failure(SQLITE_ERROR, error);
    sqlite3_bind_int64(s, 1, pos);
    sqlite3_bind_int64(s, 2, version);
    return Changed(ExecStep(s), error);
  }
  // Any fcntl refusal, not only a conflicting lock, reports record-in-use, and the error text
  // stays untouched.
  int16_t TryLockRow(int64_t pos, std::string&) override {
    return TryLockByte(lockFd, pos) ? int16_t{0} : btr::kRecordInUse;
  }
  void UnlockRow(int64_t pos) override { UnlockByte(lockFd, pos); }
  int16_t BeforeWrite(std::string& error) override {
    // Inside a unit of work, a write first brings this file and its folder's transaction into the
    // unit; repeated writes find both already joined.
    return store_.inWork_ ? store_.JoinWork(*this, error) : int16_t{0};
  }
  // The store decides whether the file is parked or kept for its unit.
  void LastBlockClosed(std::shared_ptr<StoreFile>) override { store_.Release(shared_from_this()); }

  std::string hostPath;
  FileId id;
  std::shared_ptr<FolderDatabase> folder;
  sqlite3* db = nullptr;
  std::string table;  // of the file's records
  int lockFd = -1;

 private:
  // The message is read from the connection, so this must run right after the failing call.
  int16_t Failure(int rc, std::string& error) const {
    error = Error();
    return StatusOfSqlite(rc);
  }
  int16_t Fetched(int rc, std::string& error) const {
    if (rc == SQLITE_ROW) return 0;
    // SQLITE_DONE means no row qualified, which the engine treats as end of file.
    return rc == SQLITE_DONE ? btr::kEndOfFile : Failure(rc, error);
  }
  // An update or delete by version that found no row: the record changed since it was read.
  int16_t Changed(int rc, std::string& error) const {
    if (rc != SQLITE_DONE) return Failure(rc, error);
    // sqlite3_changes counts the rows of the latest statement on this connection; zero means pos
    // and version matched nothing.
    if (sqlite3_changes(db) != 0) return 0;
    error = "the record was changed or deleted by another user since it was read";
    return btr::kConflict;
  }
  int FetchFromAnchor(KeySeek kind, int keyNo, const std::string& anchorKey, const int64_t* anchorPos,
                      StoredRow& row) {
    sqlite3_stmt* s = Query(kind, keyNo);
    if (!s) return SQLITE_ERROR;
    sqlite3_bind_blob(s, 1, anchorKey.data(), static_cast<int>(anchorKey.size()), SQLITE_STATIC);
    if (anchorPos) sqlite3_bind_int64(s, 2, *anchorPos);
    return FetchRow(s, row);
  }
  sqlite3_stmt* Query(KeySeek kind, int keyNo) {
    // spec is filled only after construction, in OpenNew, so the per-key arrays are sized on first
    // use. New entries are null and are prepared on demand.
    if (queries_.size() < spec.keys.size()) queries_.resize(spec.keys.size(), {});
    sqlite3_stmt*& s = queries_[keyNo][kind];
    if (!s) s = Prepare(QuerySql(table, kind, keyNo));
    return s;
  }
  sqlite3_stmt* InsertStatement() {
    if (!insert_) {
      // New records start at version 0, with key columns after the image in key order. Example:
      // two keys give the columns image, version, KeyColumn(0), KeyColumn(1) with values ?1, 0,
      // ?2, ?3.
      std::string cols = "image, version", vals = "?1, 0";
      for (std::size_t k = 0; k < spec.keys.size(); ++k) {
        cols += ", " + KeyColumn(static_cast<int>(k));
        vals += ", ?" + std::to_string(k + 2);
      }
      insert_ = Prepare("INSERT INTO " + table + "(" + cols + ") VALUES (" + vals + ")");
    }
    return insert_;
  }
  // ?1 image, then the key columns of `changedKeys` in key order, then position and version
  // read. Key columns left out keep their index entries untouched, so an update that moves no
  // key rewrites no index page.
  sqlite3_stmt* UpdateStatement(const KeySet& changedKeys) {
    // operator[] inserts a null entry for an unseen pattern, which is then prepared. A failed
    // prepare stays null and is tried again on the next call.
    sqlite3_stmt*& s = updates_[changedKeys];
    if (!s) {
      std::string sql = "UPDATE " + table + " SET image = ?1, version = version + 1";
      int param = 2;
      for (std::size_t k = 0; k < spec.keys.size(); ++k)
        if (changedKeys[k]) sql += ", " + KeyColumn(static_cast<int>(k)) + " = ?" + std::to_string(param++);
      // pos and version follow the changed keys, so their parameter numbers depend on how many
      // keys change.
      sql += " WHERE pos = ?" + std::to_string(param) + " AND version = ?" + std::to_string(param + 1);
      s = Prepare(sql);
    }
    return s;
  }
  sqlite3_stmt* DeleteStatement() {
    if (!delete_) delete_ = Prepare("DELETE FROM " + table + " WHERE pos = ?1 AND version = ?2");
    return delete_;
  }
  sqlite3_stmt* Direct() {
    if (!direct_) direct_ = Prepare("SELECT pos, image, version FROM " + table + " WHERE pos = ?1");
    return direct_;
  }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    // Every statement here is cached for the file's life, hence the persistent hint. A failed
    // prepare answers nullptr, which callers report as SQLITE_ERROR with the connection's message.
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
      sqlite3_finalize(s);
      return nullptr;
    }
    return s;
  }
  SqliteStore& store_;
  // Indexed [keyNo][kind], one lazily prepared statement each.
  std::vector<std::array<sqlite3_stmt*, kqCount>> queries_;
  bool inFolder_ = false;
  sqlite3_stmt* insert_ = nullptr;
  std::map<KeySet, sqlite3_stmt*> updates_;  // by the keys an update moves
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* direct_ = nullptr;
};


SqliteStore::SqliteStore() : engine_({'C', 'T', 'B', 'F'}) {}

SqliteStore::~SqliteStore() { CloseAll(); }

// An open unit is rolled back first, so its transactions end before the folder databases are
// dropped.
void SqliteStore::CloseAll() {
  if (inWork_) EndWork(false);
  engine_.CloseAll();
  idle_.clear();
  files_.clear();
  folders_.clear();
}

// A cached folder database is reused only while StillInPlace holds; otherwise it is opened again.
// A failed open caches nothing and leaves status and lastError_ set.
std::shared_ptr<FolderDatabase> SqliteStore::FolderOf(const std::string& hostFolder, bool create, int16_t& status) {
  status = 0;
  auto it = folders_.find(hostFolder);
  if (it != folders_.end() && it->second->StillInPlace()) return it->second;
  if (it != folders_.end()) folders_.erase(it);
  std::shared_ptr<FolderDatabase> folder = FolderDatabase::Open(hostFolder, create, status, lastError_);
  if (folder) folders_[hostFolder] = folder;
  return folder;
}

int16_t SqliteStore::Create(const std::string& hostPath, std::string_view creationBuffer, bool onlyIfMissing) {
  lastError_.clear();
  try {
    const FilePlace place = PlaceOfFile(hostPath);
    int16_t status = 0;
    FolderDatabase::FileEntry existing;
    // With onlyIfMissing, an existing entry stops creation. A missing folder database or a failed
    // lookup is no error here, so lastError_ is cleared.
    if (onlyIfMissing) {
      const std::shared_ptr<FolderDatabase> folder = FolderOf(place.folder, false, status);
      if (folder && folder->Find(place.name, existing, lastError_) == 0) return btr::kFileAlreadyExists;
      lastError_.clear();
    }
    FileLayout spec;
    // The layout is parsed before the folder is checked, so a bad creation buffer is reported even
    // for a missing folder.
    if (const int16_t s = ParseCreationBuffer(creationBuffer, spec, lastError_)) return s;
    if (!std::filesystem::is_directory(place.folder)) {
      lastError_ = "folder " + place.folder + " does not exist";
      return btr::kCreateIoError;
    }
    const std::shared_ptr<FolderDatabase> folder = FolderOf(place.folder, true, status);
    if (!folder) return status;
    // Without replacement, MakeFile is told not to overwrite, and no sidecar lock is taken.
    if (onlyIfMissing) return folder->MakeFile(place.name, spec, creationBuffer, false, lastError_);
    // Replacing an existing file: only when nobody has it open.
    const int fd = ::open(SidecarPath(hostPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // flock conflicts across separate opens, even within this process. So a nonblocking exclusive
    // lock fails while any open file, here or elsewhere, holds its open-mode lock on the sidecar.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (fd >= 0) ::close(fd);
      lastError_ = "the file is open";
      return btr::kFileInUse;
    }
    status = folder->MakeFile(place.name, spec, creationBuffer, true, lastError_);
    ::close(fd);
    return status;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return btr::kCreateIoError;
  }
}

std::shared_ptr<SqliteFile> SqliteStore::AcquireFile(const std::string& hostPath, int16_t mode, int16_t& status) {
  const bool wantExclusive = mode == kOpenExclusive;
  const FilePlace place = PlaceOfFile(hostPath);
  const std::shared_ptr<FolderDatabase> folder = FolderOf(place.folder, false, status);
  if (!folder) return nullptr;
  FolderDatabase::FileEntry entry;
  if ((status = folder->Find(place.name, entry, lastError_)) != 0) return nullptr;
  // The id joins the folder database's device and inode with the entry id, so different paths to
  // the same folder reach the same open file.
  const FileId id{folder->Device(), folder->Inode(), entry.id};
  // An already open file, or a nonzero status from OpenedBefore, ends the search here.
  if (auto shared = OpenedBefore(files_, id, mode, status); shared || status != 0) return shared;
  // A parked file skips reopening the sidecar and re-preparing statements. It still takes the
  // open-mode lock and joins the folder again, since Release gave both up.
  std::shared_ptr<SqliteFile> file = TakeIdle(hostPath, id);
  if (file && !LockOpenMode(*file, wantExclusive, status)) {
    Park(std::move(file));
    return nullptr;
  }
  // On a failed join, the mode lock just taken is dropped and the file is parked again.
  if (file && (status = file->JoinFolder(lastError_)) != 0) {
    ::flock(file->lockFd, LOCK_UN);
    Park(std::move(file));
    return nullptr;
  }
  if (!file && !(file = OpenNew(hostPath, id, folder, entry.creationBuffer, wantExclusive, status))) return nullptr;
  file->exclusive = wantExclusive;
  files_[id] = file;
  status = 0;
  return file;
}

bool SqliteStore::LockOpenMode(SqliteFile& file, bool wantExclusive, int16_t& status) {
  // Shared for normal opens and exclusive for exclusive ones, never waiting. A refused exclusive
  // request reports an incompatible mode; a shared one refused by an exclusive holder reports the
  // file in use.
  if (::flock(file.lockFd, (wantExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
  status = wantExclusive ? btr::kIncompatibleMode : btr::kFileInUse;
  lastError_ = "the file is open exclusively by another user";
  return false;
}

std::shared_ptr<SqliteFile> SqliteStore::OpenNew(const std::string& hostPath, FileId id,
                                                 const std::shared_ptr<FolderDatabase>& folder,
                                                 const std::string& creationBuffer, bool wantExclusive,
                                                 int16_t& status) {
  // The table id is the third part of the FileId, the folder's entry id.
  auto file = std::make_shared<SqliteFile>(*this, folder, std::get<2>(id));
  file->hostPath = hostPath;
  file->id = id;
  file->lockFd = ::open(SidecarPath(hostPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // Returning nullptr drops the new file, whose destructor closes the descriptor and leaves the
  // folder if it joined, so the failures below need no cleanup of their own.
  if (file->lockFd < 0) {
    lastError_ = "cannot open " + SidecarPath(hostPath) + ": " + std::strerror(errno);
    status = btr::kIoError;
    return nullptr;
  }
  if (!LockOpenMode(*file, wantExclusive, status)) return nullptr;
  if ((status = file->JoinFolder(lastError_)) != 0) return nullptr;
  std::string reason;
  // The layout stored at creation is what key images and statements are built from.
  if (ParseCreationBuffer(creationBuffer, file->spec, reason) != 0) {
    lastError_ = "file layout unreadable: " + reason;
    status = btr::kNotARecordManagerFile;
    return nullptr;
  }
  return file;
}

int16_t SqliteStore::Open(const std::string& hostPath, int16_t mode, std::string& posBlk) {
  lastError_.clear();
  // AcquireFile runs inside the engine's callback, receiving the path and mode unchanged.
  return engine_.Open(mode, posBlk, lastError_, [&](int16_t& status) { return AcquireFile(hostPath, mode, status); });
}

void SqliteStore::Release(std::shared_ptr<SqliteFile> file) {
  // The file closes with its last position block; one no unit holds is kept idle for reuse.
  if (std::find(workFiles_.begin(), workFiles_.end(), file) != workFiles_.end()) return;
  // A file still listed in workFiles_ stays open and counted in files_; EndWork releases it once
  // the unit is over.
  files_.erase(file->id);
  ::flock(file->lockFd, LOCK_UN);
  file->LeaveFolder();
  Park(std::move(file));
}

void SqliteStore::Park(std::shared_ptr<SqliteFile> file) {
  // Newest first. Beyond kIdleFiles the oldest is dropped, which closes its sidecar and statements
  // once nothing else holds it.
  idle_.push_front(std::move(file));
  if (idle_.size() > kIdleFiles) idle_.pop_back();
}

std::shared_ptr<SqliteFile> SqliteStore::TakeIdle(const std::string& hostPath, FileId id) {
  // The whole list is scanned. A file with the same id is taken out; one under the same path but
  // another id is dropped on the way.
  for (auto it = idle_.begin(); it != idle_.end();) {
    if ((*it)->id == id) {
      std::shared_ptr<SqliteFile> file = std::move(*it);
      idle_.erase(it);
      return file;
    }
    // The name now holds another file: the idle one is gone for good.
    it = (*it)->hostPath == hostPath ? idle_.erase(it) : std::next(it);
  }
  return nullptr;
}

int16_t SqliteStore::Call(const BtrRequest& request, std::string& posBlk, std::string& dataBuf, int32_t& dataLen,
                          std::string& keyBuf, int16_t keyLen, int16_t keyNum) {
  // The error text is cleared per call, so it always describes the latest call.
  lastError_.clear();
  return engine_.Call(request, posBlk, dataBuf, dataLen, keyBuf, keyLen, keyNum, lastError_);
}

int16_t SqliteStore::BeginWork() {
  // Units do not nest. Nothing is locked yet; files and folders join on their first write.
  if (inWork_) return btr::kInvalidOperation;
  inWork_ = true;
  workFiles_.clear();
  workFolders_.clear();
  return 0;
}

int16_t SqliteStore::JoinWork(SqliteFile& file, std::string& error) {
  // A file already in the unit returns at once, so repeated writes start no more transactions.
  for (const auto& f : workFiles_)
    if (f.get() == &file) return 0;
  if (const int16_t status = JoinFolderWork(file.folder, error)) return status;
  workFiles_.push_back(file.shared_from_this());  // keeps the file open until the unit ends
  return 0;
}

int16_t SqliteStore::JoinFolderWork(const std::shared_ptr<FolderDatabase>& folder, std::string& error) {
  if (std::find(workFolders_.begin(), workFolders_.end(), folder) != workFolders_.end()) return 0;
  // Under the unit lock only writers outside units (other programs, the start and end of a
  // run) can hold the database: they are waited for longer than one busy timeout.
  constexpr int kJoinAttempts = 12;
  // rc starts as busy so at least one attempt runs. Any result but busy, success included, ends
  // the loop.
  int rc = SQLITE_BUSY;
  for (int attempt = 0; attempt < kJoinAttempts && (rc & 0xff) == SQLITE_BUSY; ++attempt) rc = folder->BeginImmediate();
  if (rc != SQLITE_OK) {
    error = folder->Error();
    // A folder whose transaction did not start is not recorded, so EndWork neither commits nor
    // rolls it back.
    return (rc & 0xff) == SQLITE_BUSY ? btr::kFileInUse : btr::kIoError;
  }
  workFolders_.push_back(folder);
  return 0;
}

int64_t SqliteStore::DescriptionMark(const std::string& hostPath, bool bump) {
  lastError_.clear();
  const FilePlace place = PlaceOfFile(hostPath);
  int16_t status = 0;
  const std::shared_ptr<FolderDatabase> folder = FolderOf(place.folder, false, status);
  if (!folder) return -1;
  // A bump inside a unit first brings the folder into the unit's transaction, so the new mark
  // commits or rolls back with the unit.
  if (bump && inWork_ && JoinFolderWork(folder, lastError_) != 0) return -1;
  return folder->DescriptionMark(place.name, bump, lastError_);
}

int16_t SqliteStore::EndWork(bool commit) {
  if (!inWork_) return btr::kInvalidOperation;
  int16_t status = 0;
  int database = 0;
  // Folders end in reverse order of joining, and once one fails every later one is rolled back
  // instead. Example: with folders A, B, C joined in that order, C commits, B fails, and A is
  // rolled back, while C stays committed.
  for (auto it = workFolders_.rbegin(); it != workFolders_.rend(); ++it) {
    FolderDatabase& folder = **it;
    if (commit && status == 0) {
      if (FaultPoint("unit-commit", ++database)) {  // test builds: this commit fails
        status = btr::kIoError;
        lastError_ = "commit refused at a fault point";
        folder.Rollback();
        continue;
      }
      const int rc = folder.Commit();
      if (rc == SQLITE_OK) continue;
      lastError_ = folder.Error();
      // A failed commit falls through to Rollback.
      status = (rc & 0xff) == SQLITE_BUSY ? btr::kFileInUse : btr::kIoError;
    }
    folder.Rollback();
  }
  // The list is moved out so that Release, which skips files still in workFiles_, can release them
  // below.
  const std::vector<std::shared_ptr<SqliteFile>> done = std::move(workFiles_);
  workFiles_.clear();
  workFolders_.clear();
  inWork_ = false;
  for (const auto& file : done)
    if (file->openBlocks == 0) Release(file);
  return status;
}

int64_t SqliteStore::CountRecords(const std::string& hostPath) {
  lastError_.clear();
  const FilePlace place = PlaceOfFile(hostPath);
  int16_t status = 0;
  const std::shared_ptr<FolderDatabase> folder = FolderOf(place.folder, false, status);
  // A missing folder or file counts as zero records, and any other failure answers -1.
  if (!folder) return status == btr::kFileNotFound ? 0 : -1;
  FolderDatabase::FileEntry entry;
  status = folder->Find(place.name, entry, lastError_);
  if (status != 0) return status == btr::kFileNotFound ? 0 : -1;
  return folder->CountRecords(entry.id, lastError_);
}

}  // namespace ctb
