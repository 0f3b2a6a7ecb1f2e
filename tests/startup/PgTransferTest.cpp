// The demo company transferred into record-manager files and into a PostgreSQL database gives
// the same record images in every table and the same report.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "kit/Kit.h"
#include "platform/RecordManagerCodes.h"
#include "tests/driver/TransferRunFixture.h"
#include "tests/recordengine/BackendsUnderTest.h"
#include "tests/services/ChildProcess.h"

namespace ctb {
namespace {

// The report's heading carries the minute the run started: two runs may fall either side of a
// minute's end.
std::string WithoutClock(const std::string& report) {
  static const std::regex clock("DATA: [0-9/]{10} ORA: [0-9:]{5}");
  return std::regex_replace(report, clock, "DATA: dd/mm/yyyy ORA: hh:mm", std::regex_constants::format_first_only);
}

namespace fs = std::filesystem;

using testing::Images;

class Installation {
 public:
  explicit Installation(const std::string& postgres, const std::string& company = "00001") {
    std::string pattern = (fs::temp_directory_path() / "ctb-pgrun-XXXXXX").string();
    if (::mkdtemp(pattern.data())) root = pattern;
    options.postgres = postgres;
    options.company = company;
    error = kit::WriteInstallation(root, options);
    paths = kit::PathsOf(root, options);
  }
  ~Installation() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  testing::ProcessResult Run(const std::string& user, std::map<std::string, std::string> env = {}) const {
    env["CTB2IMP_LOCK_FILE"] = (root / "instance.lock").string();
    return testing::RunProcess(std::string(CTB_BIN_DIR) + "/ctb2imp",
                               {"--machine", paths.machineIni.string(), CommandFields(user)}, env, root.string());
  }
  // The nine fields of a run of this installation's company by `user`.
  std::string CommandFields(const std::string& user) const {
    return "C C C\\EXPORT~DEMO " + std::to_string(std::stoi(options.company)) + " 1 1 0 " + user + " 0";
  }
  std::string Report(const std::string& user) const {
    std::ifstream in(paths.archiviDir / "LOG" / ("IMPOR" + user + ".TXT"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path root;
  kit::KitOptions options;
  kit::InstallPaths paths;
  std::string error;
};

using testing::WithoutStamps;

using testing::FileImages;
using testing::TableImages;

// Standard error without the summary's line of paths and elapsed time.
std::string WithoutPlacesAndTime(const std::string& err) {
  std::string kept;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ctb2imp: resoconto ", 0) != 0) kept += line + "\n";
  return kept;
}

TEST(PgTransfer, DemoCompanyGivesTheSameRecordsAndReportOnBothBackEnds) {
  testing::PgTestSchema schema;
  if (!schema.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  Installation files("");
  Installation server(schema.Connection());
  ASSERT_EQ(files.error, "");
  ASSERT_EQ(server.error, "");
  for (const char* user : {"1", "0"}) {  // attached (declarations created), then stand-alone (updated)
    const testing::ProcessResult a = files.Run(user);
    const testing::ProcessResult b = server.Run(user);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    // The same messages and counts; the summary's line of paths and time differs.
    EXPECT_EQ(WithoutPlacesAndTime(a.err), WithoutPlacesAndTime(b.err));
  }
  for (const char* user : {"001", "901"}) {
    const std::string report = files.Report(user);
    EXPECT_GT(report.size(), 500u);
    EXPECT_EQ(WithoutClock(report), WithoutClock(server.Report(user))) << user;
  }
  Images onFiles = FileImages(files.paths.companyDir);
  Images shared = FileImages(files.paths.archiviDir);
  onFiles.insert(shared.begin(), shared.end());
  Images onServer = TableImages(schema.Connection(), "00001");
  Images sharedRows = TableImages(schema.Connection(), "");
  onServer.insert(sharedRows.begin(), sharedRows.end());
  for (auto it = onFiles.begin(); it != onFiles.end();) it = it->second.empty() ? onFiles.erase(it) : std::next(it);
  for (auto it = onServer.begin(); it != onServer.end();) it = it->second.empty() ? onServer.erase(it) : std::next(it);
  EXPECT_GT(onFiles.size(), 10u);
  ASSERT_EQ(onFiles.size(), onServer.size());
  for (auto& [table, images] : onFiles) {
    ASSERT_TRUE(onServer.count(table)) << table;
    std::vector<std::string>& other = onServer[table];
    ASSERT_EQ(images.size(), other.size()) << table;
    for (std::size_t i = 0; i < images.size(); ++i) {
      // The transfer stamps its date and time (ddmmyyyyhhmmss): the runs differ by seconds.
      EXPECT_TRUE(WithoutStamps(images[i]) == WithoutStamps(other[i])) << table << " record " << i;
    }
  }
}

// Runs the program for each installation in a process of its own, all at once; their statuses.
std::vector<int> RunAtOnce(const std::vector<const Installation*>& installations, const std::string& user) {
  std::vector<pid_t> children;
  for (const Installation* at : installations) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const testing::ProcessResult r = testing::RunProcess(
          std::string(CTB_BIN_DIR) + "/ctb2imp", {"--machine", at->paths.machineIni.string(), at->CommandFields(user)},
          {{"CTB2IMP_LOCK_FILE", (at->root / "instance.lock").string()}}, at->root.string());
      ::_exit(r.status);
    }
    children.push_back(pid);
  }
  std::vector<int> statuses;
  for (pid_t pid : children) {
    int status = 0;
    statuses.push_back(pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return statuses;
}

// One libpq statement's first column, every row.
std::vector<std::string> Column(PGconn* c, const std::string& sql, const std::vector<std::string>& params = {}) {
  std::vector<const char*> values;
  for (const std::string& p : params) values.push_back(p.c_str());
  PGresult* res =
      PQexecParams(c, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
  EXPECT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << sql << ": " << PQresultErrorMessage(res);
  std::vector<std::string> out;
  for (int i = 0; i < PQntuples(res); ++i) out.emplace_back(PQgetvalue(res, i, 0));
  PQclear(res);
  return out;
}

// How often the company of the rows' last writer changes along the server's transaction ids:
// 1 when one company's transactions all came before the other's, more when they interleaved.
int CompanyChangesAlongTransactions(PGconn* c, const std::vector<std::string>& companies) {
  std::vector<std::pair<long long, std::string>> writers;  // (transaction id, company)
  for (const std::string& table : Column(c, "SELECT DISTINCT table_name FROM ctb_files WHERE scope <> ''")) {
    const std::string sql = "SELECT DISTINCT xmin::text || ' ' || \"Sys_Scope\" FROM \"" + table + "\"";
    for (const std::string& row : Column(c, sql)) {
      const std::string company = row.substr(row.find(' ') + 1);
      if (std::find(companies.begin(), companies.end(), company) != companies.end())
        writers.emplace_back(std::stoll(row), company);
    }
  }
  std::sort(writers.begin(), writers.end());
  int changes = 0;
  for (std::size_t i = 1; i < writers.size(); ++i) changes += writers[i].second != writers[i - 1].second;
  return changes;
}

// Samples, on a connection of its own until Stop, how many keys of advisory-lock class
// `lockClass` the units of the given companies of the schema hold at one moment (a unit holds
// its company's units' key): with the units' class, how many of the companies have a unit open;
// with the subjects' class, how many declarations are in units at once.
class HeldAtOnce {
 public:
  HeldAtOnce(const std::string& conninfo, int32_t lockClass, const std::vector<std::string>& companies)
      : conn_(PQconnectdb(conninfo.c_str())) {
    std::string list;
    for (const std::string& c : companies) list += (list.empty() ? "" : ",") + c;
    const std::vector<std::string> params = {"{" + list + "}", std::to_string(lockClass)};
    const std::string sql =
        "SELECT count(DISTINCT k.objid) FROM pg_locks k JOIN pg_locks u ON u.pid = k.pid AND u.locktype = 'advisory'"
        " AND u.granted AND u.objsubid = 2 AND u.classid = " + std::to_string(pglock::kUnitLockClass) +
        " AND u.objid IN (SELECT (hashtext(current_schema() || '/' || c)::bigint & 4294967295)::oid"
        " FROM unnest($1::text[]) c)"
        " WHERE k.locktype = 'advisory' AND k.granted AND k.objsubid = 2 AND k.classid = $2::bigint::oid";
    sampler_ = std::thread([this, sql, params] {
      while (!stop_) {
        most_ = std::max(most_, std::stoi(Column(conn_, sql, params).at(0)));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~HeldAtOnce() { Stop(); }
  // The most seen at one moment.
  int Stop() {
    stop_ = true;
    if (sampler_.joinable()) sampler_.join();
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    return most_;
  }

 private:
  PGconn* conn_;
  std::atomic<bool> stop_{false};
  int most_ = 0;
  std::thread sampler_;
};

// Four workstations (their own lock files and users) transfer the demo company into one
// database at once: their units work on different declarations at the same time, the tables
// end as one clean run leaves them, every report has a line for every record.
TEST(PgTransfer, FourWorkstationsOnOneDatabaseLoseNothing) {
  testing::PgTestSchema cleanSchema, sharedSchema;
  if (!cleanSchema.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  Installation clean(cleanSchema.Connection());
  Installation shared(sharedSchema.Connection());
  ASSERT_EQ(clean.error, "");
  ASSERT_EQ(shared.error, "");
  ASSERT_EQ(clean.Run("1").status, 0);
  for (const char* user : {"3", "4", "5"}) {
    const testing::ProcessResult add = testing::RunProcess(
        std::string(CTB_BIN_DIR) + "/ctb2imp-admin",
        {"--machine", shared.paths.machineIni.string(), "add-user", user, std::string("OPERATORE") + user}, {},
        shared.root.string());
    ASSERT_EQ(add.status, 0) << add.err;
    ASSERT_EQ(testing::RunProcess(std::string(CTB_BIN_DIR) + "/ctb2imp-admin",
                                  {"--machine", shared.paths.machineIni.string(), "grant", user, "VAR2024"}, {},
                                  shared.root.string())
                  .status,
              0);
  }
  const std::vector<std::string> users = {"1", "3", "4", "5"};
  HeldAtOnce declarationsInUnits(sharedSchema.Connection(), pglock::kSubjectLockClass, {"00001"});
  std::vector<pid_t> children;
  for (const std::string& user : users) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const testing::ProcessResult r = testing::RunProcess(
          std::string(CTB_BIN_DIR) + "/ctb2imp",
          {"--machine", shared.paths.machineIni.string(), "C C C\\EXPORT~DEMO 1 1 1 0 " + user + " 0"},
          {{"CTB2IMP_LOCK_FILE", (shared.root / ("instance" + user + ".lock")).string()}}, shared.root.string());
      ::_exit(r.status == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Units of one declaration take turns; those of different declarations went on at once.
  EXPECT_GE(declarationsInUnits.Stop(), 2) << "the workstations' units never worked on two declarations at once";
  // Sorted images, today's stamps and the header's user alias in the control records blanked.
  auto normalised = [](Images images) {
    for (auto& [table, list] : images) {
      for (std::string& image : list) {
        image = WithoutStamps(image);
        if (table.find("088") != std::string::npos && image.size() > 45) image.replace(35, 10, 10, '#');
      }
      std::sort(list.begin(), list.end());
    }
    return images;
  };
  const Images expected = normalised(TableImages(cleanSchema.Connection(), "00001"));
  const Images actual = normalised(TableImages(sharedSchema.Connection(), "00001"));
  EXPECT_GT(expected.size(), 10u);
  EXPECT_TRUE(expected == actual);
  const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
  for (const std::string& user : users)
    EXPECT_EQ(lines(shared.Report(std::string(3 - user.size(), '0') + user)), lines(clean.Report("001"))) << user;
}

// Two workstations transfer two companies of one database at once. Both start held by the
// units' locks of their companies, taken here; once both wait, one statement lets them go. Their
// units run at the same time (the server's lock table shows a unit of each company open at
// once), interleave (the transaction ids of the rows they wrote alternate between the
// companies), and each company ends as the other, the same export files giving the same records.
TEST(PgTransfer, TwoCompaniesAtOnceInterleaveTheirUnits) {
  testing::PgTestSchema schema;
  if (!schema.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  const std::vector<std::string> companies = {"00001", "00002"};
  Installation first(schema.Connection(), companies[0]), second(schema.Connection(), companies[1]);
  ASSERT_EQ(first.error, "");
  ASSERT_EQ(second.error, "");
  PGconn* gate = PQconnectdb(schema.Connection().c_str());
  ASSERT_EQ(PQstatus(gate), CONNECTION_OK) << PQerrorMessage(gate);
  for (const std::string& company : companies)
    ASSERT_EQ(Column(gate, pglock::UnitLockStatement("pg_advisory_lock", false), {company}).size(), 1u);
  std::thread release([&] {
    // Sessions waiting for a lock this connection holds, one per company.
    const std::string waiting =
        "SELECT count(DISTINCT w.objid) FROM pg_locks w JOIN pg_locks h ON h.locktype = 'advisory' AND h.granted"
        " AND h.pid = pg_backend_pid() AND (h.classid, h.objid, h.objsubid) = (w.classid, w.objid, w.objsubid)"
        " WHERE w.locktype = 'advisory' AND NOT w.granted";
    for (int poll = 0; poll < 1200 && Column(gate, waiting) != std::vector<std::string>{"2"}; ++poll)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Column(gate, "SELECT pg_advisory_unlock_all()");
  });
  HeldAtOnce openCompanies(schema.Connection(), pglock::kUnitLockClass, companies);
  const std::vector<int> statuses = RunAtOnce({&first, &second}, "1");
  release.join();
  EXPECT_EQ(statuses, std::vector<int>({0, 0}));
  EXPECT_EQ(openCompanies.Stop(), 2) << "no unit of one company was seen open beside a unit of the other";
  const int changes = CompanyChangesAlongTransactions(gate, companies);
  PQfinish(gate);
  EXPECT_GE(changes, 3) << "the two companies' units did not interleave";
  const testing::Images one = testing::WithoutRunStamps(TableImages(schema.Connection(), companies[0]));
  const testing::Images two = testing::WithoutRunStamps(TableImages(schema.Connection(), companies[1]));
  EXPECT_GT(one.size(), 10u);
  EXPECT_EQ(testing::Difference(one, two), "");
  EXPECT_EQ(testing::Difference(two, one), "");
}

// An export file cut short: message 95147 names the bare file, as the catalogue has it, and the
// run's failures name its folder on a line of their own.
TEST(PgTransfer, AShortExportFileIsNamedBareInMessage95147) {
  testing::PgTestSchema schema;
  if (!schema.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  Installation server(schema.Connection());
  ASSERT_EQ(server.error, "");
  const fs::path quac = server.paths.driveDir / "EXPORT DEMO" / "IMP-QUAC";
  ASSERT_GT(fs::file_size(quac), 5u);
  fs::resize_file(quac, fs::file_size(quac) - 5);
  const testing::ProcessResult r = server.Run("1");
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("Il file IMP-QUAC ha una lunghezza non valida: trasferimento non eseguito."), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("\\IMP-QUAC ha una"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n  export file C:\\EXPORT DEMO\\IMP-QUAC ("), std::string::npos) << r.err;
}

// Per company table, "pos version md5" of the rows of one declaration (its number at bytes 13-18).
std::map<std::string, std::vector<std::string>> DeclarationRows(const std::string& conninfo,
                                                                 const std::string& number) {
  std::map<std::string, std::vector<std::string>> rows;
  PGconn* c = PQconnectdb(conninfo.c_str());
  auto column = [c](const std::string& sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    PGresult* res = PQexecParams(c, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                 nullptr, 0);
    EXPECT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << sql << ": " << PQresultErrorMessage(res);
    std::vector<std::string> out;
    for (int i = 0; i < PQntuples(res); ++i) out.emplace_back(PQgetvalue(res, i, 0));
    PQclear(res);
    return out;
  };
  for (const std::string& table : column("SELECT table_name FROM ctb_files WHERE scope = '00001'", {})) {
    std::vector<std::string> found = column(
        "SELECT pos || ' ' || version || ' ' || md5(image) FROM \"" + table + "\" WHERE \"Sys_Scope\" = '00001'" +
            " AND substring(image from 13 for 6) = convert_to($1, 'LATIN1') ORDER BY pos",
        {number});
    if (!found.empty()) rows[table] = found;
  }
  PQfinish(c);
  return rows;
}

// With the archives on PostgreSQL, a program of the suite that knows only the lock files (as
// the tax-calculation program does) holds declaration 000001: its records are refused with
// "Altro utente attivo" and nothing of it is written; the other declarations are transferred.
TEST(PgTransfer, ADeclarationLockFileHeldElsewhereIsHonoured) {
  testing::PgTestSchema schema;
  if (!schema.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  Installation server(schema.Connection());
  ASSERT_EQ(server.error, "");
  ASSERT_EQ(server.Run("1").status, 0);  // the declarations exist
  const auto locked = DeclarationRows(schema.Connection(), "000001");
  const auto other = DeclarationRows(schema.Connection(), "000002");
  ASSERT_TRUE(locked.count("IMP001") && locked.count("IMP088")) << locked.size();
  ASSERT_TRUE(other.count("IMP088"));

  ::unsetenv("CTB2IMP_TEST_LOCK_DB");  // the holder takes the lock file alone
  testing::ChildProcess holder(
      {std::string(CTB_BIN_DIR) + "/locks_holder", server.paths.driveDir.string(), "1", "hold", "000001", "00001"});
  ASSERT_EQ(holder.ReadLine(), "LOCKED");
  ASSERT_TRUE(fs::exists(server.paths.driveDir / "ZEFIR-STD" / "Utenti" / "Lock" / "VAR2024-00001-000001.ope"));

  const testing::ProcessResult r = server.Run("1");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream report(server.Report("001"));
  size_t refused = 0, transferred = 0;
  for (std::string line; std::getline(report, line);) {
    const bool userActive = line.find("|Altro utente attivo") != std::string::npos;
    if (line.rfind("| 000001|", 0) == 0) {
      EXPECT_TRUE(userActive) << line;
      ++refused;
    } else if (line.rfind("| 000002|", 0) == 0) {
      EXPECT_FALSE(userActive) << line;
      ++transferred;
    }
  }
  EXPECT_GT(refused, 1u);
  EXPECT_GT(transferred, 1u);
  EXPECT_TRUE(DeclarationRows(schema.Connection(), "000001") == locked) << "declaration 000001 was written";
  const auto after = DeclarationRows(schema.Connection(), "000002");
  ASSERT_TRUE(after.count("IMP088"));
  EXPECT_NE(after.at("IMP088"), other.at("IMP088")) << "declaration 000002 was not stamped";
}

TEST(PgTransfer, ServerDownOrWrongPasswordEndWithACriticalMessage) {
  testing::PgTestSchema schema;
  if (!schema.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  Installation server(schema.Connection());
  ASSERT_EQ(server.error, "");
  const std::string password = std::getenv("CTB2IMP_PG_PASSWORD");
  testing::ProcessResult wrong = server.Run("1", {{"PGPASSWORD", "not-" + password}});
  EXPECT_EQ(wrong.status, 3) << wrong.err;
  EXPECT_NE(wrong.err.find("password authentication failed"), std::string::npos) << wrong.err;
  EXPECT_EQ(wrong.err.find(password), std::string::npos);
  // The server's port closed: nothing listens there.
  std::string profile;
  {
    std::ifstream in(server.paths.machineIni, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    profile = text.str();
  }
  const std::string port = std::string("port=") + std::getenv("CTB2IMP_PG_PORT");
  profile.replace(profile.find(port), port.size(), "port=1");
  std::ofstream(server.paths.machineIni, std::ios::binary | std::ios::trunc) << profile;
  testing::ProcessResult down = server.Run("1");
  EXPECT_EQ(down.status, 3) << down.err;
  EXPECT_NE(down.err.find("cannot connect to the database server"), std::string::npos) << down.err;
  EXPECT_FALSE(fs::exists(server.paths.archiviDir / "LOG" / "IMPOR001.TXT"));
}

}  // namespace
}  // namespace ctb
