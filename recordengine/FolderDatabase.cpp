/*
 * Keeps every record-manager file of a host folder in one SQLite database. Open makes the database
 * when asked to, or when earlier-layout databases are waiting in the folder. It then connects in
 * WAL mode, checks the meta format row and moves each earlier per-file database in within one
 * immediate transaction. Each file is a row of `files`, its segments are rows of `key_segments`
 * and its records live in `records_<id>` with one key column per key. A ".lck" sidecar beside the
 * database is flock'ed shared while files are open, and earlier databases are held through their
 * own sidecars while they move.
 */
#include "recordengine/FolderDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/RecordManagerCodes.h"
#include "recordengine/KeyOrderSql.h"

namespace ctb {
namespace {

// Every connection opened here waits this long on a lock before SQLite reports busy.
constexpr int kBusyTimeoutMs = 5000;
// Connect accepts only a database whose meta 'format' row equals kFormat; kEarlierFormat marks a
// one-file database that should be moved into the folder's.
constexpr const char* kFormat = "ctb2imp record-manager folder 1";
constexpr const char* kEarlierFormat = "ctb2imp record-manager file 1";

int Exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

// The statement is prepared as persistent because it is kept and reused for the connection's life.
// Returns null on failure, and callers then read sqlite3_errcode.
sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return nullptr;
  }
  return s;
}

// Steps a statement to its end and resets it; SQLITE_DONE or the failure.
int StepToEnd(sqlite3_stmt* s) {
  int rc = SQLITE_ROW;
  while (rc == SQLITE_ROW) rc = sqlite3_step(s);
  // Resetting and clearing bindings lets the same statement be bound again for the next row.
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return rc;
}

int16_t StatusOf(int rc) {
  // Masking keeps only the primary code, so extended codes map like their base code. Codes not
  // listed become an I/O error.
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return btr::kFileInUse;
    case SQLITE_FULL: return btr::kDiskFull;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return btr::kNotARecordManagerFile;
    case SQLITE_READONLY:
    case SQLITE_PERM: return btr::kAccessDenied;
    default: return btr::kIoError;
  }
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Compares the first 16 bytes with the SQLite header string plus its terminating NUL. A short,
// missing or unreadable file counts as not SQLite.
bool HasSqliteHeader(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char header[16] = {};
  const bool sqlite =
      ::read(fd, header, sizeof header) == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0;
  ::close(fd);
  return sqlite;
}

// An fsync of the folder itself makes links and unlinks durable. A failure is ignored.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A record-manager database of the earlier layout (one file, its own `meta` naming the format).
bool IsEarlierLayoutDatabase(const std::string& path) {
  // The cheap header check comes first, so files that are not SQLite are never opened through
  // SQLite.
  if (!HasSqliteHeader(path)) return false;
  sqlite3* db = nullptr;
  bool ours = false;
  // Opened read-only. A database with no meta table fails at prepare and counts as not an earlier
  // database.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE name = 'format'", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
      ours = std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), kEarlierFormat) == 0;
    sqlite3_finalize(s);
  }
  // Closed even when the open failed, because open_v2 can still hand back a handle.
  sqlite3_close(db);
  return ours;
}

// Databases of the earlier layout in a folder: its files that are such databases, other than the
// folder's database, its journals, sidecars and files being made or restored.
std::vector<std::string> EarlierFileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // Skips the folder database, its WAL, SHM and rollback journals, lock sidecars, undo
    // temporaries and MakeDatabase's ".new-" files, so none of them is taken for an earlier
    // database.
    if (name == kFolderDatabaseName || EndsWith(name, "-wal") || EndsWith(name, "-shm") || EndsWith(name, "-journal") ||
        EndsWith(name, ".lck") || EndsWith(name, ".undo-tmp") || name.find(".new-") != std::string::npos)
      continue;
    std::error_code typeError;
    if (entry.is_regular_file(typeError) && IsEarlierLayoutDatabase(entry.path().string())) names.push_back(name);
  }
  // Sorting by name makes the moves run in the same order on every open.
  std::sort(names.begin(), names.end());
  return names;
}

// Combined with the process id, this counter keeps temporary names distinct across threads and
// processes.
std::atomic<uint64_t> g_tempCounter{0};

