#include "recordengine/ArchiveProbe.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ctb {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// The error of a statement that must succeed; "" when it did (or the file is busy).
std::string QueryProblem(sqlite3* db, const char* sql, bool needsRow) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(s);
  std::string problem;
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

std::string ArchiveFileProblem(const std::string& hostPath) {
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0) return std::string("non accessibile: ") + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "\xE8 una cartella, non un file";
  if (!S_ISREG(st.st_mode)) return "non \xE8 un file regolare";
  if (st.st_size == 0) return "file vuoto";
  if (::access(hostPath.c_str(), R_OK | W_OK) != 0)
    return std::string("non accessibile in lettura e scrittura: ") + std::strerror(errno);
  sqlite3* db = nullptr;
  std::string problem;
  if (sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    problem = std::string("non pu\xF2 essere aperto: ") + (db ? sqlite3_errmsg(db) : "memoria insufficiente");
  } else {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    problem = QueryProblem(db, "SELECT value FROM meta WHERE name = 'creation_buffer'", true);
    if (problem.empty()) problem = QueryProblem(db, "SELECT pos FROM records LIMIT 1", false);
  }
  sqlite3_close(db);
  return problem;
}

}  // namespace ctb
