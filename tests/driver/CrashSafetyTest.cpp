// The real program killed in the middle of a transfer, and several workstations transferring
// one company at once: the archives must end as one clean run leaves them, compared record
// image by record image.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "archives/ArchiveCopy.h"
#include "tests/driver/TransferRunFixture.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

using testing::Difference;
using testing::Images;
using testing::Lines;
using testing::Registers;

Images ReadImages(const fs::path& companyDir) { return testing::WithoutRunStamps(testing::FileImages(companyDir)); }

class CrashSafetyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pristine_ = MakeRoot("pristine");
    ASSERT_EQ(kit::WriteInstallation(pristine_), "");
  }
  static void TearDownTestSuite() { fs::remove_all(pristine_); }
  void TearDown() override {
    for (const fs::path& p : roots_) {
      if (HasFailure())
        std::cerr << "kept for inspection: " << p << "\n";
      else
        fs::remove_all(p);
    }
  }

  static fs::path MakeRoot(const std::string& tag) { return testing::MakeTempRoot("crash-" + tag); }
  // A copy of the pristine installation whose export folder holds the given company.
  fs::path Installation(size_t taxpayers, int copies) {
    const fs::path root = MakeRoot("run");
    roots_.push_back(root);
    testing::CopyInstallation(pristine_, root);
    testing::WriteCompanyExports(kit::SampleExportHostDir(root, {}), taxpayers, copies);
    return root;
  }
  static kit::InstallPaths Paths(const fs::path& root) { return kit::PathsOf(root, {}); }

  static testing::ProcessResult Run(const fs::path& root, const std::string& user,
                                    std::map<std::string, std::string> env = {}) {
    return testing::RunTransfer(root, user, std::move(env));
  }
  static testing::ProcessResult Admin(const fs::path& root, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--machine", (root / "machine.ini").string()};
    all.insert(all.end(), args.begin(), args.end());
    return testing::RunProcess(std::string(CTB_BIN_DIR) + "/ctb2imp-admin", all, {}, root.string());
  }

  static fs::path pristine_;
  std::vector<fs::path> roots_;
};

fs::path CrashSafetyTest::pristine_;

// A kill after the Nth write of a small company, then a rerun: the archives end as an
// uninterrupted run leaves them. Every write up to the 8th, then every CTB_KILL_STRIDE-th
// (4 unless set; 1 tries them all). The company holds the demo's first CTB_KILL_TAXPAYERS
// taxpayers (2 unless set), each CTB_KILL_COPIES times (1 to 9): 4 and 8 make a 32-taxpayer
// company, for a slow job with stride 1.
TEST_F(CrashSafetyTest, RerunAfterAKillAtAnyWriteConvergesToACleanRun) {
  const char* strideText = std::getenv("CTB_KILL_STRIDE");
  const int stride = std::max(1, strideText ? std::atoi(strideText) : 4);
  const char* taxpayersText = std::getenv("CTB_KILL_TAXPAYERS");
  const std::size_t taxpayers = std::clamp(taxpayersText ? std::atoi(taxpayersText) : 2, 1, 99);
  const char* copiesText = std::getenv("CTB_KILL_COPIES");
  const int copies = std::clamp(copiesText ? std::atoi(copiesText) : 1, 1, 9);  // "Z1" to "Z9"
  const fs::path clean = Installation(taxpayers, copies);
  ASSERT_EQ(Run(clean, "1").status, 0);
  const Images expected = ReadImages(Paths(clean).companyDir);
  ASSERT_FALSE(expected.empty());
  const std::map<std::string, std::string> expectedRegisters = Registers(Paths(clean).companyDir);
  ASSERT_FALSE(expectedRegisters.empty());

  int killed = 0;
  for (int n = 1;; n += n < 8 ? 1 : stride) {
    const fs::path root = Installation(taxpayers, copies);
    const testing::ProcessResult first = Run(root, "1", {{"CTB2IMP_KILL_AFTER_WRITES", std::to_string(n)}});
    const bool wasKilled = first.status == -1;
    if (wasKilled) ++killed;
    const testing::ProcessResult rerun = Run(root, "1");
    ASSERT_EQ(rerun.status, 0) << "after a kill at write " << n << ": " << rerun.err;
    EXPECT_EQ(Difference(expected, ReadImages(Paths(root).companyDir)), "") << "kill at write " << n;
    EXPECT_EQ(Registers(Paths(root).companyDir), expectedRegisters) << "kill at write " << n;
    fs::remove_all(root);
    roots_.pop_back();
    if (!wasKilled || ::testing::Test::HasFailure()) break;  // the run ended before write n
  }
  EXPECT_GT(killed, 10) << "the company is too small to show anything";
}

