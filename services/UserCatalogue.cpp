/*
 * Keeps a SQLite catalogue of users, programs, per-user rights, and the process-owned records of
 * temporary users, started programs and exclusive program locks. Open creates or checks the
 * database file, and most methods test db_ first and report failure through Fail and lastError_.
 * Stmt wraps each prepared statement, and UserFromRow and ProgramFromRow read rows whose column
 * order is fixed by kUserColumns and kProgramColumns. Rows tagged with a host, pid and start time
 * belong to a process. Before temporary users are numbered or program locks are taken,
 * DropDeadEntries deletes the rows whose process IsAlive reports gone. Writes that check before
 * they insert run inside BEGIN IMMEDIATE, so no other connection can write between the check and
 * the insert.
 */
#include "services/UserCatalogue.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "services/IniText.h"
#include "services/LockFile.h"
#include "services/PasswordHash.h"

namespace ctb {
namespace {

// One procedure of the suite: its number as stored in programs.procedure, plus three strings that
// may differ. For example, procedure 14 gives titles beginning "VAR" but keeps its rights under
// "IMP".
struct ProcedureInfo {
  int16_t procedure;
  const char* key;   // what program titles begin with
  const char* code;  // what archive rights are kept under
  const char* name;  // window title without the year
};

// The procedures of the suite this program deals with.
constexpr ProcedureInfo kProcedures[] = {
    {4, "T60", "T60", "Modello 770"},
    {14, "VAR", "IMP", "Calcolo Imposte"},
    {16, "DBC", "DBC", "Archivi Comuni"},
    {35, "IRA", "IRA", "IRAP"},
};

// Linear search of kProcedures that returns nullptr for a number not listed; ProcedureCode and
// ProgramKey turn that into an empty string.
const ProcedureInfo* FindProcedure(int16_t procedure) {
  for (const auto& p : kProcedures)
    if (p.procedure == procedure) return &p;
  return nullptr;
}

// Run as one sqlite3_exec batch, only when Open creates a new file. Deleting a users row cascades
// to rights, catalogue_rights and temporary_users only while foreign keys are on, which Open sets
// on every connection. started_programs and program_locks have no foreign key, so their rows are
// removed explicitly or by DropDeadEntries.
constexpr const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY,
  number INTEGER NOT NULL UNIQUE,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  alias TEXT NOT NULL DEFAULT '',
  password_hash TEXT NOT NULL DEFAULT '',
  ipovedente INTEGER NOT NULL DEFAULT 0,
  maximize_window INTEGER NOT NULL DEFAULT 0,
  resize_window INTEGER NOT NULL DEFAULT 0,
  brightness INTEGER NOT NULL DEFAULT 0,
  resize_grid INTEGER NOT NULL DEFAULT 0,
  temporary INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS programs(
  id INTEGER PRIMARY KEY,
  title TEXT NOT NULL UNIQUE,
  key TEXT NOT NULL,
  year TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL DEFAULT '',
  procedure INTEGER NOT NULL,
  year_index INTEGER NOT NULL,
  cat_lenght INTEGER NOT NULL DEFAULT 0,
  dati_drive TEXT NOT NULL DEFAULT '',
  archive_drive TEXT NOT NULL DEFAULT '',
  drive TEXT NOT NULL DEFAULT '',
  complete_path TEXT NOT NULL DEFAULT '',
  file_name TEXT NOT NULL DEFAULT '',
  icon16x16 TEXT NOT NULL DEFAULT '',
  UNIQUE(procedure, year_index));
CREATE TABLE IF NOT EXISTS program_attributes(
  program_id INTEGER NOT NULL REFERENCES programs(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  value TEXT NOT NULL,
  PRIMARY KEY(program_id, name));
CREATE TABLE IF NOT EXISTS rights(
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  program_id INTEGER NOT NULL REFERENCES programs(id) ON DELETE CASCADE,
  PRIMARY KEY(user_id, program_id));
CREATE TABLE IF NOT EXISTS catalogue_rights(
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  procedure_code TEXT NOT NULL COLLATE NOCASE,
  folder TEXT NOT NULL COLLATE NOCASE,
  PRIMARY KEY(user_id, procedure_code, folder));
CREATE TABLE IF NOT EXISTS temporary_users(
  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  program_id INTEGER NOT NULL,
  host TEXT NOT NULL, pid INTEGER NOT NULL, pid_start INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS started_programs(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL,
  title TEXT NOT NULL,
  host TEXT NOT NULL, pid INTEGER NOT NULL, pid_start INTEGER NOT NULL,
  started_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE IF NOT EXISTS program_locks(
  name TEXT PRIMARY KEY COLLATE NOCASE,
  title TEXT NOT NULL COLLATE NOCASE,
  user_id INTEGER NOT NULL,
  user_name TEXT NOT NULL,
  host TEXT NOT NULL, pid INTEGER NOT NULL, pid_start INTEGER NOT NULL,
  taken_at TEXT NOT NULL DEFAULT (datetime('now')));
)SQL";

// A prepared statement with positional parameters, finalised on scope exit.
class Stmt {
 public:
  // A failed prepare leaves st_ null. Bind then does nothing and Step returns SQLITE_ERROR, so
  // callers see the failure at Run or Step rather than here.
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) st_ = nullptr;
  }
  // sqlite3_finalize accepts a null statement, so a failed prepare needs no special case.
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  bool ok() const { return st_ != nullptr; }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as the result of p.Title()
  // may die before Step. Returning *this lets binds chain.
  Stmt& Bind(int i, const std::string& v) {
    if (st_) sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Bind(int i, int64_t v) {
    if (st_) sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return st_ ? sqlite3_step(st_) : SQLITE_ERROR; }
  // True only for SQLITE_DONE. A statement that yields a row counts as failed here, so Run suits
  // only statements that return nothing.
  bool Run() { return Step() == SQLITE_DONE; }
  int64_t Int(int col) const { return sqlite3_column_int64(st_, col); }
  // The byte count keeps text with embedded NULs whole; it is read after sqlite3_column_text so it
  // measures the text form. A NULL column gives an empty string.
  std::string Text(int col) const {
    const unsigned char* t = sqlite3_column_text(st_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st_, col)) : std::string();
  }
  // Reports the connection's latest error, which may come from another statement on db_.
  std::string Error() const { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// The order must match the indices in UserFromRow. The last column yields only 0 or 1 for whether
// a hash is stored, so the hash itself never reaches a CatalogueUser.
constexpr const char* kUserColumns =
    "id, number, name, alias, ipovedente, maximize_window, resize_window, brightness, "
    "resize_grid, temporary, password_hash <> ''";

// The narrowing casts assume the stored values fit the field types; column 10 becomes HasPassword.
CatalogueUser UserFromRow(const Stmt& s) {
  CatalogueUser u;
  u.Id = static_cast<int32_t>(s.Int(0));
  u.Number = static_cast<int16_t>(s.Int(1));
  u.name = s.Text(2);
  u.Alias = s.Text(3);
  u.Ipovedente = s.Int(4) != 0;
  u.MaximizeWindow = s.Int(5) != 0;
  u.ResizeWindow = s.Int(6) != 0;
  u.Brightness = static_cast<int32_t>(s.Int(7));
  u.ResizeGrid = s.Int(8) != 0;
  u.Temporary = s.Int(9) != 0;
  u.HasPassword = s.Int(10) != 0;
  return u;
}

// Prefixed with p. because GetUserPrograms joins rights and users, and users also has an id
// column. The order must match ProgramFromRow.
constexpr const char* kProgramColumns =
    "p.id, p.key, p.year, p.name, p.procedure, p.year_index, p.cat_lenght, p.dati_drive, "
    "p.archive_drive, p.drive, p.complete_path, p.file_name, p.icon16x16";

CatalogueProgram ProgramFromRow(const Stmt& s) {
  CatalogueProgram p;
  p.Id = static_cast<int32_t>(s.Int(0));
  p.Key = s.Text(1);
  p.Year = s.Text(2);
  p.name = s.Text(3);
  p.Procedure = static_cast<int16_t>(s.Int(4));
  p.YearIndex = static_cast<int16_t>(s.Int(5));
  p.CatLenght = static_cast<int32_t>(s.Int(6));
  p.DatiDrive = s.Text(7);
  p.ArchiveDrive = s.Text(8);
  p.Drive = s.Text(9);
  p.CompletePath = s.Text(10);
  p.FileName = s.Text(11);
  p.Icon16x16 = s.Text(12);
  return p;
}

// Reads host, pid and start time from three consecutive columns starting at firstCol, in the order
// the temporary_users, started_programs and program_locks queries list them.
ProcessIdentity OwnerFromRow(const Stmt& s, int firstCol) {
  return ProcessIdentity{s.Text(firstCol), s.Int(firstCol + 1), s.Int(firstCol + 2)};
}

}  // namespace

// Case-insensitive linear search, matching the NOCASE collation of program_attributes.name. An
// absent attribute and an empty value both return an empty string.
std::string CatalogueProgram::getAttribute(const std::string& attributeName) const {
  for (const auto& [k, v] : Attributes) {
    if (k.size() == attributeName.size() &&
        std::equal(k.begin(), k.end(), attributeName.begin(),
                   [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); }))
      return v;
  }
  return {};
}

std::string ProcedureCode(int16_t procedure) {
  const ProcedureInfo* p = FindProcedure(procedure);
  return p ? p->code : "";
}

// Program titles start with this key, not with ProcedureCode: procedure 14 gives "VAR" here and
// "IMP" there.
std::string ProgramKey(int16_t procedure) {
  const ProcedureInfo* p = FindProcedure(procedure);
  return p ? p->key : "";
}

// Indices 1 and 2 map to a year. Any other index, such as 0 for the procedures without a year,
// gives an empty string.
std::string YearOfIndex(int16_t yearIndex) {
  if (yearIndex == 1) return "2024";
  if (yearIndex == 2) return "2023";
  return "";
}

// For example, (14, 1) gives "VAR" + "2024" = "VAR2024", and (16, 0) gives "DBC" alone.
std::string ProgramTitle(int16_t procedure, int16_t yearIndex) {
  return ProgramKey(procedure) + YearOfIndex(yearIndex);
}

// Builds the default program rows for a new catalogue. Every row's procedure is in kProcedures,
// which the FindProcedure dereference below relies on.
std::vector<CatalogueProgram> StandardPrograms(const std::string& programDrive,
                                               const std::string& archiveDrive,
                                               const std::string& rootPath) {
  struct Row {
    int16_t procedure, yearIndex;
    const char* folder;  // under the root
    const char* file;
  };
  const Row rows[] = {
      {14, 1, "\\2024\\IMP-2024", "IMP2024.EXE"}, {14, 2, "\\2023\\IMP-2023", "IMP2023.EXE"},
      {4, 2, "\\2023\\T60-2023", "T602023.EXE"},  {16, 0, "\\DBC", "DBC.EXE"},
      {35, 0, "\\IRA", "IRA.EXE"},
  };
  std::vector<CatalogueProgram> out;
  for (const Row& r : rows) {
    CatalogueProgram p;
    p.Key = ProgramKey(r.procedure);
    p.Year = YearOfIndex(r.yearIndex);
    // Procedure 14 with index 1 gives "Calcolo Imposte 2024". Procedure 16, which has no year,
    // gives "Archivi Comuni" with no trailing blank.
    p.name = std::string(FindProcedure(r.procedure)->name) + (p.Year.empty() ? "" : " " + p.Year);
    p.Procedure = r.procedure;
    p.YearIndex = r.yearIndex;
    p.Drive = programDrive;
    p.ArchiveDrive = archiveDrive;
    // DatiDrive and ArchiveDrive both take the archive drive.
    p.DatiDrive = archiveDrive;
    // With rootPath "CTB", the first row gives "\CTB\2024\IMP-2024".
    p.CompletePath = "\\" + rootPath + r.folder;
    p.FileName = r.file;
    out.push_back(p);
  }
  return out;
}

// me_ is fixed at construction, so every row this object writes for its own process carries this
// host, pid and start time.
UserCatalogue::UserCatalogue(const PathMap& paths) : paths_(paths), me_(CurrentProcess()) {}

// sqlite3_close accepts null, so a catalogue that was never opened closes without error.
UserCatalogue::~UserCatalogue() { sqlite3_close(db_); }

// Always returns false, so callers can write return Fail(...). SQLite's message is appended only
// when the connection's last result code is not SQLITE_OK, SQLITE_DONE or SQLITE_ROW, so a check
// that merely found no row adds no SQLite text.
bool UserCatalogue::Fail(const std::string& what) {
  lastError_ = what;
  if (db_ && sqlite3_errcode(db_) != SQLITE_OK && sqlite3_errcode(db_) != SQLITE_DONE &&
      sqlite3_errcode(db_) != SQLITE_ROW)
    lastError_ += " (" + std::string(sqlite3_errmsg(db_)) + ")";
  return false;
}

// Runs every statement in sql. On failure, SQLite's message (or a generic one when SQLite gives
// none) replaces lastError_, and the buffer SQLite allocated is freed.
bool UserCatalogue::Exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
  lastError_ = err ? err : "errore del catalogo utenti";
  sqlite3_free(err);
  return false;
}

// IMMEDIATE takes the write lock at BEGIN, so another connection cannot write between the checks
// and inserts that follow. The wait for that lock is bounded by the busy timeout set in Open.
bool UserCatalogue::Begin() { return Exec("BEGIN IMMEDIATE"); }
bool UserCatalogue::Commit() { return Exec("COMMIT"); }
// Errors are ignored because it is called after failures, including a failed COMMIT, when there
// may be no open transaction.
void UserCatalogue::Rollback() { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

std::string UserCatalogue::CataloguePath(const PathMap& paths, const std::string& folder) {
  std::string f = folder;
  while (!f.empty() && (f.back() == '\\' || f.back() == '/')) f.pop_back();
  return paths.Host(f + "\\Utenti\\utenti.db");
}

namespace {

// The catalogue holds the password hashes: other accounts may not read it or its journal.
void KeepPrivate(const std::string& hostPath) {
  // The database and its -wal and -shm files are each checked; a file that does not exist is
  // skipped.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string path = hostPath + suffix;
    // O_NOFOLLOW refuses a symbolic link and O_NONBLOCK keeps open from waiting on a FIFO, so the
    // checks below apply to the file actually opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // The mode changes only for a regular file with one link, owned by the effective user, that
    // grants something to others. The mask 0770 clears the other-user bits and also the setuid,
    // setgid and sticky bits.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid() &&
        (st.st_mode & S_IRWXO) != 0)
      ::fchmod(fd, st.st_mode & 0770);
    ::close(fd);
  }
}

// Creates the empty catalogue file readable and writable by its owner only, before SQLite
// gives it (and its -wal and -shm files, which take its mode) the umask's mode.
bool CreatePrivateFile(const std::string& hostPath) {
  // O_EXCL fails if the file already exists, so an existing file is never taken over. SQLite then
  // opens the empty file as a new database.
  const int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

// Closes any previous database and forgets the logged-in user first, so after a failed Open db_ is
// null. With create, the file is made and the schema written. Without create, the file must
// already exist (there is no SQLITE_OPEN_CREATE) and must contain a users table.
bool UserCatalogue::Open(const std::string& hostPath, bool create) {
  sqlite3_close(db_);
  db_ = nullptr;
  current_.reset();
  if (hostPath.empty()) return Fail("percorso del catalogo utenti non valido");
  if (create && !CreatePrivateFile(hostPath))
    return Fail("catalogo utenti " + hostPath + " non creabile: " + std::strerror(errno));
  // An existing catalogue has its permissions narrowed before SQLite opens it.
  if (!create) KeepPrivate(hostPath);
  int flags = SQLITE_OPEN_READWRITE;
  // sqlite3_open_v2 can return a handle even when it fails, so the handle is closed here as well.
  if (sqlite3_open_v2(hostPath.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    Fail("catalogo utenti " + hostPath + " non apribile");
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  // Statements wait up to 10000 ms for a lock held by another connection before returning
  // SQLITE_BUSY.
  sqlite3_busy_timeout(db_, 10000);
  // Foreign keys are set per connection in SQLite; without this the ON DELETE CASCADE clauses do
  // nothing.
  if (!Exec("PRAGMA foreign_keys = ON")) return false;
  if (create) return Exec(kSchema);
  bool isCatalogue = false;
  {
    // Finalised before the database may be closed below: an open statement keeps it open.
    Stmt check(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'users'");
    // A file that opens as SQLite but lacks a users table is rejected.
    isCatalogue = check.Step() == SQLITE_ROW && check.Int(0) > 0;
  }
  if (!isCatalogue) {
    sqlite3_close(db_);
    db_ = nullptr;
    return Fail("il file " + hostPath + " non e' un catalogo utenti");
  }
  return true;
}

// folder_ keeps no trailing backslashes because LockFolder appends to it. The catalogue file must
// exist as a regular file before Open runs without create.
bool UserCatalogue::Initialize(const std::string& folder) {
  folder_ = folder;
  while (!folder_.empty() && folder_.back() == '\\') folder_.pop_back();
  std::string host = CataloguePath(paths_, folder_);
  std::error_code ec;
  if (host.empty() || !std::filesystem::is_regular_file(host, ec))
    return Fail("catalogo utenti " + folder_ + "\\Utenti\\utenti.db non trovato");
  return Open(host, false);
}

// Clears folder_, so a catalogue opened by host path has no lock folder. ReleaseLockFiles then
// only drops dead entries, and GetLockUserName returns empty for .ope names.
bool UserCatalogue::OpenHost(const std::string& hostPath) {
  folder_.clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(hostPath, ec))
    return Fail("catalogo utenti " + hostPath + " non trovato");
  return Open(hostPath, false);
}

std::string UserCatalogue::LockFolder() const {
  return folder_.empty() ? std::string() : folder_ + "\\Utenti\\Lock";
}

// Refuses an existing path and creates missing parent folders. It then writes programs and users
// in one transaction on a separate catalogue built with an empty PathMap. Programs go first
// because InsertUser looks rights up by program title.
bool UserCatalogue::Create(const std::string& hostPath, const CatalogueSeed& seed, std::string& error) {
  std::error_code ec;
  if (std::filesystem::exists(hostPath, ec)) {
    error = "il catalogo utenti " + hostPath + " esiste gia'";
    return false;
  }
  std::filesystem::path parent = std::filesystem::path(hostPath).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  PathMap none;
  UserCatalogue cat(none);
  bool ok = cat.Open(hostPath, true) && cat.Begin();
  // The && chain short-circuits, so after the first failure nothing else runs and lastError_ keeps
  // that failure's message.
  for (const auto& p : seed.Programs) ok = ok && cat.InsertProgram(p);
  for (const auto& u : seed.Users) ok = ok && cat.InsertUser(u, false, nullptr);
  ok = ok && cat.Commit();
  if (!ok) {
    error = cat.LastError();
    // The connection is closed before the file is removed, so no half-built catalogue is left and
    // a later Create on the same path is not refused.
    sqlite3_close(cat.db_);
    cat.db_ = nullptr;
    std::filesystem::remove(hostPath, ec);
  }
  return ok;
}

// Inserts the program row, then each attribute under the new row id. UNIQUE on title and on
// (procedure, year_index) makes a duplicate program fail. Attributes inserted before a failure
// stay unless the caller rolls back.
bool UserCatalogue::InsertProgram(const CatalogueProgram& p) {
  Stmt s(db_,
         "INSERT INTO programs(title, key, year, name, procedure, year_index, cat_lenght, "
         "dati_drive, archive_drive, drive, complete_path, file_name, icon16x16) "
         "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
  s.Bind(1, p.Title()).Bind(2, p.Key).Bind(3, p.Year).Bind(4, p.name).Bind(5, int64_t{p.Procedure});
  s.Bind(6, int64_t{p.YearIndex}).Bind(7, int64_t{p.CatLenght}).Bind(8, p.DatiDrive);
  s.Bind(9, p.ArchiveDrive).Bind(10, p.Drive).Bind(11, p.CompletePath).Bind(12, p.FileName);
  s.Bind(13, p.Icon16x16);
  if (!s.Run()) return Fail("programma " + p.Title() + " non inseribile");
  // The rowid of the INSERT just run on this connection, which is programs.id.
  int64_t id = sqlite3_last_insert_rowid(db_);
  for (const auto& [name, value] : p.Attributes) {
    Stmt a(db_, "INSERT INTO program_attributes(program_id, name, value) VALUES(?,?,?)");
    if (!a.Bind(1, id).Bind(2, name).Bind(3, value).Run())
      return Fail("attributo " + name + " del programma " + p.Title() + " non inseribile");
  }
  return true;
}

// Numbers must be positive, and numbers from kFirstTemporaryUserNumber up are allowed only when
// temporary is set. An empty password stores an empty hash, which kUserColumns reports as
// HasPassword false.
bool UserCatalogue::InsertUser(const SeedUser& u, bool temporary, int32_t* newId) {
  if (u.Number <= 0) return Fail("numero utente " + std::to_string(u.Number) + " non valido");
  if (!temporary && u.Number >= kFirstTemporaryUserNumber)
    return Fail("i numeri utente da " + std::to_string(kFirstTemporaryUserNumber) +
                " in su sono riservati agli utenti temporanei");
  if (u.Name.empty()) return Fail("nome utente vuoto");
  std::string hash;
  if (!u.Password.empty()) {
    hash = HashPassword(u.Password);
    if (hash.empty()) return Fail("impossibile calcolare l'hash della password");
  }
  Stmt s(db_,
         "INSERT INTO users(number, name, alias, password_hash, ipovedente, maximize_window, "
         "resize_window, brightness, resize_grid, temporary) VALUES(?,?,?,?,?,?,?,?,?,?)");
  s.Bind(1, int64_t{u.Number}).Bind(2, u.Name).Bind(3, u.Alias).Bind(4, hash);
  s.Bind(5, int64_t{u.Ipovedente}).Bind(6, int64_t{u.MaximizeWindow}).Bind(7, int64_t{u.ResizeWindow});
  s.Bind(8, int64_t{u.Brightness}).Bind(9, int64_t{u.ResizeGrid}).Bind(10, int64_t{temporary});
  if (!s.Run()) return Fail("utente " + std::to_string(u.Number) + " " + u.Name + " non inseribile");
  int64_t id = sqlite3_last_insert_rowid(db_);
  if (newId) *newId = static_cast<int32_t>(id);
  for (const auto& title : u.Programs) {
    Stmt r(db_, "INSERT OR IGNORE INTO rights(user_id, program_id) SELECT ?, id FROM programs WHERE title = ?");
    // INSERT ... SELECT inserts nothing when no program has that title, and sqlite3_changes then
    // returns 0, which is reported as a missing program.
    if (!r.Bind(1, id).Bind(2, title).Run() || sqlite3_changes(db_) == 0)
      return Fail("programma " + title + " non presente nel catalogo");
  }
  for (const auto& [code, folders] : u.Catalogues) {
    for (const auto& folder : folders) {
      // A folder of '*' here is matched by IsEnabledCatalogue for every folder of that procedure
      // code.
      Stmt c(db_, "INSERT OR IGNORE INTO catalogue_rights(user_id, procedure_code, folder) VALUES(?,?,?)");
      if (!c.Bind(1, id).Bind(2, code).Bind(3, folder).Run())
        return Fail("archivio " + folder + " non inseribile");
    }
  }
  return true;
}

// An empty param is not bound, so ? stays NULL and any condition on it matches nothing. Attributes
// are read with a second statement per program, only after the row statement has finished
// stepping. Statement failures give an empty or partial list.
std::vector<CatalogueProgram> UserCatalogue::QueryPrograms(const char* sql, const std::string& param) {
  std::vector<CatalogueProgram> out;
  if (!db_) return out;
  Stmt s(db_, sql);
  if (!param.empty()) s.Bind(1, param);
  while (s.Step() == SQLITE_ROW) out.push_back(ProgramFromRow(s));
  for (auto& p : out) {
    Stmt a(db_, "SELECT name, value FROM program_attributes WHERE program_id = ?");
    a.Bind(1, int64_t{p.Id});
    while (a.Step() == SQLITE_ROW) p.Attributes[a.Text(0)] = a.Text(1);
  }
  return out;
}

// Returns nullopt only when no database is open; an empty catalogue or a failed query gives an
// empty vector.
std::optional<std::vector<CatalogueProgram>> UserCatalogue::GetAllPrograms() {
  if (!db_) {
    Fail("catalogo utenti non aperto");
    return std::nullopt;
  }
  return QueryPrograms((std::string("SELECT ") + kProgramColumns + " FROM programs p ORDER BY p.id").c_str(), "");
}

std::vector<CatalogueProgram> UserCatalogue::GetUserPrograms(int16_t userNumber) {
  std::string sql = std::string("SELECT ") + kProgramColumns +
                    " FROM programs p JOIN rights r ON r.program_id = p.id JOIN users u ON u.id = r.user_id"
                    " WHERE u.number = ? ORDER BY p.id";
  // The number is bound as text. The INTEGER affinity of users.number makes SQLite compare it as a
  // number, so "5" matches 5.
  return QueryPrograms(sql.c_str(), std::to_string(userNumber));
}

// When no program has this title, a blank one is built from the title itself. "IMP2024" gives Key
// "IMP" and Year "2024"; a title of four characters or fewer becomes the Key with an empty Year.
CatalogueProgram UserCatalogue::GetUnknownProgram(const std::string& title) {
  std::string sql = std::string("SELECT ") + kProgramColumns + " FROM programs p WHERE p.title = ?";
  auto found = QueryPrograms(sql.c_str(), title);
  if (!found.empty()) return found.front();
  CatalogueProgram blank;
  blank.Key = title.size() > 4 ? title.substr(0, title.size() - 4) : title;
  blank.Year = title.size() > 4 ? title.substr(title.size() - 4) : "";
  return blank;
}

// Does not check db_; Grant and Revoke reach it only after GetUserByNumber, which does.
std::optional<int32_t> UserCatalogue::ProgramIdOf(const std::string& title) {
  Stmt s(db_, "SELECT id FROM programs WHERE title = ?");
  s.Bind(1, title);
  if (s.Step() != SQLITE_ROW) return std::nullopt;
  return static_cast<int32_t>(s.Int(0));
}

// where must use ?1 for the single bound value. A missing row returns nullopt without touching
// lastError_, so callers that need a message set it themselves.
std::optional<CatalogueUser> UserCatalogue::FindUser(const char* where, const std::string& value) {
  if (!db_) {
    Fail("catalogo utenti non aperto");
    return std::nullopt;
  }
  std::string sql = std::string("SELECT ") + kUserColumns + " FROM users WHERE " + where;
  Stmt s(db_, sql.c_str());
  s.Bind(1, value);
  if (s.Step() != SQLITE_ROW) return std::nullopt;
  return UserFromRow(s);
}

std::optional<CatalogueUser> UserCatalogue::GetUserByNumber(int16_t number) {
  // CAST makes the text-bound number compare as an integer.
  auto u = FindUser("number = CAST(?1 AS INTEGER)", std::to_string(number));
  if (!u) lastError_ = "utente numero " + std::to_string(number) + " non presente nel catalogo";
  return u;
}

std::string UserCatalogue::GetAlias(int16_t number) {
  auto u = FindUser("number = CAST(?1 AS INTEGER)", std::to_string(number));
  return u ? u->Alias : std::string();
}

int32_t UserCatalogue::GetUserBrightness(const std::string& userName) {
  // name has NOCASE collation, so the lookup ignores ASCII case.
  auto u = FindUser("name = ?1", userName);
  if (!u) {
    lastError_ = "utente " + userName + " non presente nel catalogo";
    // -9999 is the value returned for an unknown user, and lastError_ names the user.
    return -9999;
  }
  return u->Brightness;
}

bool UserCatalogue::GetUserResizeGrid(const std::string& userName) {
  auto u = FindUser("name = ?1", userName);
  return u && u->ResizeGrid;
}

bool UserCatalogue::HasRight(const CatalogueUser& user, const std::string& title) {
  if (!db_) return false;
  // Rights are matched by program title through the join, not by program id.
  Stmt s(db_, "SELECT 1 FROM rights r JOIN programs p ON p.id = r.program_id WHERE r.user_id = ? AND p.title = ?");
  s.Bind(1, int64_t{user.Id}).Bind(2, title);
  return s.Step() == SQLITE_ROW;
}

bool UserCatalogue::IsEnabledCatalogue(const CatalogueUser& user, const std::string& folder,
                                       const std::string& procedureCode) {
  if (!db_) return false;
  // A row with folder '*' enables every folder of that procedure code. Folder and code compare
  // without regard to ASCII case.
  Stmt s(db_,
         "SELECT 1 FROM catalogue_rights WHERE user_id = ? AND procedure_code = ? "
         "AND (folder = ? OR folder = '*')");
  s.Bind(1, int64_t{user.Id}).Bind(2, procedureCode).Bind(3, folder);
  return s.Step() == SQLITE_ROW;
}

// Each caller runs it inside its own BEGIN IMMEDIATE, so the sweep and the caller's next steps see
// the same rows. Each table's ids are collected while its select runs and deleted only after that
// statement is finalised. For temporary_users, the users row is deleted and the cascade removes
// the temporary_users row and the user's rights.
void UserCatalogue::DropDeadEntries() {
  struct Dead {
    const char* select;
    const char* remove;
  };
  const Dead tables[] = {
      {"SELECT user_id, host, pid, pid_start FROM temporary_users", "DELETE FROM users WHERE id = ?"},
      {"SELECT id, host, pid, pid_start FROM started_programs", "DELETE FROM started_programs WHERE id = ?"},
      {"SELECT rowid, host, pid, pid_start FROM program_locks", "DELETE FROM program_locks WHERE rowid = ?"},
  };
  for (const Dead& t : tables) {
    std::vector<int64_t> dead;
    {
      Stmt s(db_, t.select);
      while (s.Step() == SQLITE_ROW)
        if (!IsAlive(OwnerFromRow(s, 1))) dead.push_back(s.Int(0));
    }
    // Failed deletes are ignored; such a row is tried again on the next sweep.
    for (int64_t id : dead) Stmt(db_, t.remove).Bind(1, id).Run();
  }
}

// Returns the new user's name, or an empty string with lastError_ set. The user is tied to this
// process through temporary_users, and Login accepts it only from the same host and pid, with the
// name as password.
std::string UserCatalogue::NewUserTemp(int32_t programId) {
  if (!db_) {
    Fail("catalogo utenti non aperto");
    return {};
  }
  if (!Begin()) return {};
  // Dead temporary users are dropped first so their numbers can be reused below.
  DropDeadEntries();
  {
    Stmt p(db_, "SELECT 1 FROM programs WHERE id = ?");
    if (p.Bind(1, int64_t{programId}).Step() != SQLITE_ROW) {
      Rollback();
      Fail("programma " + std::to_string(programId) + " non presente nel catalogo");
      return {};
    }
  }
  int16_t number = 0;
  // Tries kFirstTemporaryUserNumber, then each following number, for at most kMaxTemporaryUsers
  // slots, stopping at the first number no user has. number stays 0 when every slot is taken.
  for (int slot = 0; slot < kMaxTemporaryUsers && number == 0; ++slot) {
    int16_t candidate = static_cast<int16_t>(kFirstTemporaryUserNumber + slot);
    Stmt used(db_, "SELECT 1 FROM users WHERE number = ?");
    if (used.Bind(1, int64_t{candidate}).Step() != SQLITE_ROW) number = candidate;
  }
  if (number == 0) {
    Rollback();
    Fail("Numero utenti superiore a 99.");
    return {};
  }
  SeedUser temp;
  temp.Number = number;
  temp.Name = "TEMP" + std::to_string(number);
  int32_t id = 0;
  // temporary=true lets InsertUser accept a number in the reserved range. temp has no password,
  // programs or catalogues, so its one right is added next.
  bool ok = InsertUser(temp, true, &id);
  ok = ok && Stmt(db_, "INSERT INTO rights(user_id, program_id) VALUES(?, ?)")
                 .Bind(1, int64_t{id}).Bind(2, int64_t{programId}).Run();
  ok = ok && Stmt(db_, "INSERT INTO temporary_users(user_id, program_id, host, pid, pid_start) VALUES(?,?,?,?,?)")
                 .Bind(1, int64_t{id}).Bind(2, int64_t{programId}).Bind(3, me_.Host)
                 .Bind(4, me_.Pid).Bind(5, me_.StartTime).Run();
  // A failed COMMIT leaves the transaction open, so Rollback runs in both cases.
  if (!ok || !Commit()) {
    Rollback();
    Fail("utente temporaneo non creato");
    return {};
  }
  return temp.Name;
}

// Clears current_ first, so a failed Login leaves nobody logged in. A temporary user must belong
// to this host and pid and give its own name as password; other users are checked against the
// stored hash.
bool UserCatalogue::Login(const std::string& userName, const std::string& password) {
  current_.reset();
  auto u = FindUser("name = ?1", userName);
  if (!u) return Fail("utente " + userName + " non presente nel catalogo");
  if (u->Temporary) {
    Stmt s(db_, "SELECT host, pid, pid_start FROM temporary_users WHERE user_id = ?");
    s.Bind(1, int64_t{u->Id});
    if (s.Step() != SQLITE_ROW) return Fail("utente temporaneo " + userName + " non valido");
    ProcessIdentity owner = OwnerFromRow(s, 0);
    // Only host and pid are compared here, not the start time.
    if (owner.Host != me_.Host || owner.Pid != me_.Pid || password != userName)
      return Fail("utente temporaneo " + userName + " di un altro processo");
  } else {
    Stmt s(db_, "SELECT password_hash FROM users WHERE id = ?");
    s.Bind(1, int64_t{u->Id});
    if (s.Step() != SQLITE_ROW || !VerifyPassword(password, s.Text(0)))
      return Fail("nome utente o password errati");
  }
  current_ = u;
  return true;
}

// A missing right returns false with showAsError left false, while an unopened catalogue or a
// failed insert sets it true. The row records this process. For another processId it records the
// same host with start time 0, which IsAlive accepts for whatever process has that pid.
bool UserCatalogue::StartProgram(const CatalogueUser& user, const std::string& title,
                                 int64_t processId, bool& showAsError) {
  showAsError = false;
  if (!db_) {
    showAsError = true;
    return Fail("catalogo utenti non aperto");
  }
  if (!HasRight(user, title))
    return Fail("l'utente " + user.name + " non e' abilitato ad utilizzare il programma " + title);
  ProcessIdentity who = me_;
  if (processId != me_.Pid) who = ProcessIdentity{me_.Host, processId, 0};
  bool ok = Stmt(db_, "INSERT INTO started_programs(user_id, title, host, pid, pid_start) VALUES(?,?,?,?,?)")
                .Bind(1, int64_t{user.Id}).Bind(2, title).Bind(3, who.Host).Bind(4, who.Pid)
                .Bind(5, who.StartTime).Run();
  if (!ok) {
    showAsError = true;
    return Fail("registrazione del programma " + title + " non riuscita");
  }
  return true;
}

bool UserCatalogue::EndProgram(const CatalogueUser& user, const std::string& title) {
  if (!db_) return Fail("catalogo utenti non aperto");
  // Only rows recorded with this process's pid are deleted. For a temporary user the users row
  // goes too, and the cascade removes its rights and its temporary_users row.
  bool ok = Stmt(db_, "DELETE FROM started_programs WHERE user_id = ? AND title = ? AND host = ? AND pid = ?")
                .Bind(1, int64_t{user.Id}).Bind(2, title).Bind(3, me_.Host).Bind(4, me_.Pid).Run();
  if (ok && user.Temporary) {
    ok = Stmt(db_, "DELETE FROM users WHERE id = ? AND temporary = 1").Bind(1, int64_t{user.Id}).Run();
  }
  if (!ok) return Fail("chiusura del programma " + title + " non registrata");
  return true;
}

// Drops dead entries in a transaction of its own. Then each .ope file in the lock folder whose
// name starts with the title and a dash is passed to DeleteIfFree. A missing lock folder sets ec
// and the loop runs no times.
bool UserCatalogue::ReleaseLockFiles(const std::string& title) {
  if (!db_) return Fail("catalogo utenti non aperto");
  if (!Begin()) return false;
  DropDeadEntries();
  if (!Commit()) {
    Rollback();
    return false;
  }
  std::string folder = LockFolder();
  if (folder.empty()) return true;
  std::string host = paths_.Host(folder);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(host, ec)) {
    std::string name = entry.path().filename().string();
    // rfind at position 0 tests for a prefix. With title "IMP2024", "IMP2024-3.ope" matches and
    // "IMP20245-1.ope" does not.
    if (name.rfind(title + "-", 0) == 0 && entry.path().extension() == ".ope") DeleteIfFree(entry.path().string());
  }
  return true;
}

// "IMP2024.lck" gives "IMP2024". Otherwise the result is the part before the first underscore, so
// "IMP2024_OP" gives "IMP2024"; a name with neither is returned whole. The .lck test comes first,
// so "A_B.lck" gives "A_B".
std::string UserCatalogue::LockTitleOf(const std::string& lockName) const {
  std::string t = lockName;
  if (t.size() > 4 && t.compare(t.size() - 4, 4, ".lck") == 0) return t.substr(0, t.size() - 4);
  size_t us = t.find('_');
  return us == std::string::npos ? t : t.substr(0, us);
}

// True only when another process still alive holds a program lock on the lock's title; rows of
// this process never count.
bool UserCatalogue::LockFileExists(const std::string& lockFile) {
  if (!db_) return false;
  std::string title = LockTitleOf(lockFile);
  Stmt s(db_, "SELECT host, pid, pid_start FROM program_locks WHERE title = ?");
  s.Bind(1, title);
  while (s.Step() == SQLITE_ROW) {
    ProcessIdentity owner = OwnerFromRow(s, 0);
    bool mine = owner.Host == me_.Host && owner.Pid == me_.Pid;
    if (!mine && IsAlive(owner)) return true;
  }
  return false;
}

// .ope names are answered from the file in the lock folder, using key UserName of section Lock.
// Other names are answered from program_locks, taking the earliest live holder of the title.
std::string UserCatalogue::GetLockUserName(const std::string& lockFile) {
  if (lockFile.size() > 4 && lockFile.compare(lockFile.size() - 4, 4, ".ope") == 0) {
    std::string folder = LockFolder();
    if (folder.empty()) return {};
    auto text = ReadWholeFile(paths_.Host(folder + "\\" + lockFile));
    if (!text) return {};
    return IniValue(*text, "Lock", "UserName").value_or("");
  }
  if (!db_) return {};
  Stmt s(db_, "SELECT user_name, host, pid, pid_start FROM program_locks WHERE title = ? ORDER BY taken_at");
  s.Bind(1, LockTitleOf(lockFile));
  while (s.Step() == SQLITE_ROW)
    if (IsAlive(OwnerFromRow(s, 1))) return s.Text(0);
  return {};
}

// Runs in one IMMEDIATE transaction: dead entries are dropped, then the lock is refused if any
// other process has started this title or holds a lock on it. Rows of this process are ignored, so
// taking the lock again, or while running the program, succeeds.
bool UserCatalogue::TakeProgramLock(const std::string& lockName, const std::string& title,
                                    const CatalogueUser& owner) {
  if (!db_) return Fail("catalogo utenti non aperto");
  if (!Begin()) return false;
  DropDeadEntries();
  auto others = [&](const char* sql) {
    Stmt s(db_, sql);
    s.Bind(1, title);
    while (s.Step() == SQLITE_ROW) {
      ProcessIdentity who = OwnerFromRow(s, 0);
      if (!(who.Host == me_.Host && who.Pid == me_.Pid)) return true;
    }
    return false;
  };
  if (others("SELECT host, pid, pid_start FROM started_programs WHERE title = ?") ||
      others("SELECT host, pid, pid_start FROM program_locks WHERE title = ?")) {
    Rollback();
    return Fail("Funzione non attivabile. Ci sono altri utenti!");
  }
  // INSERT OR REPLACE keys on name, ignoring case, so taking the same name again overwrites its
  // holder and time instead of failing.
  bool ok = Stmt(db_,
                 "INSERT OR REPLACE INTO program_locks(name, title, user_id, user_name, host, pid, pid_start) "
                 "VALUES(?,?,?,?,?,?,?)")
                .Bind(1, lockName).Bind(2, title).Bind(3, int64_t{owner.Id}).Bind(4, owner.name)
                .Bind(5, me_.Host).Bind(6, me_.Pid).Bind(7, me_.StartTime).Run();
  if (!ok || !Commit()) {
    Rollback();
    return Fail("blocco esclusivo " + lockName + " non registrato");
  }
  return true;
}

// Only rows of this host and pid are deleted. A name held by another process, or not held at all,
// still counts as success.
bool UserCatalogue::DropProgramLock(const std::string& lockName) {
  if (!db_) return Fail("catalogo utenti non aperto");
  if (!Stmt(db_, "DELETE FROM program_locks WHERE name = ? AND host = ? AND pid = ?")
           .Bind(1, lockName).Bind(2, me_.Host).Bind(3, me_.Pid).Run())
    return Fail("blocco esclusivo " + lockName + " non rilasciato");
  return true;
}

bool UserCatalogue::LockOpExclusive(const std::string& lockName, const CatalogueUser& owner) {
  // The title comes from the lock name, so "IMP2024_X" locks title "IMP2024".
  return TakeProgramLock(lockName, LockTitleOf(lockName), owner);
}

bool UserCatalogue::UnLockOpExclusive(const std::string& lockName) { return DropProgramLock(lockName); }

bool UserCatalogue::LockProgram(const std::string& title, int32_t /*programId*/,
                                const std::string& lockFile, const CatalogueUser& owner) {
  return TakeProgramLock(lockFile, title, owner);
}

bool UserCatalogue::UnlockProgram(const std::string& /*title*/, int32_t /*programId*/,
                                  const std::string& lockFile) {
  return DropProgramLock(lockFile);
}

// Sorted by user number; temporary users are left out unless withTemporary is set.
std::vector<CatalogueUser> UserCatalogue::ListUsers(bool withTemporary) {
  std::vector<CatalogueUser> out;
  if (!db_) return out;
  std::string sql = std::string("SELECT ") + kUserColumns + " FROM users" +
                    (withTemporary ? "" : " WHERE temporary = 0") + " ORDER BY number";
  Stmt s(db_, sql.c_str());
  while (s.Step() == SQLITE_ROW) out.push_back(UserFromRow(s));
  return out;
}

// The user and its rights go in one transaction, so a failure on any program title leaves none of
// them stored.
bool UserCatalogue::AddUser(const SeedUser& user) {
  if (!db_) return Fail("catalogo utenti non aperto");
  if (!Begin()) return false;
  if (!InsertUser(user, false, nullptr)) {
    std::string why = lastError_;
    Rollback();
    lastError_ = why;
    return false;
  }
  return Commit();
}

bool UserCatalogue::SetPassword(int16_t number, const std::string& password) {
  if (!db_) return Fail("catalogo utenti non aperto");
  auto u = GetUserByNumber(number);
  // Temporary users are reported as absent, so their password cannot be set.
  if (!u || u->Temporary) return Fail("utente numero " + std::to_string(number) + " non presente nel catalogo");
  std::string hash = HashPassword(password);
  if (hash.empty()) return Fail("impossibile calcolare l'hash della password");
  return Stmt(db_, "UPDATE users SET password_hash = ? WHERE id = ?").Bind(1, hash).Bind(2, int64_t{u->Id}).Run()
             ? true
             : Fail("password non registrata");
}

// Returns false for an unknown number and for a wrong password alike; GetUserByNumber sets
// lastError_ only in the first case.
bool UserCatalogue::CheckPassword(int16_t number, const std::string& password) {
  auto u = GetUserByNumber(number);
  if (!u) return false;
  Stmt s(db_, "SELECT password_hash FROM users WHERE id = ?");
  s.Bind(1, int64_t{u->Id});
  return s.Step() == SQLITE_ROW && VerifyPassword(password, s.Text(0));
}

// INSERT OR IGNORE makes granting a right the user already has succeed.
bool UserCatalogue::Grant(int16_t number, const std::string& title) {
  auto u = GetUserByNumber(number);
  if (!u) return false;
  auto id = ProgramIdOf(title);
  if (!id) return Fail("programma " + title + " non presente nel catalogo");
  return Stmt(db_, "INSERT OR IGNORE INTO rights(user_id, program_id) VALUES(?, ?)")
                 .Bind(1, int64_t{u->Id}).Bind(2, int64_t{*id}).Run()
             ? true
             : Fail("diritto non registrato");
}

// Deleting a right the user lacks still succeeds.
bool UserCatalogue::Revoke(int16_t number, const std::string& title) {
  auto u = GetUserByNumber(number);
  if (!u) return false;
  auto id = ProgramIdOf(title);
  if (!id) return Fail("programma " + title + " non presente nel catalogo");
  return Stmt(db_, "DELETE FROM rights WHERE user_id = ? AND program_id = ?")
                 .Bind(1, int64_t{u->Id}).Bind(2, int64_t{*id}).Run()
             ? true
             : Fail("diritto non revocato");
}

// Titles come in program id order, as GetUserPrograms returns them.
std::vector<std::string> UserCatalogue::RightsOf(int16_t number) {
  std::vector<std::string> out;
  for (const auto& p : GetUserPrograms(number)) out.push_back(p.Title());
  return out;
}

}  // namespace ctb
