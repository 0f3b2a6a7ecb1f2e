// Seeing before and after with the archives on the PostgreSQL test server, with the real
// programs: a simulated run changes no row of any table and reports what the real run then
// does, without disturbing a real run beside it; the undo of the last run restores every row
// of the company and its registers, refuses when it must and survives a kill.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "kit/Kit.h"
#include "recordengine/PgStore.h"
#include "archives/ArchiveCopy.h"
#include "services/PgLockStore.h"
#include "tests/driver/TransferRunFixture.h"
#include "tests/platform/RunProcess.h"
#include "tests/startup/ChangeListRows.h"
#include "tests/recordengine/BackendsUnderTest.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

// Table (or "file:NAME") -> its rows as text, sorted; or the file's bytes.
using State = std::map<std::string, std::vector<std::string>>;

using testing::ReadBytes;
using testing::Split;
using testing::WithoutStampTime;

using testing::WithoutStamps;

// The tables and files that differ, for a failure's message.
std::string Differences(const State& a, const State& b) {
  std::string text;
  for (const auto& [name, rows] : a)
    if (!b.count(name) || b.at(name) != rows) text += " " + name;
  for (const auto& [name, rows] : b)
    if (!a.count(name)) text += " +" + name;
  return text;
}

class Database {
 public:
  explicit Database(const std::string& conninfo) : c_(PQconnectdb(conninfo.c_str())) {
    PQsetNoticeProcessor(c_, [](void*, const char*) {}, nullptr);
  }
  ~Database() { PQfinish(c_); }
  // The first column of every row, as text.
  std::vector<std::string> Column(const std::string& sql, const std::vector<std::string>& params = {}) {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    PGresult* res = PQexecParams(c_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                 nullptr, 0);
    EXPECT_TRUE(PQresultStatus(res) == PGRES_TUPLES_OK || PQresultStatus(res) == PGRES_COMMAND_OK)
        << sql << ": " << PQresultErrorMessage(res);
    std::vector<std::string> rows;
    for (int i = 0; i < PQntuples(res); ++i) rows.emplace_back(PQgetvalue(res, i, 0));
    PQclear(res);
    return rows;
  }
  static std::string Quote(const std::string& name) { return "\"" + name + "\""; }

 private:
  PGconn* c_;
};

class PgRunReviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!schema_.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
    std::string pattern = (fs::temp_directory_path() / "ctb-pgreview-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    options_.postgres = schema_.Connection();
    ASSERT_EQ(kit::WriteInstallation(root_, options_), "");
    install_ = kit::PathsOf(root_, options_);
    fs::create_directories(root_ / "tmp");
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  std::map<std::string, std::string> Env(const std::string& fault = "", const std::string& lock = "instance") const {
    return {{"CTB2IMP_LOCK_FILE", (root_ / (lock + ".lock")).string()},
            {"TMPDIR", (root_ / "tmp").string()},
            {"CTB2IMP_UNDO_FAULT", fault}};
  }
  testing::ProcessResult Run(bool simulate = false, const std::string& user = "1") {
    std::vector<std::string> args{"--machine", install_.machineIni.string()};
    if (simulate) args.push_back("--simulate");
    args.push_back("C C C\\EXPORT~DEMO 1 1 1 0 " + user + " 0");
    return testing::RunProcess(std::string(CTB_BIN_DIR) + "/ctb2imp", args, Env("", "instance" + user),
                               root_.string());
  }
  testing::ProcessResult Undo(const std::string& fault = "") {
    return testing::RunProcess(testing::AdminBuild(fault),
                               {"--machine", install_.machineIni.string(), "undo-last-run", "1"}, Env(fault),
                               root_.string());
  }
  testing::ProcessResult Admin(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--machine", install_.machineIni.string()};
    all.insert(all.end(), args.begin(), args.end());
    return testing::RunProcess(std::string(CTB_BIN_DIR) + "/ctb2imp-admin", all, {}, root_.string());
  }
  // Every row of every table of the schema (the run's lock rows aside), and the company's files.
  State Everything() {
    State state;
    Database db(schema_.Connection());
    for (const std::string& table :
         db.Column("SELECT tablename FROM pg_tables WHERE schemaname = current_schema() ORDER BY 1"))
      if (auto rows = db.Column("SELECT r::text FROM " + Database::Quote(table) + " r ORDER BY 1"); !rows.empty())
        state[table] = rows;  // the table of operation locks is made, empty, by the first lock
    AddFiles(state);
    return state;
  }
  // The company's rows of every archive table and of the catalogue, and the company's files.
  State Company() {
    State state;
    Database db(schema_.Connection());
    for (const std::string& table : db.Column("SELECT table_name FROM ctb_layouts WHERE NOT temporary ORDER BY 1"))
      state[table] = db.Column("SELECT r::text FROM " + Database::Quote(table) +
                               " r WHERE \"Sys_Scope\" = '00001' ORDER BY r.pos");
    state["ctb_files"] = db.Column("SELECT table_name FROM ctb_files WHERE scope = '00001' ORDER BY 1");
    AddFiles(state);
    return state;
  }
  void AddFiles(State& state) const {
    for (const std::string& name : CompanyDataFiles(install_.companyDir.string()))
      state["file:" + name] = {ReadBytes(install_.companyDir / name)};
  }
  fs::path Log(const std::string& name) const { return install_.archiviDir / "LOG" / name; }

  testing::PgTestSchema schema_;
  fs::path root_;
  kit::KitOptions options_;
  kit::InstallPaths install_;
};