// A unit whose commit fails at its k-th commit, or whose process is killed just before it, for
// every k of a creation unit (the run's second unit: the last taxpayer's declaration, so
// that no later creation of the run takes its number) and of an update unit (the third: the
// first taxpayer's next export record, written into the declaration made in the first unit):
// the rerun exits 0 and the archives and registers equal those of an uninterrupted run.
TEST_F(CrashSafetyTest, ACommitFaultAtAnyFileOfAUnitConverges) {
  const fs::path clean = Installation(2, 1);
  ASSERT_EQ(Run(clean, "1").status, 0);
  const Images expected = ReadImages(Paths(clean).companyDir);
  const std::map<std::string, std::string> expectedRegisters = Registers(Paths(clean).companyDir);

  for (const char* hook : {"CTB2IMP_FAIL_UNIT_COMMIT", "CTB2IMP_EXIT_UNIT_COMMIT"}) {
    for (const int unit : {2, 3}) {
      int faults = 0;
      for (int k = 1; k < 50; ++k) {
        const std::string what = std::string(hook) + "=" + std::to_string(unit) + ":" + std::to_string(k);
        const fs::path root = Installation(2, 1);
        const bool faulted = Run(root, "1", {{hook, std::to_string(unit) + ":" + std::to_string(k)}}).status != 0;
        faults += faulted;
        const testing::ProcessResult rerun = Run(root, "1");
        ASSERT_EQ(rerun.status, 0) << what << ": " << rerun.err;
        const std::string difference = Difference(expected, ReadImages(Paths(root).companyDir));
        const bool sameRegisters = Registers(Paths(root).companyDir) == expectedRegisters;
        EXPECT_EQ(difference, "") << what;
        EXPECT_TRUE(sameRegisters) << what;
        if (!difference.empty() || !sameRegisters) return;  // kept for inspection
        fs::remove_all(root);
        roots_.pop_back();
        if (!faulted) break;  // the unit has fewer commits than k
      }
      // The files of the company commit together: a unit has one commit, whatever it wrote.
      EXPECT_EQ(faults, 1) << hook << " in unit " << unit;
    }
  }
}