// Writes a new, empty folder database at `path` under a private name and links it into place:
// another process never sees half of one, and of two makers the first one's stays.
int16_t MakeDatabase(const std::string& path, std::string& error) {
  // For example, pid 4242 with counter 0 gives "<folder>/ARCHIVI.DB.new-4242-0".
  const std::string temp = path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++);
  ::unlink(temp.c_str());
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // WAL mode is set before the tables are made and is stored in the file, so every later
  // connection finds it.
  if (rc == SQLITE_OK) rc = Exec(db, "PRAGMA journal_mode=WAL");
  if (rc == SQLITE_OK)
    rc = Exec(db,
              "BEGIN;"
              "CREATE TABLE meta(name TEXT PRIMARY KEY, value);"
              "INSERT INTO meta VALUES ('format', '" +
                  std::string(kFormat) +
                  "');"
                  "CREATE TABLE files(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE,"
                  " creation_buffer BLOB NOT NULL, record_length INTEGER, page_size INTEGER, file_flags INTEGER,"
                  " variable_length INTEGER, compressed INTEGER, key_count INTEGER, collating_sequence TEXT);"
                  "CREATE TABLE key_segments(file_id INTEGER, key_no INTEGER, segment_no INTEGER, position INTEGER,"
                  " length INTEGER, flags INTEGER, type INTEGER, null_value INTEGER,"
                  " PRIMARY KEY(file_id, key_no, segment_no));"
                  "COMMIT;");
  if (rc != SQLITE_OK) {
    error = db ? sqlite3_errmsg(db) : "cannot create the database";
    sqlite3_close(db);
    ::unlink(temp.c_str());
    return btr::kCreateIoError;
  }
  sqlite3_close(db);
  // link fails with EEXIST when another process placed its database first. That one stays, this
  // copy is discarded, and both callers get 0.
  const int linked = ::link(temp.c_str(), path.c_str());
  // errno is saved here because the unlink that follows can overwrite it.
  const int err = errno;
  ::unlink(temp.c_str());
  if (linked != 0 && err != EEXIST) {
    error = "cannot place " + path + ": " + std::strerror(err);
    return btr::kCreateIoError;
  }
  return 0;
}

// The tables of a new file `name` in an open transaction; `id` receives its number.
int CreateFileTables(sqlite3* db, const std::string& name, const FileLayout& spec, std::string_view buffer,
                     int64_t& id) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db,
                              "INSERT INTO files(name, creation_buffer, record_length, page_size, file_flags,"
                              " variable_length, compressed, key_count, collating_sequence)"
                              " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                              -1, &s, nullptr);
  if (rc != SQLITE_OK) return rc;
  sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_blob(s, 2, buffer.data(), static_cast<int>(buffer.size()), SQLITE_TRANSIENT);
  // These six values bind to ?3 through ?8, in the column order of the INSERT.
  const int64_t numbers[] = {spec.recordLength,
                             spec.pageSize,
                             spec.fileFlags,
                             spec.IsVariableLength() ? 1 : 0,
                             spec.IsCompressed() ? 1 : 0,
                             static_cast<int64_t>(spec.keys.size())};
  for (int i = 0; i < 6; ++i) sqlite3_bind_int64(s, i + 3, numbers[i]);
  sqlite3_bind_text(s, 9, spec.collatingName.c_str(), -1, SQLITE_TRANSIENT);
  rc = sqlite3_step(s);
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return rc;
  id = sqlite3_last_insert_rowid(db);

  const std::string table = RecordsTable(id);
  // With AUTOINCREMENT, positions are kept in sqlite_sequence and are never handed out again, even
  // after the highest record is deleted.
  std::string ddl = "CREATE TABLE " + table +
                    "(pos INTEGER PRIMARY KEY AUTOINCREMENT, image BLOB NOT NULL, version INTEGER NOT NULL DEFAULT 0";
  for (std::size_t k = 0; k < spec.keys.size(); ++k) ddl += ", " + KeyColumn(static_cast<int>(k)) + " BLOB";
  ddl += ");";
  for (std::size_t k = 0; k < spec.keys.size(); ++k) {
    const std::string col = KeyColumn(static_cast<int>(k));
    // A duplicate key gets a plain index on (key, pos), matching the ORDER BY of KeyOrderSql. A
    // unique key gets a unique index that rejects a second equal value. For file 3, duplicate key
    // 0 gives "CREATE INDEX records_3_key0 ON records_3(key0, pos);".
    ddl += spec.keys[k].AllowsDuplicates()
               ? "CREATE INDEX " + table + "_" + col + " ON " + table + "(" + col + ", pos);"
               : "CREATE UNIQUE INDEX " + table + "_" + col + " ON " + table + "(" + col + ");";
  }
  if ((rc = Exec(db, ddl)) != SQLITE_OK) return rc;

  // Writes one row per segment, with key and segment numbers counted from 0.
  rc = sqlite3_prepare_v2(db, "INSERT INTO key_segments VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)", -1, &s, nullptr);
  if (rc != SQLITE_OK) return rc;
  for (std::size_t k = 0; rc == SQLITE_OK && k < spec.keys.size(); ++k) {
    for (std::size_t i = 0; rc == SQLITE_OK && i < spec.keys[k].segments.size(); ++i) {
      const SegmentSpec& g = spec.keys[k].segments[i];
      const int64_t values[] = {
          id, static_cast<int64_t>(k), static_cast<int64_t>(i), g.position, g.length, g.flags, g.type, g.nullValue};
      for (int v = 0; v < 8; ++v) sqlite3_bind_int64(s, v + 1, values[v]);
      // The first failing row stops both loops, and its error code is returned.
      rc = StepToEnd(s) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    }
  }
  sqlite3_finalize(s);
  return rc;
}

