/*
 * Tells, in Italian text, why an archive file cannot be used, or answers "" when it can.
 * ArchiveFileProblem chooses between the file itself and its folder database; DatabaseProblem
 * checks the file on disk, opens it read-write and runs two queries through QueryProblem, the
 * first of which must return a row while the second need only run.
 */
#include "recordengine/ArchiveProbe.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "recordengine/FolderDatabase.h"

namespace ctb {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// The error of a statement that must succeed; "" when it did (or the file is busy).
std::string QueryProblem(sqlite3* db, const char* sql, const std::string& name, bool needsRow) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  // SQLITE_STATIC is enough because `name` outlives the statement, which is finalized before
  // returning; an empty name binds nothing.
  if (rc == SQLITE_OK && !name.empty()) sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_STATIC);
  if (rc == SQLITE_OK) rc = sqlite3_step(s);
  std::string problem;
  // Masking with 0xff catches the extended busy and locked codes too: a file in use elsewhere is
  // not reported as broken.
  if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
    problem.clear();
  } else if (rc == SQLITE_ROW || (rc == SQLITE_DONE && !needsRow)) {
    problem.clear();
  } else if (rc == SQLITE_DONE) {
    problem = "descrizione del file mancante";
  } else {
    problem = std::string("non \xE8 un archivio del programma (") + sqlite3_errmsg(db) + ")";
  }
  sqlite3_finalize(s);
  return problem;
}

}  // namespace

namespace {

// What keeps the file at `path` (a database) from being opened and written at all.
std::string FileProblem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::string("non accessibile: ") + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "\xE8 una cartella, non un file";
  if (!S_ISREG(st.st_mode)) return "non \xE8 un file regolare";
  // Checked before opening because SQLite accepts a zero-length file as an empty database.
  if (st.st_size == 0) return "file vuoto";
  if (::access(path.c_str(), R_OK | W_OK) != 0)
    return std::string("non accessibile in lettura e scrittura: ") + std::strerror(errno);
  return "";
}

std::string DatabaseProblem(const std::string& path, const char* layoutQuery, const std::string& recordsQuery,
                            const std::string& name) {
  std::string problem = FileProblem(path);
  if (!problem.empty()) return problem;
  sqlite3* db = nullptr;
  // Read-write without create, so a missing file is never made; a null handle means SQLite could
  // not allocate one.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    problem = std::string("non pu\xF2 essere aperto: ") + (db ? sqlite3_errmsg(db) : "memoria insufficiente");
  } else {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    problem = QueryProblem(db, layoutQuery, name, true);
    if (problem.empty()) problem = QueryProblem(db, recordsQuery.c_str(), "", false);
  }
  // Reached on every path, also after a failed open, so the handle is always released.
  sqlite3_close(db);
  return problem;
}

}  // namespace

std::string ArchiveFileProblem(const std::string& hostPath) {
  const FilePlace place = PlaceOfFile(hostPath);
  const std::string database = FolderDatabasePath(place.folder);
  struct stat st {};
  // Without a folder database, or for a file of the earlier layout, the file itself is probed with
  // the earlier layout's tables; otherwise the folder database must describe the file under its
  // name.
  if (::lstat(database.c_str(), &st) != 0 || IsEarlierLayoutFile(hostPath))  // still to be moved in
    return DatabaseProblem(hostPath, "SELECT value FROM meta WHERE name = 'creation_buffer'",
                           "SELECT pos FROM records LIMIT 1", "");
  return DatabaseProblem(database, "SELECT id FROM files WHERE name = ?1", "SELECT 1 FROM files LIMIT 1",
                         place.name);
}

}  // namespace ctb
