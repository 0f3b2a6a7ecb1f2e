/*
 * Builds the table database as a new SQLite file. The region and province rows are first read from
 * the embedded CSV data and checked against each other. Then any earlier file and its companion
 * files are removed, and the two tables are created and filled inside one transaction. Database
 * closes its connection in its destructor, so it is closed on every return. Each step returns ""
 * or a message, and each later step runs only while the message is still empty.
 */
#include "kit/TableDatabase.h"

#include <sqlite3.h>

#include <cctype>
#include <set>
#include <system_error>

#include "kit/ReferenceData.h"
#include "kit/ServerConfig.h"

namespace ctb::kit {

namespace {

// Provinces point to regions by number. Foreign keys are on before the inserts, so regions must be
// inserted before provinces, or the province inserts fail.
constexpr char kSchema[] =
    "CREATE TABLE T130Regioni ("
    " T130_NumeroRegione TEXT NOT NULL PRIMARY KEY,"
    " T130_Descrizione TEXT NOT NULL);"
    "CREATE TABLE T181Province ("
    " PK_CodiceProvincia TEXT NOT NULL PRIMARY KEY,"
    " T181_CodRegNum TEXT NOT NULL REFERENCES T130Regioni(T130_NumeroRegione),"
    " T181_Descrizione TEXT NOT NULL);";

// True only when s has exactly len characters and each one passes test: "07" passes with isdigit
// and length 2, "7" does not.
bool AllOf(const std::string& s, size_t len, int (*test)(int)) {
  if (s.size() != len) return false;
  for (unsigned char c : s)
    if (!test(c)) return false;
  return true;
}

// Regions and provinces checked against each other before anything is written.
struct ReferenceRows {
  std::vector<CsvRow> regions, provinces;
};

std::string LoadReference(ReferenceRows& rows) {
  std::string err;
  rows.regions = ReadCsv(RegionsCsv(), "region_number,region_name", err);
  if (!err.empty()) return "regions: " + err;
  rows.provinces = ReadCsv(ProvincesCsv(), "province_code,region_number,province_name", err);
  if (!err.empty()) return "provinces: " + err;
  std::set<std::string> regionNumbers;
  for (const CsvRow& r : rows.regions) {
    // A region number must be two digits and its name must not be empty. The set stops a number
    // that is listed twice before any row reaches SQLite.
    if (!AllOf(r[0], 2, isdigit) || r[1].empty()) return "regions: unusable row " + r[0];
    if (!regionNumbers.insert(r[0]).second) return "regions: " + r[0] + " appears twice";
  }
  std::set<std::string> provinceCodes;
  for (const CsvRow& p : rows.provinces) {
    if (!AllOf(p[0], 2, isupper) || p[2].empty()) return "provinces: unusable row " + p[0];
    // Checking this here reports a bad province by its code, rather than as a foreign-key failure
    // during the insert.
    if (!regionNumbers.count(p[1])) return "provinces: " + p[0] + " names the unknown region " + p[1];
    if (!provinceCodes.insert(p[0]).second) return "provinces: " + p[0] + " appears twice";
  }
  return "";
}

class Database {
 public:
  ~Database() { sqlite3_close(db_); }
  std::string Open(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
      return Error("cannot create");
    return "";
  }
  std::string Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? "" : Error("cannot write");
  }
  // Inserts rows with a parameterised statement: one parameter per column of each row.
  std::string Insert(const char* sql, const std::vector<CsvRow>& rows) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return Error("cannot prepare");
    std::string err;
    for (const CsvRow& row : rows) {
      // Reset lets the one prepared statement run again for each row. SQLITE_TRANSIENT makes
      // SQLite copy each text before the bind call returns.
      sqlite3_reset(st);
      for (size_t i = 0; i < row.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), row[i].c_str(), static_cast<int>(row[i].size()),
                          SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_DONE) {
        err = Error("cannot insert");
        break;
      }
    }
    sqlite3_finalize(st);
    return err;
  }

 private:
  std::string Error(const std::string& what) {
    return "table database: " + what + (db_ ? std::string(" (") + sqlite3_errmsg(db_) + ")" : std::string());
  }
  sqlite3* db_ = nullptr;
};

}  // namespace

std::string WriteTableDatabaseFile(const std::filesystem::path& hostFile) {
  ReferenceRows rows;
  if (std::string err = LoadReference(rows); !err.empty()) return "reference data: " + err;

  std::error_code ec;
  std::filesystem::create_directories(hostFile.parent_path(), ec);
  if (ec) return "cannot create folder " + hostFile.parent_path().string() + ": " + ec.message();
  // Removes the file and any -journal, -wal or -shm file from an earlier run, so SQLite starts
  // from an empty database. A file that does not exist leaves ec clear.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    std::filesystem::remove(hostFile.string() + suffix, ec);
    if (ec) return "cannot replace " + hostFile.string() + suffix + ": " + ec.message();
  }

  Database db;
  std::string err = db.Open(hostFile);
  // If any step fails, COMMIT is never reached. The open transaction is then dropped when
  // ~Database closes the connection.
  if (err.empty()) err = db.Exec("PRAGMA foreign_keys = ON; BEGIN;");
  if (err.empty()) err = db.Exec(kSchema);
  if (err.empty())
    err = db.Insert("INSERT INTO T130Regioni (T130_NumeroRegione, T130_Descrizione) VALUES (?, ?)", rows.regions);
  if (err.empty())
    err = db.Insert("INSERT INTO T181Province (PK_CodiceProvincia, T181_CodRegNum, T181_Descrizione) VALUES (?, ?, ?)",
                    rows.provinces);
  if (err.empty()) err = db.Exec("COMMIT;");
  return err.empty() ? "" : err + ": " + hostFile.string();
}

std::string WriteTableDatabase(const std::filesystem::path& root, const KitOptions& options) {
  return WriteTableDatabaseFile(TableDatabaseHostPath(root, options));
}

}  // namespace ctb::kit
