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
#include <sstream>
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

// Copies the installation at `from` into `to` (made when missing), its machine profile naming
// the copy's folders.
inline void CopyInstallation(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive);
  std::string ini;
  {
    std::ifstream in(to / "machine.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ini = text.str();
  }
  const std::string was = from.string(), now = to.string();
  for (size_t at = ini.find(was); at != std::string::npos; at = ini.find(was, at + now.size()))
    ini.replace(at, was.size(), now);
  std::ofstream(to / "machine.ini", std::ios::binary | std::ios::trunc) << ini;
}

// Runs ctb2imp on the installation at `root` for `user`, with a machine lock file of its own;
// its test build, whose fault points act, when `env` sets CTB2IMP_KILL_AFTER_WRITES or a
// unit-commit fault. The lock file and the captured output go into `scratch` (`root` when
// empty).
inline ProcessResult RunTransfer(const fs::path& root, const std::string& user,
                                 std::map<std::string, std::string> env = {}, fs::path scratch = {}) {
  if (scratch.empty()) scratch = root;
  env["CTB2IMP_LOCK_FILE"] = (scratch / ("instance" + user + ".lock")).string();
  const bool faulty = !env["CTB2IMP_KILL_AFTER_WRITES"].empty() || env.count("CTB2IMP_FAIL_UNIT_COMMIT") ||
                      env.count("CTB2IMP_EXIT_UNIT_COMMIT");
  return RunProcess(std::string(CTB_BIN_DIR) + (faulty ? "/ctb2imp-faulty" : "/ctb2imp"),
                    {"--machine", (root / "machine.ini").string(), "C C C\\EXPORT~DEMO 1 1 1 0 " + user + " 0"}, env,
                    scratch.string());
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

// The forced-data registers of a company folder, by file name: each a sorted list of its lines,
// every field line prefixed with its table's line. A field registered again moves to the end of
// its table, so a rerun may list the same entries in another order; the attributes of ROOT
// (the time of the run, the archives' counter) are left out.
inline std::map<std::string, std::string> Registers(const fs::path& companyDir) {
  std::map<std::string, std::string> registers;
  for (const auto& entry : fs::directory_iterator(companyDir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("COLORDATA", 0) != 0 || entry.path().extension() != ".XML") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::string> lines;
    std::string line, table;
    while (std::getline(in, line)) {
      if (line.rfind("<ROOT ", 0) == 0) line = "<ROOT>";
      if (line.rfind("  <TAB", 0) == 0) table = line;
      lines.push_back(line.rfind("    <", 0) == 0 ? table + line : line);
    }
    std::sort(lines.begin(), lines.end());
    for (const std::string& l : lines) registers[name] += l + "\n";
  }
  return registers;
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