TEST_F(PgRunReviewTest, ASimulatedRunChangesNoRowAndReportsWhatTheRealRunDoes) {
  for (int round = 1; round <= 2; ++round) {  // new declarations, then existing ones
    SCOPED_TRACE(round);
    const State before = Everything();
    testing::ProcessResult sim = Run(true);
    ASSERT_EQ(sim.status, 0) << sim.err;
    const State simulatedState = Everything();
    EXPECT_TRUE(simulatedState == before) << "the simulation changed:" << Differences(before, simulatedState);
    EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << "the private copy was left behind";
    const std::vector<std::string> simulated = testing::TextLines(Log("SIMUL001.TXT"));

    testing::ProcessResult real = Run();
    ASSERT_EQ(real.status, 0) << real.err;
    const std::vector<std::string> transferred = testing::TextLines(Log("IMPOR001.TXT"));
    ASSERT_GT(transferred.size(), 5u);
    ASSERT_EQ(simulated.size(), transferred.size());
    EXPECT_NE(simulated[0].find("S = SIMULAZIONE"), std::string::npos) << simulated[0];
    EXPECT_EQ(transferred[0].find("SIMULAZIONE"), std::string::npos) << transferred[0];
    for (size_t i = 1; i < simulated.size(); ++i) EXPECT_EQ(simulated[i], transferred[i]) << "line " << i + 1;
    // Both change lists list the same changes, the time of day of the control stamps aside.
    const std::vector<std::string> simulatedChanges = WithoutStampTime(testing::TextLines(Log("SIMUL001.CSV")));
    const std::vector<std::string> realChanges = WithoutStampTime(testing::TextLines(Log("IMPOR001.CSV")));
    EXPECT_EQ(simulatedChanges.size(), realChanges.size());
    for (size_t i = 0; i < std::min(simulatedChanges.size(), realChanges.size()); ++i) {
      if (simulatedChanges[i] != realChanges[i]) {
        ADD_FAILURE() << "change " << i << ":\n" << simulatedChanges[i] << "\n" << realChanges[i];
        break;
      }
    }
    if (round == 1) {
      EXPECT_FALSE(Everything() == before);
    }
  }
}