int DropFileTables(sqlite3* db, int64_t id) {
  const std::string n = std::to_string(id);
  // Removes the records table, its segment rows, its files row and its sequence row, so nothing of
  // file `id` remains.
  return Exec(db, "DROP TABLE " + RecordsTable(id) + "; DELETE FROM key_segments WHERE file_id = " + n +
                      "; DELETE FROM files WHERE id = " + n + "; DELETE FROM sqlite_sequence WHERE name = '" +
                      RecordsTable(id) + "';");
}

// Copies the rows of an earlier layout's database into file `id`, positions and versions as
// they are, and carries its position counter over, so that no position is handed out twice.
int CopyEarlierRows(sqlite3* from, sqlite3* to, int64_t id, std::size_t keys) {
  // With two keys this builds "pos, image, version, key0, key1" and "?1, ?2, ?3, ?4, ?5".
  std::string columns = "pos, image, version", values = "?1, ?2, ?3";
  for (std::size_t k = 0; k < keys; ++k) {
    columns += ", " + KeyColumn(static_cast<int>(k));
    values += ", ?" + std::to_string(k + 4);
  }
  sqlite3_stmt* read = nullptr;
  sqlite3_stmt* write = nullptr;
  int rc = sqlite3_prepare_v2(from, ("SELECT " + columns + " FROM records ORDER BY pos").c_str(), -1, &read, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(to,
                            ("INSERT INTO " + RecordsTable(id) + "(" + columns + ") VALUES (" + values + ")").c_str(),
                            -1, &write, nullptr);
  // The loop ends with SQLITE_DONE once all rows are copied; that code is turned into SQLITE_OK
  // below.
  while (rc == SQLITE_OK && (rc = sqlite3_step(read)) == SQLITE_ROW) {
    for (int c = 0; c < static_cast<int>(keys) + 3; ++c)
      sqlite3_bind_value(write, c + 1, sqlite3_column_value(read, c));
    rc = StepToEnd(write) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(to);
  }
  if (rc == SQLITE_DONE) rc = SQLITE_OK;
  sqlite3_finalize(read);
  sqlite3_finalize(write);
  if (rc != SQLITE_OK) return rc;

  // Inserting explicit positions only raises the new sequence to the highest copied pos. Taking
  // max with the earlier counter keeps positions of deleted trailing records unused. For example,
  // with an earlier counter of 10 and highest remaining pos 7, the next record gets 11.
  int64_t counter = 0;
  if (sqlite3_prepare_v2(from, "SELECT seq FROM sqlite_sequence WHERE name = 'records'", -1, &read, nullptr) ==
          SQLITE_OK &&
      sqlite3_step(read) == SQLITE_ROW)
    counter = sqlite3_column_int64(read, 0);
  sqlite3_finalize(read);
  const std::string table = RecordsTable(id), n = std::to_string(counter);
  rc = Exec(to, "UPDATE sqlite_sequence SET seq = max(seq, " + n + ") WHERE name = '" + table + "'");
  // When no row was copied the table has no sequence row and the UPDATE changes nothing, so the
  // counter is inserted. A counter of 0 needs no row.
  if (rc == SQLITE_OK && sqlite3_changes(to) == 0 && counter > 0)
    rc = Exec(to, "INSERT INTO sqlite_sequence(name, seq) VALUES ('" + table + "', " + n + ")");
  return rc;
}

// The format and creation buffer of an earlier layout's database; false when it is none.
bool ReadEarlierLayout(sqlite3* db, std::string& buffer) {
  sqlite3_stmt* s = nullptr;
  bool ours = false;
  if (sqlite3_prepare_v2(db, "SELECT name, value FROM meta WHERE name IN ('format', 'creation_buffer')", -1, &s,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return false;
  }
  while (sqlite3_step(s) == SQLITE_ROW) {
    const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    const auto* value = static_cast<const char*>(sqlite3_column_blob(s, 1));
    // Both values are read as blobs, so a creation buffer that contains NUL bytes keeps its full
    // length.
    const std::string text(value ? value : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
    if (name == "format") ours = text == kEarlierFormat;
    if (name == "creation_buffer") buffer = text;
  }
  sqlite3_finalize(s);
  // Succeeds only when the format matches and a non-empty creation buffer was found.
  return ours && !buffer.empty();
}

// Exclusive open locks on sidecars, released at the end of their scope.
class ExclusiveSidecars {
 public:
  ~ExclusiveSidecars() {
    for (int fd : fds_) ::close(fd);
  }
  bool Take(const std::string& path) {
    const int fd = ::open((path + ".lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (fd >= 0) ::close(fd);
      return false;
    }
    fds_.push_back(fd);
    return true;
  }

 private:
  std::vector<int> fds_;
};

}  // namespace

// Each statement is null until prepared; finalizing a null statement does nothing.
struct FolderDatabase::Statements {
  sqlite3_stmt* find = nullptr;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* bumpMark = nullptr;
  sqlite3_stmt* readMark = nullptr;
  ~Statements() {
    for (auto* s : {find, begin, commit, bumpMark, readMark}) sqlite3_finalize(s);
  }
};

// Examples: "a/b/F.DAT" gives {"a/b", "F.DAT"}, "/F.DAT" gives {"/", "F.DAT"}, and "F.DAT" gives
// {".", "F.DAT"}.
FilePlace PlaceOfFile(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return {".", hostPath};
  return {slash == 0 ? "/" : hostPath.substr(0, slash), hostPath.substr(slash + 1)};
}

std::string FolderDatabasePath(const std::string& hostFolder) {
  // The root folder is handled apart so the path does not start with "//".
  return hostFolder == "/" ? std::string("/") + kFolderDatabaseName : hostFolder + "/" + kFolderDatabaseName;
}

std::string RecordsTable(int64_t id) { return "records_" + std::to_string(id); }

std::shared_ptr<FolderDatabase> FolderDatabase::Open(const std::string& hostFolder, bool create, int16_t& status,
                                                     std::string& error) {
  const std::string path = FolderDatabasePath(hostFolder);
  struct stat st {};
  // If stat fails, the database counts as missing. Even without `create`, a folder holding earlier
  // databases gets a new database so they can be moved in.
  if (::stat(path.c_str(), &st) != 0) {
    if (!create && EarlierFileNames(hostFolder).empty()) {
      status = btr::kFileNotFound;
      return nullptr;
    }
    if ((status = MakeDatabase(path, error)) != 0) return nullptr;
  }
  std::shared_ptr<FolderDatabase> folder(new FolderDatabase());
  folder->folder_ = hostFolder;
  // On failure the shared_ptr is dropped, and the destructor closes the connection and the
  // sidecar.
  if ((status = folder->Connect(path, error)) != 0 || (status = folder->TakeInEarlierFiles(error)) != 0) return nullptr;
  return folder;
}

FolderDatabase::~FolderDatabase() {
  // Statements are finalized before close_v2, which defers the real close while other statements
  // remain.
  statements_.reset();
  if (db_) sqlite3_close_v2(db_);  // statements of files still open keep it until they go
  if (sidecarFd_ >= 0) ::close(sidecarFd_);
}

int16_t FolderDatabase::Connect(const std::string& path, std::string& error) {
  // The sidecar is opened, and created if needed, before the database. AddUser later locks this
  // descriptor.
  sidecarFd_ = ::open((path + ".lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (sidecarFd_ < 0) {
    error = "cannot open " + path + ".lck: " + std::strerror(errno);
    return btr::kIoError;
  }
  // NOMUTEX turns off SQLite's per-connection mutex, so one connection must not be used by two
  // threads at once.
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // A negative cache_size is a size in KiB, here about 2 MiB.
    rc = Exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-2048");
  }
  statements_ = std::make_unique<Statements>();
  if (rc == SQLITE_OK) {
    sqlite3_stmt* s = Prepare(db_, "SELECT value FROM meta WHERE name = 'format'");
    rc = s ? sqlite3_step(s) : sqlite3_errcode(db_);
    const bool ours = rc == SQLITE_ROW && sqlite3_column_text(s, 0) &&
                      std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), kFormat) == 0;
    sqlite3_finalize(s);
    // An empty meta table gives SQLITE_DONE; ours stays false and the file is rejected.
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
      if (!ours) {
        error = path + " is not a database of record-manager files";
        return btr::kNotARecordManagerFile;
      }
      rc = SQLITE_OK;
    }
  }
  // Databases made before the counters of describing files were kept get their table here.
  if (rc == SQLITE_OK)
    rc = Exec(db_, "CREATE TABLE IF NOT EXISTS description_marks(name TEXT PRIMARY KEY, mark INTEGER NOT NULL)");
  if (rc == SQLITE_OK) {
    statements_->find = Prepare(db_, "SELECT id, creation_buffer FROM files WHERE name = ?1");
    if (!statements_->find) rc = sqlite3_errcode(db_);
  }
  if (rc != SQLITE_OK) {
    error = Error();
    // A busy database maps to file in use; every other failure here maps to not a record-manager
    // file.
    return (rc & 0xff) == SQLITE_BUSY ? btr::kFileInUse : btr::kNotARecordManagerFile;
  }
  struct stat st {};
  // Device and inode are recorded so StillInPlace can tell when another file now sits at this
  // path.
  if (::stat(path.c_str(), &st) == 0) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  return 0;
}

