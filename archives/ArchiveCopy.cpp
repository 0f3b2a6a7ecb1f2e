#include "archives/ArchiveCopy.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/SqlIdentifier.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

constexpr int kBusyTimeoutMs = 5000;

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// FNV-1a, 64 bits: enough to tell a changed folder from an unchanged one.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  void Add(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
  }
  void Add(const std::string& s) {
    const uint64_t n = s.size();
    Add(&n, sizeof n);
    Add(s.data(), s.size());
  }
};

// SQLite's message, with the system's reason when it has one ("disk I/O error" says little
// about a full disk).
std::string SqliteError(sqlite3* db, const std::string& what) {
  if (!db) return what + ": out of memory";
  const int system = sqlite3_system_errno(db);
  return what + ": " + sqlite3_errmsg(db) + (system != 0 ? " (" + std::string(std::strerror(system)) + ")" : "");
}

// Every row of every table, tables by name and rows by rowid.
bool DigestSqlite(const std::string& path, Digest& d, std::string& error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    error = SqliteError(db, "cannot read " + path);
    sqlite3_close(db);
    return false;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  std::vector<std::string> tables;
  sqlite3_stmt* s = nullptr;
  if (ok && sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &s,
                               nullptr) == SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  } else {
    ok = false;
  }
  sqlite3_finalize(s);
  for (size_t t = 0; ok && t < tables.size(); ++t) {
    const std::string quoted = QuoteIdentifier(tables[t]);
    d.Add(tables[t]);
    // Tables without rowid have none to order by; the archives always have one.
    std::string sql = "SELECT * FROM " + quoted + " ORDER BY rowid";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      sqlite3_finalize(s);
      sql = "SELECT * FROM " + quoted;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        ok = false;
        break;
      }
    }
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      const int n = sqlite3_column_count(s);
      for (int c = 0; c < n; ++c) {
        const int type = sqlite3_column_type(s, c);
        d.Add(&type, sizeof type);
        const void* blob = sqlite3_column_blob(s, c);
        const int bytes = sqlite3_column_bytes(s, c);
        if (blob && bytes > 0) d.Add(blob, static_cast<size_t>(bytes));
      }
    }
    ok = rc == SQLITE_DONE;
    sqlite3_finalize(s);
  }
  if (!ok && error.empty()) error = SqliteError(db, "cannot read " + path);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return ok;
}

bool DigestBytes(const std::string& path, Digest& d, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) d.Add(buffer, static_cast<size_t>(in.gcount()));
  return true;
}

bool BackupSqlite(const std::string& source, const std::string& target, std::string& error) {
  sqlite3* from = nullptr;
  sqlite3* to = nullptr;
  bool ok = false;
  if (sqlite3_open_v2(source.c_str(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    error = SqliteError(from, "cannot read " + source);
  } else if (sqlite3_open_v2(target.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    error = SqliteError(to, "cannot write " + target);
  } else {
    sqlite3_busy_timeout(from, kBusyTimeoutMs);
    sqlite3_busy_timeout(to, kBusyTimeoutMs);
    if (sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main")) {
      int rc;
      while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        sqlite3_sleep(5);
      sqlite3_backup_finish(b);
      ok = rc == SQLITE_DONE;
    }
    // The copy is one self-contained file: no -wal beside it once it is closed.
    if (ok) ok = sqlite3_exec(to, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) error = SqliteError(to, "cannot copy " + source);
  }
  sqlite3_close(from);
  sqlite3_close(to);
  return ok;
}

}  // namespace

bool IsCompanyDataFile(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Lock files (TRANSFER.LCK, sidecars), journals, databases still being made and the spare
  // files a register replacement keeps for reuse hold no data of the company.
  for (const char* tail : {".lck", "-wal", "-shm", "-journal", ".undo-tmp", ".spare"})
    if (EndsWith(lower, tail)) return false;
  // A database being made under a private name before it is linked into place.
  return lower.find(".db.new-") == std::string::npos && lower.find(".dat.new-") == std::string::npos;
}

bool IsSqliteFile(const std::string& hostPath) {
  // Asked through SQLite, never by opening the file ourselves: closing a descriptor of a
  // database file drops every POSIX lock this process's connections hold on it, and another
  // process could then take itself for the last user and remove the shared WAL files.
  sqlite3* db = nullptr;
  bool sqlite = false;
  if (sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    sqlite = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &s, nullptr) == SQLITE_OK &&
             sqlite3_step(s) == SQLITE_ROW;
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return sqlite;
}

std::vector<std::string> CompanyDataFiles(const std::string& hostFolder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(hostFolder, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && IsCompanyDataFile(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool SyncPath(const std::string& hostPath) {
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool CopyCompanyFile(const std::string& source, const std::string& target, std::string& error) {
  std::error_code ec;
  fs::remove(target, ec);
  bool ok;
  if (IsSqliteFile(source)) {
    ok = BackupSqlite(source, target, error);
  } else {
    ok = fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (!ok) error = "cannot copy " + source + ": " + ec.message();
  }
  if (ok && !SyncPath(target)) {
    error = "cannot sync " + target;
    ok = false;
  }
  return ok;
}

bool CopyCompanyFolder(const std::string& sourceFolder, const std::string& targetFolder, std::string& error) {
  std::error_code ec;
  fs::create_directories(targetFolder, ec);
  if (ec) {
    error = "cannot create " + targetFolder + ": " + ec.message();
    return false;
  }
  for (const std::string& name : CompanyDataFiles(sourceFolder))
    if (!CopyCompanyFile(sourceFolder + "/" + name, targetFolder + "/" + name, error)) return false;
  SyncPath(targetFolder);
  return true;
}

bool DigestCompanyFolder(const std::string& hostFolder, std::string& digest, std::string& error) {
  Digest d;
  for (const std::string& name : CompanyDataFiles(hostFolder)) {
    d.Add(name);
    const std::string path = hostFolder + "/" + name;
    if (!(IsSqliteFile(path) ? DigestSqlite(path, d, error) : DigestBytes(path, d, error))) return false;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(d.h));
  digest = text;
  return true;
}

}  // namespace ctb