// A simulation by one workstation while another transfers for real into the same company: the
// real run ends with the tables one run alone leaves.
TEST_F(PgRunReviewTest, ASimulationBesideARealRunDisturbsNothing) {
  testing::PgTestSchema aloneSchema;
  kit::KitOptions aloneOptions;
  aloneOptions.postgres = aloneSchema.Connection();
  const fs::path alone = root_ / "alone";
  ASSERT_EQ(kit::WriteInstallation(alone, aloneOptions), "");
  const kit::InstallPaths aloneInstall = kit::PathsOf(alone, aloneOptions);
  ASSERT_EQ(testing::RunProcess(std::string(CTB_BIN_DIR) + "/ctb2imp",
                                {"--machine", aloneInstall.machineIni.string(), "C C C\\EXPORT~DEMO 1 1 1 0 1 0"},
                                {{"CTB2IMP_LOCK_FILE", (alone / "instance.lock").string()}}, alone.string())
                .status,
            0);
  ASSERT_EQ(Admin({"add-user", "3", "OPERATORE3"}).status, 0);
  ASSERT_EQ(Admin({"grant", "3", "VAR2024"}).status, 0);

  std::vector<pid_t> children;
  for (const bool simulate : {true, false}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const testing::ProcessResult r = Run(simulate, simulate ? "3" : "1");
      std::ofstream(root_ / (simulate ? "simulated.err" : "real.err"), std::ios::binary) << r.err;
      ::_exit(r.status < 0 ? 100 : r.status);
    }
    children.push_back(pid);
  }
  for (size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string err = ReadBytes(root_ / (i == 0 ? "simulated.err" : "real.err"));
    if (i == 1) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    } else if (WEXITSTATUS(status) != 0) {
      // The simulation may meet a declaration the real run holds at that moment, as any run
      // beside another; it still ends its transfer.
      EXPECT_NE(err.find("the transfer ended"), std::string::npos) << err;
    }
  }
  auto images = [](const std::string& conninfo) {
    State state;
    Database db(conninfo);
    for (const std::string& table : db.Column("SELECT table_name FROM ctb_files WHERE scope = '00001' ORDER BY 1")) {
      for (std::string image : db.Column("SELECT encode(image, 'hex') FROM " + Database::Quote(table) +
                                         " WHERE \"Sys_Scope\" = '00001' ORDER BY pos")) {
        std::string bytes;
        for (size_t i = 0; i + 1 < image.size(); i += 2)
          bytes += static_cast<char>(std::stoi(image.substr(i, 2), nullptr, 16));
        state[table].push_back(WithoutStamps(bytes));
      }
    }
    return state;
  };
  const State expected = images(aloneSchema.Connection());
  EXPECT_GT(expected.size(), 10u);
  EXPECT_TRUE(images(schema_.Connection()) == expected);
  EXPECT_TRUE(fs::exists(Log("SIMUL003.TXT")));
  const std::vector<std::string> report = testing::TextLines(Log("IMPOR001.TXT"));
  const std::vector<std::string> aloneReport = testing::TextLines(aloneInstall.archiviDir / "LOG" / "IMPOR001.TXT");
  EXPECT_EQ(report.size(), aloneReport.size());
  for (size_t i = 1; i < std::min(report.size(), aloneReport.size()); ++i) {
    if (report[i] != aloneReport[i]) {
      ADD_FAILURE() << "line " << i + 1 << ":\n" << report[i] << "\n" << aloneReport[i];
      break;
    }
  }
}

TEST_F(PgRunReviewTest, UndoRestoresTheCompanyAndRefusesWhenItMust) {
  const State before = Company();
  testing::ProcessResult real = Run();
  ASSERT_EQ(real.status, 0) << real.err;
  const State after = Company();
  ASSERT_FALSE(after == before);
  ASSERT_TRUE(std::any_of(after.begin(), after.end(), [](const auto& e) { return e.first.rfind("file:", 0) == 0; }))
      << "the run left no register in the company folder";

  {  // a declaration locked by another workstation
    PgLockStore locks(schema_.Connection());
    std::string error;
    ASSERT_EQ(locks.TakeLock("VAR2024-00001-000001.ope", LockHolder{2, "OPERATORE", 4242}, error),
              LockStore::Take::Taken)
        << error;
    testing::ProcessResult r = Undo();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("dichiarazione 000001 (utente OPERATORE)"), std::string::npos) << r.err;
  }  // the lock goes with its session
  {  // an archive open in another program: its open lock on the company's rows
    Database db(schema_.Connection());
    const std::string oid = db.Column("SELECT to_regclass('\"IMP001\"')::oid::bigint")[0];
    const int64_t key = pglock::FileOpenKey(std::stoll(oid), "00001");
    db.Column("SELECT pg_advisory_lock_shared(" + std::to_string(key) + ")");
    testing::ProcessResult r = Undo();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("IMP001 e' in uso"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(Company() == after);

  testing::ProcessResult undo = Undo();
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_NE(undo.out.find("ripristinati come prima del passaggio"), std::string::npos) << undo.out;
  EXPECT_TRUE(Company() == before);
  {  // the restored snapshot's rows are gone from the database
    Database db(schema_.Connection());
    EXPECT_EQ(db.Column("SELECT count(*) FROM ctb_undo_runs")[0], "0");
    EXPECT_EQ(db.Column("SELECT count(*) FROM ctb_undo_rows")[0], "0");
  }
  testing::ProcessResult again = Undo();
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("nessun passaggio da annullare"), std::string::npos) << again.err;
}