bool FolderDatabase::StillInPlace() const {
  struct stat st {};
  // Also false when nothing is at the path any more.
  return ::stat(FolderDatabasePath(folder_).c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

int16_t FolderDatabase::TakeInEarlierFiles(std::string& error) {
  const std::vector<std::string> names = EarlierFileNames(folder_);
  if (names.empty()) return 0;
  ExclusiveSidecars locks;
  int rc = SQLITE_BUSY;
  // Makes up to 12 attempts, each with the busy timeout, so it waits about a minute at most. Any
  // result other than busy ends the loop.
  for (int attempt = 0; attempt < 12 && (rc & 0xff) == SQLITE_BUSY; ++attempt) rc = Exec(db_, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) {
    error = Error();
    return StatusOf(rc);
  }
  std::vector<std::string> moved;
  for (const std::string& name : names) {
    const std::string path = folder_ + "/" + name;
    FileEntry entry;
    // A name already in `files` was moved by an earlier open that could not delete the old file.
    const int16_t found = Find(name, entry, error);
    if (found != 0 && found != btr::kFileNotFound) {
      rc = SQLITE_ERROR;
      break;
    }
    // If the lock is refused, a moved file is skipped and left for a later open to delete. An
    // unmoved file stops the whole move and rolls it back.
    if (!locks.Take(path)) {
      if (found == 0) continue;  // already moved in; deleted once nobody has it open
      error = "the archive " + name + " is in use by a program of an earlier version";
      rc = SQLITE_BUSY;
      break;
    }
    // Already moved and now locked by this process, so the file is only marked for deletion.
    if (found == 0) {
      moved.push_back(name);
      continue;
    }
    sqlite3* earlier = nullptr;
    std::string buffer, reason;
    FileLayout spec;
    int64_t id = 0;
    const bool opened = sqlite3_open_v2(path.c_str(), &earlier, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (opened) sqlite3_busy_timeout(earlier, kBusyTimeoutMs);
    // A database that will not open, does not carry the earlier format, or has a buffer that fails
    // to parse is left in place without error. rc stays SQLITE_OK in that case.
    if (opened && ReadEarlierLayout(earlier, buffer) && ParseCreationBuffer(buffer, spec, reason) == 0) {
      rc = CreateFileTables(db_, name, spec, buffer, id);
      if (rc == SQLITE_OK) rc = CopyEarlierRows(earlier, db_, id, spec.keys.size());
      if (rc == SQLITE_OK) moved.push_back(name);
    }
    sqlite3_close(earlier);
    if (rc != SQLITE_OK) {
      error = "moving " + name + " into " + kFolderDatabaseName + ": " + Error();
      break;
    }
  }
  // Any failure, including a failed COMMIT, rolls back every move, so no earlier file is deleted.
  if (rc != SQLITE_OK || (rc = Exec(db_, "COMMIT")) != SQLITE_OK) {
    if (error.empty()) error = Error();
    Exec(db_, "ROLLBACK");
    return StatusOf(rc);
  }
  // Files are deleted only after the commit, together with their WAL and SHM files, while their
  // sidecars are still locked.
  for (const std::string& name : moved)
    for (const char* tail : {"", "-wal", "-shm"}) ::unlink((folder_ + "/" + name + tail).c_str());
  SyncFolder(folder_);
  return 0;
}

int16_t FolderDatabase::Find(const std::string& name, FileEntry& entry, std::string& error) {
  sqlite3_stmt* s = statements_->find;
  // SQLITE_STATIC is enough here because `name` outlives the step and the statement is reset
  // before returning.
  sqlite3_bind_text(s, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    entry.id = sqlite3_column_int64(s, 0);
    const auto* blob = static_cast<const char*>(sqlite3_column_blob(s, 1));
    // The blob is copied before the reset, which makes the pointer invalid.
    entry.creationBuffer.assign(blob ? blob : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
  } else if (rc != SQLITE_DONE) {
    error = Error();
  }
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  if (rc == SQLITE_ROW) return 0;
  return rc == SQLITE_DONE ? btr::kFileNotFound : StatusOf(rc);
}

int16_t FolderDatabase::MakeFile(const std::string& name, const FileLayout& spec, std::string_view buffer, bool replace,
                                 std::string& error) {
  // Inside a unit of work the file joins its transaction; otherwise it is one of its own.
  const bool own = sqlite3_get_autocommit(db_) != 0;
  int rc = Exec(db_, own ? "BEGIN IMMEDIATE" : "SAVEPOINT make_file");
  FileEntry old;
  int16_t found = btr::kFileNotFound;
  if (rc == SQLITE_OK) {
    found = Find(name, old, error);
    if (found == 0 && !replace) {
      // Rolling back to the savepoint and then releasing it leaves any outer transaction open and
      // untouched.
      Exec(db_, own ? "ROLLBACK" : "ROLLBACK TO make_file; RELEASE make_file");
      return btr::kFileAlreadyExists;
    }
    if (found != 0 && found != btr::kFileNotFound) rc = SQLITE_ERROR;
  }
  // Replacing drops the old tables first. Because files.id is AUTOINCREMENT, the new file gets a
  // new id.
  if (rc == SQLITE_OK && found == 0) rc = DropFileTables(db_, old.id);
  int64_t id = 0;
  if (rc == SQLITE_OK) rc = CreateFileTables(db_, name, spec, buffer, id);
  if (rc == SQLITE_OK) rc = Exec(db_, own ? "COMMIT" : "RELEASE make_file");
  if (rc != SQLITE_OK) {
    if (error.empty()) error = Error();
    if (own) Exec(db_, "ROLLBACK");
    else Exec(db_, "ROLLBACK TO make_file; RELEASE make_file");
    // Returns Find's own status when the lookup failed; any other failure reports a create I/O
    // error.
    return rc == SQLITE_ERROR && found != 0 && found != btr::kFileNotFound ? found : btr::kCreateIoError;
  }
  return 0;
}

int64_t FolderDatabase::DescriptionMark(const std::string& name, bool bump, std::string& error) {
  // A reference to the slot, so a statement prepared here is kept for later calls.
  sqlite3_stmt*& s = bump ? statements_->bumpMark : statements_->readMark;
  if (!s)
    s = Prepare(db_, bump ? "INSERT INTO description_marks(name, mark) VALUES (?1, 1)"
                            " ON CONFLICT(name) DO UPDATE SET mark = mark + 1 RETURNING mark"
                          : "SELECT mark FROM description_marks WHERE name = ?1");
  if (!s) {
    error = Error();
    return -1;
  }
  sqlite3_bind_text(s, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_STATIC);
  int rc = sqlite3_step(s);
  const int64_t mark = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
  // A second step runs the statement to its end so the update is complete before the reset.
  if (rc == SQLITE_ROW) rc = sqlite3_step(s);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  // Reading a name with no row gives SQLITE_DONE at once and returns 0.
  if (rc != SQLITE_DONE) {
    error = Error();
    return -1;
  }
  return mark;
}

int64_t FolderDatabase::CountRecords(int64_t id, std::string& error) {
  sqlite3_stmt* s = nullptr;
  int64_t count = -1;
  if (sqlite3_prepare_v2(db_, ("SELECT count(*) FROM " + RecordsTable(id)).c_str(), -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    count = sqlite3_column_int64(s, 0);
  if (count < 0) error = Error();
  sqlite3_finalize(s);
  return count;
}

int16_t FolderDatabase::AddUser(std::string& error) {
  // Only the first user takes the shared lock. LOCK_NB makes the call fail at once while someone
  // holds the lock exclusively.
  if (users_ == 0 && ::flock(sidecarFd_, LOCK_SH | LOCK_NB) != 0) {
    error = "the archives of " + folder_ + " are being restored by an undo";
    return btr::kFileInUse;
  }
  ++users_;
  return 0;
}

void FolderDatabase::RemoveUser() {
  // The last user releases the lock. A call with no users left does nothing.
  if (users_ > 0 && --users_ == 0) ::flock(sidecarFd_, LOCK_UN);
}

int FolderDatabase::BeginImmediate() {
  // BEGIN is prepared the first time it is needed and reused after that.
  if (!statements_->begin && !(statements_->begin = Prepare(db_, "BEGIN IMMEDIATE"))) return sqlite3_errcode(db_);
  const int rc = sqlite3_step(statements_->begin);
  sqlite3_reset(statements_->begin);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int FolderDatabase::Commit() {
  if (!statements_->commit && !(statements_->commit = Prepare(db_, "COMMIT"))) return sqlite3_errcode(db_);
  const int rc = sqlite3_step(statements_->commit);
  sqlite3_reset(statements_->commit);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void FolderDatabase::Rollback() {
  // ROLLBACK is sent only while a transaction is open, since SQLite rejects it otherwise.
  if (!sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
}

std::string FolderDatabase::Error() const { return db_ ? sqlite3_errmsg(db_) : "no database"; }

// Any file with an SQLite header counts, so the folder database itself does too.
bool IsEarlierLayoutFile(const std::string& hostPath) { return HasSqliteHeader(hostPath); }

bool ArchiveFileExists(const std::string& hostPath) {
  const FilePlace place = PlaceOfFile(hostPath);
  if (IsEarlierLayoutFile(hostPath)) return true;
  const std::string path = FolderDatabasePath(place.folder);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  sqlite3* db = nullptr;
  // Stays true when the database cannot be opened or queried.
  bool exists = true;  // a database that cannot be asked may hold it
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM files WHERE name = ?1", -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, place.name.c_str(), -1, SQLITE_STATIC);
      const int rc = sqlite3_step(s);
      // Only a query that returns no row marks the file as absent.
      if (rc == SQLITE_DONE) exists = false;
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return exists;
}

}  // namespace ctb