// A record whose writes fail (here a file that refuses them) is undone, reported as an archive
// error instead of transferred, and makes the run end with status 4 naming it; the records
// before it are transferred, the later ones of its taxpayers are left out, and the rerun
// converges.
TEST_F(CrashSafetyTest, AFailedWriteIsNeverReportedAsTransferred) {
  const fs::path root = Installation(2, 1);
  ASSERT_EQ(testing::ArchiveExec(
                Paths(root).companyDir, "IMP007.DAT",
                "CREATE TRIGGER refuse_insert BEFORE INSERT ON records BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                "CREATE TRIGGER refuse_update BEFORE UPDATE ON records BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
            SQLITE_OK);

  const testing::ProcessResult r = Run(root, "1", {{"CTB2IMP_KILL_AFTER_WRITES", ""}});
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("IMP-QUAC"), std::string::npos) << r.err;
  int refused = 0, transferred = 0;
  for (const std::string& line : Lines(Paths(root).archiviDir / "LOG" / "IMPOR001.TXT")) {
    if (line.find("Plusvalenze") == std::string::npos) {
      if (line.size() > 69 && line[68] == 'X') ++transferred;
      continue;
    }
    EXPECT_NE(line.find("|Errore in archivio: record non trasferito"), std::string::npos) << line;
    ++refused;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(transferred, 0);
  const Images images = ReadImages(Paths(root).companyDir);
  EXPECT_TRUE(images.count("IMP007") == 0 || images.at("IMP007").empty());
  // Nor does a forced-data register list the figures the archives did not keep: a rerun of a
  // record marked "Forza dati" would take them for a user's changes and keep the old ones.
  const std::map<std::string, std::string> registers = Registers(Paths(root).companyDir);
  EXPECT_FALSE(registers.empty());
  for (const auto& [name, text] : registers) EXPECT_EQ(text.find("<TAB007"), std::string::npos) << name << "\n" << text;

  // Once the archive takes writes again, a rerun makes the company what an uninterrupted run makes.
  const char* accept = "DROP TRIGGER refuse_insert; DROP TRIGGER refuse_update";
  ASSERT_EQ(testing::ArchiveExec(Paths(root).companyDir, "IMP007.DAT", accept), SQLITE_OK);
  const testing::ProcessResult rerun = Run(root, "1");
  ASSERT_EQ(rerun.status, 0) << rerun.err;
  const fs::path clean = Installation(2, 1);
  ASSERT_EQ(Run(clean, "1").status, 0);
  EXPECT_EQ(Difference(ReadImages(Paths(clean).companyDir), ReadImages(Paths(root).companyDir)), "");
  EXPECT_EQ(Registers(Paths(root).companyDir), Registers(Paths(clean).companyDir));
}

// Four workstations (their own lock files and users) transfer one company at the same time:
// every declaration is created once, no record is lost, and each report has the clean run's
// line for every record (or "Altro utente attivo" when another one held the declaration). A
// record transferred by one workstation is transferred again by the others that read it later
// (the same figures: outcome 1 or 90), as a rerun would.
TEST_F(CrashSafetyTest, FourWorkstationsOnOneCompanyLoseNothing) {
  constexpr int kCopies = 6;
  const fs::path clean = Installation(6, kCopies);
  ASSERT_EQ(Run(clean, "1").status, 0);
  const Images expected = ReadImages(Paths(clean).companyDir);
  const std::vector<std::string> cleanLines = Lines(Paths(clean).archiviDir / "LOG" / "IMPOR001.TXT");

  const fs::path root = Installation(6, kCopies);
  const std::vector<std::string> users = {"1", "3", "4", "5"};
  for (const char* u : {"3", "4", "5"}) {
    ASSERT_EQ(Admin(root, {"add-user", u, std::string("OPERATORE") + u}).status, 0);
    ASSERT_EQ(Admin(root, {"grant", u, "VAR2024"}).status, 0);
  }
  std::vector<pid_t> children;
  for (const std::string& user : users) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const testing::ProcessResult r = Run(root, user);
      std::ofstream(root / ("stderr" + user + ".txt")) << r.err;
      ::_exit(r.status == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
    std::ifstream err(root / ("stderr" + users[i] + ".txt"));
    std::stringstream text;
    text << err.rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "user " << users[i] << ": " << text.str();
  }
  EXPECT_EQ(Difference(expected, ReadImages(Paths(root).companyDir)), "");

  const std::string userActive = "|Altro utente attivo";
  for (const std::string& user : users) {
    const std::vector<std::string> lines =
        Lines(Paths(root).archiviDir / "LOG" / ("IMPOR" + std::string(3 - user.size(), '0') + user + ".TXT"));
    ASSERT_EQ(lines.size(), cleanLines.size()) << "user " << user;
    for (size_t i = 5; i < lines.size(); ++i) {
      if (lines[i] == cleanLines[i]) continue;
      // Transferred again after another workstation: the figures may be there already (90).
      const bool bothTransferred = lines[i].size() > 69 && cleanLines[i].size() > 69 &&
                                   lines[i].compare(0, 69, cleanLines[i], 0, 69) == 0 && lines[i][68] == 'X';
      if (bothTransferred) continue;
      EXPECT_NE(lines[i].find(userActive), std::string::npos) << "user " << user << " line " << i << ":\n"
                                                              << lines[i] << "\ninstead of\n" << cleanLines[i];
    }
  }
}

// A simulated run (user 3) started while a real run (user 1) transfers the same company: the
// simulation copies one moment of the company, between two units of the real run, and holds no
// lock the real run can meet, so the real run's archives and report end as when it runs alone,
// and both end with status 0. The simulation starts at another moment in each trial.
TEST_F(CrashSafetyTest, ASimulationBesideARealRunDisturbsNeither) {
  constexpr int kCopies = 9;
  const fs::path alone = Installation(6, kCopies);
  ASSERT_EQ(Run(alone, "1").status, 0);
  const Images expected = ReadImages(Paths(alone).companyDir);
  const std::vector<std::string> aloneLines = Lines(Paths(alone).archiviDir / "LOG" / "IMPOR001.TXT");
  for (int trial = 0; trial < 5; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const fs::path root = Installation(6, kCopies);
    ASSERT_EQ(Admin(root, {"add-user", "3", "OPERATORE3"}).status, 0);
    ASSERT_EQ(Admin(root, {"grant", "3", "VAR2024"}).status, 0);
    fs::create_directories(root / "tmp");
    const pid_t real = ::fork();
    ASSERT_GE(real, 0);
    if (real == 0) {
      const testing::ProcessResult r = Run(root, "1");
      std::ofstream(root / "stderr1.txt") << r.err;
      ::_exit(r.status == 0 ? 0 : 1);
    }
    ::usleep(static_cast<useconds_t>(50000 + 100000 * trial));
    const testing::ProcessResult simulation = testing::RunProcess(
        std::string(CTB_BIN_DIR) + "/ctb2imp",
        {"--machine", (root / "machine.ini").string(), "--simulate", "C C C\\EXPORT~DEMO 1 1 1 0 3 0"},
        {{"CTB2IMP_LOCK_FILE", (root / "instance3.lock").string()},
         {"TMPDIR", (root / "tmp").string()},
         {"CTB2IMP_KILL_AFTER_WRITES", ""}},
        root.string());
    int status = 0;
    ASSERT_EQ(::waitpid(real, &status, 0), real);
    std::ifstream err(root / "stderr1.txt");
    std::stringstream text;
    text << err.rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
    EXPECT_EQ(simulation.status, 0) << simulation.err;
    EXPECT_EQ(Difference(expected, ReadImages(Paths(root).companyDir)), "");
    const std::vector<std::string> lines = Lines(Paths(root).archiviDir / "LOG" / "IMPOR001.TXT");
    ASSERT_EQ(lines.size(), aloneLines.size());
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], aloneLines[i]) << "line " << i + 1;
    EXPECT_TRUE(fs::is_empty(root / "tmp"));
    fs::remove_all(root);
    roots_.erase(std::find(roots_.begin(), roots_.end(), root));
  }
}