TEST_F(PgRunReviewTest, UndoIsRefusedWhenAnythingWroteAfterTheRun) {
  ASSERT_EQ(Run().status, 0);
  const State first = Company();
  ASSERT_EQ(Run().status, 0);  // the second run keeps its own snapshot: undo goes back to the first
  ASSERT_EQ(Undo().status, 0);
  EXPECT_TRUE(Company() == first);
  Database db(schema_.Connection());
  EXPECT_EQ(db.Column("SELECT count(*) FROM ctb_undo_runs")[0], "1");  // the first run's

  // With [Undo] Keep=1 a third run's snapshot replaces the first run's in the database too.
  std::ofstream(install_.machineIni, std::ios::app) << "\n[Undo]\nKeep=1\n";
  ASSERT_EQ(Run().status, 0);
  EXPECT_EQ(db.Column("SELECT count(*) FROM ctb_undo_runs")[0], "1");
  EXPECT_EQ(db.Column("SELECT count(DISTINCT undo_id) FROM ctb_undo_rows")[0], "1");
  ASSERT_EQ(Undo().status, 0);
  EXPECT_TRUE(Company() == first);

  // Another program changes a row after the (first) run.
  ASSERT_EQ(Run().status, 0);
  db.Column("UPDATE \"IMP001\" SET version = version + 1 WHERE pos = (SELECT min(pos) FROM \"IMP001\""
            " WHERE \"Sys_Scope\" = '00001')");
  testing::ProcessResult r = Undo();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ha scritto negli archivi dell'azienda"), std::string::npos) << r.err;
}

// A kill -9 of the undo before its transaction commits leaves the rows and the files as before
// the undo; after it, at any step, a rerun of the undo finishes the restore.
TEST_F(PgRunReviewTest, AKilledUndoLeavesTheCompanyBeforeOrAfterIt) {
  for (const char* fault : {"prepared", "restoring", "renamed:1"}) {
    SCOPED_TRACE(fault);
    const State before = Company();
    ASSERT_EQ(Run().status, 0);
    const State after = Company();
    testing::ProcessResult killed = Undo(fault);
    EXPECT_EQ(killed.status, -1) << "the fault did not kill the undo: " << killed.err;
    if (std::string(fault) != "renamed:1") {
      EXPECT_TRUE(Company() == after);
    }
    testing::ProcessResult rerun = Undo();
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_TRUE(Company() == before);
  }
}

// A real transfer finishes a killed undo before its first write, as undo-last-run would; one
// killed before its commit had changed nothing and the transfer just runs.
TEST_F(PgRunReviewTest, ATransferFinishesAKilledUndoFirst) {
  const fs::path journal = install_.companyDir / ".ctb2imp-undo" / "journal";
  for (const char* fault : {"renamed:1", "restoring"}) {
    SCOPED_TRACE(fault);
    const State before = Company();
    ASSERT_EQ(Run().status, 0);
    ASSERT_EQ(Undo(fault).status, -1);
    ASSERT_TRUE(fs::exists(journal));
    testing::ProcessResult transfer = Run();
    ASSERT_EQ(transfer.status, 0) << transfer.err;
    const bool finished = std::string(fault) == "renamed:1";
    EXPECT_EQ(transfer.err.find("completato il ripristino interrotto") != std::string::npos, finished) << transfer.err;
    EXPECT_FALSE(fs::exists(journal));
    // Undone twice when the transfer finished the first undo, once when that undo did nothing.
    ASSERT_EQ(Undo().status, 0);
    if (!finished) {
      ASSERT_EQ(Undo().status, 0);
    }
    EXPECT_TRUE(Company() == before);
  }
}

}  // namespace
}  // namespace ctb
