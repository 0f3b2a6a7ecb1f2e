// The real program killed with SIGKILL in the middle of a transfer into a company whose
// archives are on PostgreSQL: the server drops every lock of the dead process, and a rerun
// ends with the tables one clean run leaves, compared record image by record image. And the
// server dropping the program's connections in the middle of a run ends it with status 3.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "services/PgLockStore.h"
#include "tests/driver/TransferRunFixture.h"
#include "tests/recordengine/BackendsUnderTest.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;
using testing::Images;

// Runs a query answering one number on `conninfo`; -1 on failure.
long long QueryNumber(const std::string& conninfo, const std::string& sql, const std::string& param) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  const char* values[] = {param.c_str()};
  PGresult* r = PQexecParams(c, sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0);
  const long long n = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? std::atoll(PQgetvalue(r, 0, 0)) : -1;
  PQclear(r);
  PQfinish(c);
  return n;
}

// An installation whose company archives are in a schema of the test server of its own; its
// connections carry an application name of their own, so that the test can find them.
class PgSite {
 public:
  PgSite(size_t taxpayers, int copies) {
    if (!schema_.Available()) return;
    root_ = testing::MakeTempRoot("pgcrash");
    application_ = "ctbtest-" + root_.filename().string();
    conninfo_ = schema_.Connection() + " application_name=" + application_;
    options_.postgres = conninfo_;
    error_ = kit::WriteInstallation(root_, options_);
    testing::WriteCompanyExports(kit::SampleExportHostDir(root_, options_), taxpayers, copies);
  }
  ~PgSite() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  bool Available() const { return schema_.Available(); }
  const std::string& Error() const { return error_; }
  const fs::path& Root() const { return root_; }
  const std::string& Connection() const { return conninfo_; }
  const std::string& Application() const { return application_; }
  // Declarations committed in the company so far (read on a connection of the test's own).
  long long Declarations() const {
    return QueryNumber(schema_.Connection(), "SELECT count(*) FROM \"IMP001\" WHERE \"Sys_Scope\" = $1", "00001");
  }
  fs::path Report(const std::string& user) const {
    return kit::PathsOf(root_, options_).archiviDir / "LOG" / ("IMPOR" + user + ".TXT");
  }
  Images CompanyImages() const { return testing::WithoutRunStamps(testing::TableImages(conninfo_, "00001")); }
  fs::path CompanyFolder() const { return kit::PathsOf(root_, options_).companyDir; }
  // Runs statements on the site's own schema; true when they all succeeded.
  bool Execute(const std::string& sql) const {
    PGconn* c = PQconnectdb(conninfo_.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    PQfinish(c);
    return ok;
  }

  // Sessions of the site's runs that the server still keeps; waits up to `seconds` for them
  // to end (the server notices a dead client's closed socket at once, but not synchronously).
  long long SessionsLeft(int seconds) const {
    const std::string monitor = testing::PgTestServer();
    long long left = -1;
    for (int i = 0; i < seconds * 20; ++i) {
      left = QueryNumber(monitor, "SELECT count(*) FROM pg_stat_activity WHERE application_name = $1", application_);
      if (left == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return left;
  }
  // Advisory locks (record, open and operation locks) held by the site's sessions.
  long long AdvisoryLocks() const {
    return QueryNumber(testing::PgTestServer(),
                       "SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid"
                       " WHERE l.locktype = 'advisory' AND a.application_name = $1",
                       application_);
  }
  // Declaration and operation locks recorded in ctb_locks whose holder is still alive.
  std::vector<std::string> LiveOperationLocks() const {
    std::vector<std::string> live;
    PGconn* c = PQconnectdb(conninfo_.c_str());
    PGresult* r = PQexec(c, "SELECT name FROM ctb_locks");
    PgLockStore store(conninfo_);
    for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i)
      if (store.Holder(PQgetvalue(r, i, 0))) live.emplace_back(PQgetvalue(r, i, 0));
    PQclear(r);
    PQfinish(c);
    return live;
  }

 private:
  testing::PgTestSchema schema_;
  fs::path root_;
  std::string application_;
  std::string conninfo_;
  kit::KitOptions options_;
  std::string error_;
};

// A kill after the Nth record write at a few points from the first write to the last: the
// killed run leaves no session and no lock on the server, and the rerun transfers every record
// (no "another user" refusal) into the tables one clean run leaves.
TEST(PgCrashSafety, RerunAfterAKillLeavesNoLockAndConvergesToACleanRun) {
  PgSite clean(2, 1);
  if (!clean.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  ASSERT_EQ(clean.Error(), "");
  const testing::ProcessResult cleanRun = testing::RunTransfer(clean.Root(), "1");
  ASSERT_EQ(cleanRun.status, 0) << cleanRun.err;
  const Images expected = clean.CompanyImages();
  ASSERT_GT(expected.size(), 10u);

  int killed = 0;
  for (int n : {1, 2, 5, 13, 34, 89, 233, 610}) {
    PgSite site(2, 1);
    ASSERT_EQ(site.Error(), "");
    const testing::ProcessResult first =
        testing::RunTransfer(site.Root(), "1", {{"CTB2IMP_KILL_AFTER_WRITES", std::to_string(n)}});
    if (first.status != -1) {  // the run ended before write n
      EXPECT_EQ(first.status, 0) << first.err;
      break;
    }
    ++killed;
    EXPECT_EQ(site.SessionsLeft(10), 0) << "kill at write " << n;
    EXPECT_EQ(site.AdvisoryLocks(), 0) << "kill at write " << n;
    EXPECT_EQ(site.LiveOperationLocks(), std::vector<std::string>{}) << "kill at write " << n;

    const testing::ProcessResult rerun = testing::RunTransfer(site.Root(), "1");
    ASSERT_EQ(rerun.status, 0) << "after a kill at write " << n << ": " << rerun.err;
    for (const std::string& line : testing::Lines(site.Report("001")))
      EXPECT_EQ(line.find("|Altro utente attivo"), std::string::npos) << "kill at write " << n << ": " << line;
    const Images actual = site.CompanyImages();
    EXPECT_EQ(testing::Difference(expected, actual), "") << "kill at write " << n;
    EXPECT_EQ(testing::Difference(actual, expected), "") << "kill at write " << n;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GE(killed, 5) << "the company is too small to show anything";
}

// Writes into one table refused by the server: those units are rolled back, and no forced-data
// register lists their figures (a rerun of a record marked "Forza dati" would keep the old ones).
TEST(PgCrashSafety, ARolledBackUnitLeavesNoRegisterListingItsFigures) {
  PgSite site(2, 1);
  if (!site.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  ASSERT_EQ(site.Error(), "");
  ASSERT_TRUE(site.Execute(
      "CREATE FUNCTION refuse_write() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$;"
      "CREATE TRIGGER refuse_write BEFORE INSERT OR UPDATE ON \"IMP007\" FOR EACH ROW EXECUTE FUNCTION "
      "refuse_write();"));
  const testing::ProcessResult run = testing::RunTransfer(site.Root(), "1");
  EXPECT_EQ(run.status, 4) << run.err;
  EXPECT_EQ(site.AdvisoryLocks(), 0);
  int registers = 0;
  for (const auto& entry : fs::directory_iterator(site.CompanyFolder())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("COLORDATA", 0) != 0 || entry.path().extension() != ".XML") continue;
    ++registers;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("<TAB007"), std::string::npos) << name << "\n" << text;
  }
  EXPECT_GT(registers, 0);
}

// The server drops the program's connections while it transfers (an administrator's
// pg_terminate_backend; a server restart does the same): the run ends at once with the
// critical message naming the lost connection, the password masked, and exit status 3; the
// report holds only records whose writes were committed before, each as a clean run reports
// it; a rerun ends as a clean run.
TEST(PgCrashSafety, ADroppedConnectionEndsTheRunWithStatus3) {
  PgSite clean(20, 3);
  if (!clean.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  ASSERT_EQ(clean.Error(), "");
  ASSERT_EQ(testing::RunTransfer(clean.Root(), "1").status, 0);
  const std::vector<std::string> cleanReport = testing::Lines(clean.Report("001"));

  PgSite site(20, 3);
  ASSERT_EQ(site.Error(), "");
  const fs::path errFile = site.Root() / "stderr.txt";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const testing::ProcessResult r = testing::RunTransfer(site.Root(), "1");
    std::ofstream(errFile) << r.err;
    ::_exit(r.status < 0 ? 99 : r.status);
  }
  // A few declarations in, the server drops every connection of the run.
  for (int i = 0; i < 600 && site.Declarations() < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(site.Declarations(), 5);
  EXPECT_GT(QueryNumber(testing::PgTestServer(),
                        "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = $1",
                        site.Application()),
            0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::vector<std::string> err = testing::Lines(errFile);
  std::string errText;
  for (const std::string& line : err) errText += line + "\n";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << errText;
  EXPECT_NE(errText.find("connessione database"), std::string::npos) << errText;
  EXPECT_NE(errText.find("connection to the database server lost (host=127.0.0.1"), std::string::npos) << errText;
  EXPECT_EQ(errText.find(std::getenv("CTB2IMP_PG_PASSWORD")), std::string::npos);

  const std::vector<std::string> report = testing::Lines(site.Report("001"));
  EXPECT_LT(report.size(), cleanReport.size());
  for (size_t i = 5; i < report.size() && i < cleanReport.size(); ++i)
    EXPECT_EQ(report[i], cleanReport[i]) << "line " << i;

  const testing::ProcessResult rerun = testing::RunTransfer(site.Root(), "1");
  ASSERT_EQ(rerun.status, 0) << rerun.err;
  EXPECT_EQ(testing::Difference(clean.CompanyImages(), site.CompanyImages()), "");
}

}  // namespace
}  // namespace ctb