// Writes `value`, right-justified in 12 columns, as the first amount (column 38) of every record
// of an IMP-QUAC export file; answers how many records it changed.
size_t SetFirstAmounts(const fs::path& file, const std::string& value) {
  std::vector<std::string> records = Lines(file);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  size_t changed = 0;
  for (std::string& record : records) {
    if (!record.empty() && record.back() == '\r') record.pop_back();
    if (record.size() >= 49) {
      record.replace(37, 12, std::string(12 - value.size(), ' ') + value);
      ++changed;
    }
    out << record << "\r\n";
  }
  return changed;
}

// Ticks "Forza dati" (an "X" at column 24) on every record of a table's archive file.
void MarkForced(const fs::path& folder, const std::string& file) {
  const char* mark = "UPDATE records SET image = substr(image, 1, 23) || CAST('X' AS BLOB) || substr(image, 25)";
  EXPECT_EQ(testing::ArchiveExec(folder, file, mark), SQLITE_OK);
}

// A power cut may lose the archives' last commits but keep a forced-data register written after
// them. Here the archives are put back as they were before the last run while that run's
// registers stay: a rerun into records marked "Forza dati" must take the transfer's figures
// again, not keep the archives' older ones as if a user had typed them. The runs a second apart
// differ in their stamps; under a stopped clock only the archives' counter tells.
TEST_F(CrashSafetyTest, ARerunDoesNotKeepFiguresTheArchivesLost) {
  const std::string faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
  const struct Clock {
    const char* name;
    std::map<std::string, std::string> env;
  } clocks[] = {
      {"runs a second apart", {}},
      {"one stopped clock",
       {{"LD_PRELOAD", faketime},
        {"FAKETIME", "2024-05-02 10:30:00"},
        {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
        {"ASAN_OPTIONS", "verify_asan_link_order=0"}}},
  };
  for (const Clock& clock : clocks) {
    SCOPED_TRACE(clock.name);
    if (!clock.env.empty() && !fs::exists(faketime)) {
      ADD_FAILURE() << faketime << " is missing (scripts/install-deps installs faketime)";
      continue;
    }
    const fs::path root = Installation(2, 1);
    const fs::path quac = kit::SampleExportHostDir(root, {}) / "IMP-QUAC";
    const fs::path company = Paths(root).companyDir;
    ASSERT_GT(SetFirstAmounts(quac, "100"), 0u);
    ASSERT_EQ(Run(root, "1", clock.env).status, 0);
    MarkForced(company, "IMP007.DAT");
    const fs::path before = root / "before-last-run";
    fs::create_directories(before);
    std::vector<std::string> archives;
    for (const std::string& name : CompanyDataFiles(company.string())) {
      if (!IsSqliteFile((company / name).string())) continue;
      std::string error;
      ASSERT_TRUE(CopyCompanyFile((company / name).string(), (before / name).string(), error)) << error;
      archives.push_back(name);
    }
    if (clock.env.empty()) ::usleep(1100000);  // the transfer stamps count seconds: the next run's are later

    ASSERT_EQ(SetFirstAmounts(quac, "200"), SetFirstAmounts(quac, "200"));
    ASSERT_EQ(Run(root, "1", clock.env).status, 0);
    const Images expected = ReadImages(company);

    for (const std::string& name : archives) {
      for (const char* tail : {"", "-wal", "-shm"}) fs::remove(company / (name + tail));
      fs::copy_file(before / name, company / name);
    }
    ASSERT_NE(Difference(expected, ReadImages(company)), "") << "the archives were not put back";
    const testing::ProcessResult rerun = Run(root, "1", clock.env);
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(Difference(expected, ReadImages(company)), "");
  }
}

}  // namespace
}  // namespace ctb
