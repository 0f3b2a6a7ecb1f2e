// Pieces shared by the tests that run the real program on a small company and compare the
// archives it leaves: the company's export files, the runs, and the record images of every
// table, read from the record-manager files or from the PostgreSQL tables.
#pragma once
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kit/Kit.h"
#include "kit/SampleExports.h"
#include "tests/fixtures/ArchiveDatabase.h"
#include "tests/platform/RunProcess.h"

namespace ctb::testing {

namespace fs = std::filesystem;

// Record images per archive file or table.
using Images = std::map<std::string, std::vector<std::string>>;

// A fresh folder under the temporary folder; empty path when it cannot be made.
inline fs::path MakeTempRoot(const std::string& tag) {
  std::string pattern = (fs::temp_directory_path() / ("ctb-" + tag + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

inline std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The image with every date-and-time stamp of today (DDMMYYYY followed by HHMMSS) blanked.
inline std::string WithoutStamps(std::string image) {
  char today[16];
  const std::time_t now = std::time(nullptr);
  std::strftime(today, sizeof today, "%d%m%Y", std::localtime(&now));
  for (std::size_t at = image.find(today); at != std::string::npos; at = image.find(today, at + 1)) {
    std::size_t end = at + 8;
    while (end < image.size() && end < at + 14 && std::isdigit(static_cast<unsigned char>(image[end]))) ++end;
    if (end == at + 14) image.replace(at, 14, 14, '#');
  }
  return image;
}

// Keeps in the export files of `folder` the records of the demo's first `taxpayers`
// taxpayers, each repeated `copies` times under another fiscal code (its first two characters
// changed).
inline void WriteCompanyExports(const fs::path& folder, size_t taxpayers, int copies) {
  std::vector<std::string> codes;
  for (const kit::SampleTaxpayer& t : kit::SampleTaxpayers())
    if (codes.size() < taxpayers) codes.push_back(t.fiscalCode);
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::vector<std::string> kept;
    for (std::string record : Lines(entry.path())) {
      if (!record.empty() && record.back() == '\r') record.pop_back();
      if (record.size() < 19) continue;
      const std::string code = record.substr(3, 16);
      if (std::find(codes.begin(), codes.end(), code) != codes.end()) kept.push_back(record);
    }
    std::ofstream out(entry.path(), std::ios::binary | std::ios::trunc);
    for (int c = 0; c < copies; ++c)
      for (const std::string& original : kept) {
        std::string record = original;
        if (c > 0) record.replace(3, 2, "Z" + std::to_string(c));  // no fiscal code begins so
        out << record << "\r\n";
      }
  }
}

// Runs ctb2imp on the installation at `root` for `user`, with a machine lock file of its own;
// its test build, whose fault points act, when `env` sets CTB2IMP_KILL_AFTER_WRITES or a
// unit-commit fault.
inline ProcessResult RunTransfer(const fs::path& root, const std::string& user,
                                 std::map<std::string, std::string> env = {}) {
  env["CTB2IMP_LOCK_FILE"] = (root / ("instance" + user + ".lock")).string();
  const bool faulty = !env["CTB2IMP_KILL_AFTER_WRITES"].empty() || env.count("CTB2IMP_FAIL_UNIT_COMMIT") ||
                      env.count("CTB2IMP_EXIT_UNIT_COMMIT");
  return RunProcess(std::string(CTB_BIN_DIR) + (faulty ? "/ctb2imp-faulty" : "/ctb2imp"),
                    {"--machine", (root / "machine.ini").string(), "C C C\\EXPORT~DEMO 1 1 1 0 " + user + " 0"}, env,
                    root.string());
}

// The record images of every archive file of a folder ("IMP001" for IMP001.DAT), in position
// order.
inline Images FileImages(const fs::path& folder) { return FolderArchiveImages(folder); }

// The record images of every table of a PostgreSQL database in one scope (company archive
// "00001", or "" for the shared tables), in position order.
inline Images TableImages(const std::string& conninfo, const std::string& scope) {
  Images images;
  PGconn* c = PQconnectdb(conninfo.c_str());
  const char* scopeParam[] = {scope.c_str()};
  PGresult* tables = PQexecParams(c, "SELECT table_name FROM ctb_files WHERE scope = $1 ORDER BY 1", 1, nullptr,
                                  scopeParam, nullptr, nullptr, 0);
  for (int i = 0; i < PQntuples(tables); ++i) {
    const std::string table = PQgetvalue(tables, i, 0);
    char* quoted = PQescapeIdentifier(c, table.c_str(), table.size());
    const std::string sql = "SELECT image FROM " + std::string(quoted) + " WHERE \"Sys_Scope\" = $1 ORDER BY pos";
    PQfreemem(quoted);
    PGresult* rows = PQexecParams(c, sql.c_str(), 1, nullptr, scopeParam, nullptr, nullptr, 1);
    auto& list = images[table];
    for (int r = 0; r < PQntuples(rows); ++r)
      list.emplace_back(PQgetvalue(rows, r, 0), static_cast<size_t>(PQgetlength(rows, r, 0)));
    PQclear(rows);
  }
  PQclear(tables);
  PQfinish(c);
  return images;
}

// The images of each table sorted, with the stamps of the run's date, time and user in the
// control records (table 88) blanked: what two runs of the same company must share.
inline Images WithoutRunStamps(Images images) {
  // Columns of table 88: header stamp date, time, user alias; transfer date and time.
  const std::pair<size_t, size_t> stamps[] = {{21, 8}, {29, 6}, {35, 10}, {243, 8}, {251, 6}};
  for (auto& [table, rows] : images) {
    if (table == "IMP088")
      for (std::string& image : rows)
        for (auto [from, length] : stamps)
          if (image.size() >= from + length) image.replace(from, length, length, '#');
    std::sort(rows.begin(), rows.end());
  }
  return images;
}

// The first difference between two sets of images, "" when equal.
inline std::string Difference(const Images& expected, const Images& actual) {
  for (const auto& [file, rows] : expected) {
    auto it = actual.find(file);
    const size_t have = it == actual.end() ? 0 : it->second.size();
    if (have != rows.size())
      return file + ": " + std::to_string(have) + " records instead of " + std::to_string(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] != it->second[i]) return file + ": a record differs: " + it->second[i].substr(0, 60);
  }
  return "";
}

}  // namespace ctb::testing
