// What a run leaves for the operator, with the real program on an installation written by the
// kit: the summary at its end, the run history, no lost report or undo snapshot after a
// mistaken command line, the account's own PDF folder and the change list's descriptions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "kit/Kit.h"
#include "startup/RunHistory.h"
#include "tests/platform/RunProcess.h"
#include "tests/startup/ChangeListRows.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

class RunEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ctb-runend-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ASSERT_EQ(kit::WriteInstallation(root_), "");
    install_ = kit::PathsOf(root_, {});
    fs::create_directories(root_ / "tmp");
  }
  void TearDown() override { fs::remove_all(root_); }

  void AddToProfile(const std::string& lines) { std::ofstream(install_.machineIni, std::ios::app) << lines; }

  // ctb2imp on the installation; `folder` is field 3 as the program receives it.
  testing::ProcessResult Run(const std::string& folder, const std::string& view = "0",
                             std::vector<std::string> options = {}, std::map<std::string, std::string> env = {}) {
    env["CTB2IMP_LOCK_FILE"] = (root_ / "instance.lock").string();
    env["TMPDIR"] = (root_ / "tmp").string();
    env["DISPLAY"] = "";
    env["WAYLAND_DISPLAY"] = "";
    if (!env.count("XDG_RUNTIME_DIR")) env["XDG_RUNTIME_DIR"] = "";
    std::vector<std::string> args{"--machine", install_.machineIni.string()};
    args.insert(args.end(), options.begin(), options.end());
    for (const std::string& field : {std::string("C"), std::string("C"), folder, std::string("1"), std::string("1"),
                                     std::string("1"), view, std::string("1"), std::string("0")})
      args.push_back(field);
    return testing::RunProcess(std::string(CTB_BIN_DIR) + "/ctb2imp", args, env, root_.string());
  }
  // ctb2imp with its arguments as given.
  testing::ProcessResult RunArgs(const std::vector<std::string>& args) {
    return testing::RunProcess(std::string(CTB_BIN_DIR) + "/ctb2imp", args,
                               {{"CTB2IMP_LOCK_FILE", (root_ / "instance.lock").string()},
                                {"TMPDIR", (root_ / "tmp").string()},
                                {"CTB2IMP_MACHINE", ""}},
                               root_.string());
  }
  // Every file of the installation with its size and time of change.
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> Files() const {
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "c"))
      files[e.path().string()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
    return files;
  }
  void ReplaceInProfile(const std::string& from, const std::string& to) {
    std::string text = testing::ReadBytes(install_.machineIni);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(install_.machineIni, std::ios::binary | std::ios::trunc) << text;
  }
  fs::path Log(const std::string& name) const { return install_.archiviDir / "LOG" / name; }
  std::set<std::string> Snapshots() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(install_.companyDir / ".ctb2imp-undo", ec))
      names.insert(e.path().filename().string());
    return names;
  }

  fs::path root_;
  kit::InstallPaths install_;
};

// Commands that find no export file: an unquoted backslash lost by the shell, a typo, a folder
// that exists but is empty. Each stops with status 1, names the folder in both forms, and
// leaves the last report, change list and undo snapshots as they were; no PDF is shown.
TEST_F(RunEndTest, ARunThatFindsNoExportFileStopsAndKeepsTheHistory) {
  const testing::ProcessResult good = Run("C\\EXPORT~DEMO");
  ASSERT_EQ(good.status, 0) << good.err;
  const std::string report = testing::ReadBytes(Log("IMPOR001.TXT"));
  const std::string changes = testing::ReadBytes(Log("IMPOR001.CSV"));
  const std::set<std::string> snapshots = Snapshots();
  ASSERT_FALSE(snapshots.empty());
  fs::create_directories(install_.driveDir / "VUOTA");

  struct Case {
    const char* name;
    const char* field;
    const char* winFolder;
    std::string hostFolder;
  } cases[] = {
      {"backslash lost by the shell", "CEXPORT~DEMO", "C:\\", (install_.driveDir / "").string()},
      {"typo", "C\\EXPORT~DEMOO", "C:\\EXPORT DEMOO\\", (install_.driveDir / "EXPORT DEMOO/").string()},
      {"empty folder", "C\\VUOTA", "C:\\VUOTA\\", (install_.driveDir / "VUOTA/").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::ProcessResult r = Run(c.field, "1");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(std::string("Nessun file di esportazione trovato in ") + c.winFolder), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(c.hostFolder), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("resoconto non scritto"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "a stopped run shows no PDF";
    EXPECT_EQ(testing::ReadBytes(Log("IMPOR001.TXT")), report);
    EXPECT_EQ(testing::ReadBytes(Log("IMPOR001.CSV")), changes);
    EXPECT_EQ(Snapshots(), snapshots);
  }
}

// A run whose export files are all refused writes nothing: it keeps no snapshot of its own and
// removes none of the older ones.
TEST_F(RunEndTest, ARunThatWritesNothingKeepsNoSnapshotAndPrunesNone) {
  AddToProfile("[Undo]\nKeep=1\n");
  ASSERT_EQ(Run("C\\EXPORT~DEMO").status, 0);
  const std::set<std::string> snapshots = Snapshots();
  ASSERT_FALSE(snapshots.empty());
  fs::create_directories(install_.driveDir / "ROTTI");
  std::ofstream(install_.driveDir / "ROTTI" / "IMP-ANA") << "x";  // not a whole record
  const testing::ProcessResult r = Run("C\\ROTTI");
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_EQ(Snapshots(), snapshots);
}

// The summary names what the run found and did; the second run updates what the first created.
TEST_F(RunEndTest, EveryRunEndsWithItsSummaryUnlessSilent) {
  const testing::ProcessResult first = Run("C\\EXPORT~DEMO");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.err.find("ctb2imp: riepilogo: file di esportazione trovati 33 di 33; record trasferiti "),
            std::string::npos)
      << first.err;
  EXPECT_EQ(first.err.find("dichiarazioni create 0,"), std::string::npos) << first.err;
  EXPECT_NE(first.err.find(", aggiornate 0 (uscita 0)"), std::string::npos) << first.err;
  EXPECT_NE(first.err.find("resoconto " + Log("IMPOR001.TXT").string()), std::string::npos) << first.err;
  EXPECT_NE(first.err.find("elenco delle modifiche " + Log("IMPOR001.CSV").string()), std::string::npos);
  EXPECT_NE(first.err.find(" s\n"), std::string::npos) << first.err;

  const testing::ProcessResult second = Run("C\\EXPORT~DEMO");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.err.find("dichiarazioni create 0, aggiornate "), std::string::npos) << second.err;
  EXPECT_EQ(second.err.find("aggiornate 0 "), std::string::npos) << second.err;

  const testing::ProcessResult silent = Run("C\\EXPORT~DEMO", "0", {"--silent"});
  EXPECT_EQ(silent.status, 0);
  EXPECT_EQ(silent.err, "");
}

// Each run's report survives the next ones in the history, the newest N kept, and the index
// has one line per run.
TEST_F(RunEndTest, TheRunHistoryKeepsTheReportsOfTheLastRuns) {
  AddToProfile("[History]\nKeep=2\n");
  std::vector<std::string> reports;
  for (int run = 0; run < 3; ++run) {
    ASSERT_EQ(Run("C\\EXPORT~DEMO").status, 0);
    reports.push_back(testing::ReadBytes(Log("IMPOR001.TXT")));
    sleep(1);  // runs of another second: their copies sort by start
  }
  ASSERT_EQ(Run("C\\NESSUNA").status, 1);

  const fs::path history = Log(kHistoryFolder);
  std::vector<std::string> kept;
  for (const auto& e : fs::directory_iterator(history))
    if (e.path().extension() == ".TXT") kept.push_back(e.path().filename().string());
  std::sort(kept.begin(), kept.end());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(testing::ReadBytes(history / kept[0]), reports[1]);
  EXPECT_EQ(testing::ReadBytes(history / kept[1]), reports[2]);

  const std::vector<std::string> index = testing::TextLines(history / kHistoryIndex);
  ASSERT_EQ(index.size(), 5u);  // heading and four runs
  EXPECT_EQ(index[0].rfind("Inizio;Fine;Utente;Azienda;Cartella;", 0), 0u);
  EXPECT_NE(index[3].find(";1;00001;C:\\EXPORT DEMO\\;33 di 33;"), std::string::npos) << index[3];
  EXPECT_NE(index[3].find(";0;" + kept[1]), std::string::npos) << index[3];
  EXPECT_NE(index[4].find(";C:\\NESSUNA\\;0 di 33;0;0;0;0;0;1;"), std::string::npos) << index[4];
}

// The PDF goes to a folder of the running account, whoever ran first.
TEST_F(RunEndTest, TheReportPdfGoesToTheAccountsOwnFolder) {
  const std::string own = (root_ / "tmp" / ("Marendo-" + std::to_string(::geteuid())) / "Fiscale").string();
  const testing::ProcessResult r = Run("C\\EXPORT~DEMO", "1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind(own + "/MRTMP LOG ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(".PDF\n"), std::string::npos) << r.out;

  fs::create_directories(root_ / "runtime");
  fs::permissions(root_ / "runtime", fs::perms::owner_all);
  const testing::ProcessResult runtime =
      Run("C\\EXPORT~DEMO", "1", {}, {{"XDG_RUNTIME_DIR", (root_ / "runtime").string()}});
  ASSERT_EQ(runtime.status, 0) << runtime.err;
  EXPECT_EQ(runtime.out.rfind((root_ / "runtime" / "Marendo" / "Fiscale").string() + "/MRTMP LOG ", 0), 0u)
      << runtime.out;
}

// On a terminal the progress line is taken off before the PDF's path is printed, so the path
// starts a line of its own (the run under script(1), which gives it a terminal).
TEST_F(RunEndTest, OnATerminalThePdfPathStartsALineOfItsOwn) {
  if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "script(1) is not installed";
  const std::string command = std::string(CTB_BIN_DIR) + "/ctb2imp --machine " + install_.machineIni.string() +
                              " C C 'C\\EXPORT~DEMO' 1 1 1 1 1 0";
  const testing::ProcessResult r = testing::RunProcess(
      "/usr/bin/script", {"-qec", command, "/dev/null"},
      {{"CTB2IMP_LOCK_FILE", (root_ / "instance.lock").string()}, {"TMPDIR", (root_ / "tmp").string()},
       {"XDG_RUNTIME_DIR", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
      root_.string(), 120);
  ASSERT_EQ(r.status, 0) << r.out;
  const size_t path = r.out.find((root_ / "tmp").string() + "/Marendo-");
  ASSERT_NE(path, std::string::npos) << r.out;
  ASSERT_NE(r.out.rfind("IMP-ACE", path), std::string::npos) << "no progress line was shown";
  const size_t lineStart = r.out.find_last_of("\r\n", path - 1);
  EXPECT_EQ(lineStart, path - 1) << r.out.substr(path > 80 ? path - 80 : 0, 100);
  // Before it, the progress line overwritten with blanks.
  const size_t blankStart = r.out.find_last_of("\r\n", lineStart - 1);
  ASSERT_NE(blankStart, std::string::npos);
  EXPECT_EQ(r.out.substr(blankStart + 1, lineStart - blankStart - 1).find_first_not_of(' '), std::string::npos);
}

// The change list describes the fields it lists from the installation's field descriptions.
TEST_F(RunEndTest, TheChangeListDescribesItsFields) {
  ASSERT_EQ(Run("C\\EXPORT~DEMO").status, 0);
  const std::vector<std::string> rows = testing::TextLines(Log("IMPOR001.CSV"));
  ASSERT_GT(rows.size(), 10u);
  size_t described = 0, fromQuadroC = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> cells = testing::Split(rows[i]);
    ASSERT_GT(cells.size(), 6u) << rows[i];
    if (!cells[6].empty()) ++described;
    if (cells[6].rfind("IMP-QUAC: ", 0) == 0) ++fromQuadroC;
  }
  EXPECT_GT(described * 2, rows.size()) << "most rows are fields copied from an export file";
  EXPECT_GT(fromQuadroC, 0u);
}

// Company 42 does not exist: message 89 says the year's archive is missing, the next line
// names the file looked for.
TEST_F(RunEndTest, AMissingCompanyNamesTheArchiveLookedFor) {
  const testing::ProcessResult r =
      RunArgs({"--machine", install_.machineIni.string(), "C C C\\EXPORT~DEMO 42 1 1 0 1 0"});
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string file = "C:\\ZEFIR-STD\\2024\\IMP-2024\\ARCHIVI\\00042\\IMP001.DAT";
  EXPECT_NE(r.err.find("\n[OK]\nctb2imp: archivio cercato: " + file + " (" +
                       (install_.archiviDir / "00042" / "IMP001.DAT").string() + ")\n"),
            std::string::npos)
      << r.err;
}

// The configuration check: one line per check, OK or what to fix, status 0 only when all pass,
// and nothing of the installation written.
TEST_F(RunEndTest, TheConfigurationCheckSaysWhatToFixAndWritesNothing) {
  const std::string machine = install_.machineIni.string();
  const auto before = Files();
  const testing::ProcessResult good = RunArgs({"--check", "--machine", machine, "C C C\\EXPORT~DEMO 1 1 1 0 1 0"});
  EXPECT_EQ(good.status, 0) << good.out;
  for (const char* line : {"OK      profilo macchina ", "OK      drive C: (campo 3)", "OK      stampante predefinita",
                           "OK      installazione ", "OK      catalogo utenti ", "OK      archivi dell'azienda 00001: ",
                           "OK      database delle tabelle ", "OK      cartella di esportazione C:\\EXPORT DEMO\\"})
    EXPECT_NE(good.out.find(line), std::string::npos) << line << "\n" << good.out;
  EXPECT_EQ(good.out.find("ERRORE"), std::string::npos) << good.out;
  EXPECT_EQ(RunArgs({"--check", "--machine", machine}).status, 0);  // fields optional
  EXPECT_EQ(Files(), before) << "the check wrote into the installation";

  struct Case {
    const char* name;
    std::string fields, expected;
    std::pair<std::string, std::string> profileChange;
  } cases[] = {
      {"unknown company", "C C C\\EXPORT~DEMO 42 1 1 0 1 0", "ERRORE  archivi dell'azienda 00042: la cartella ", {}},
      {"unknown user",
       "C C C\\EXPORT~DEMO 1 1 1 0 7 0",
       "ERRORE  catalogo utenti C:\\ZEFIR-STD\\Utenti\\utenti.db: l'utente 7",
       {}},
      {"export folder typo",
       "C C C\\EXPORT~DEMOO 1 1 1 0 1 0",
       "ERRORE  cartella di esportazione C:\\EXPORT DEMOO\\",
       {}},
      {"unmapped drive", "C C Q\\EXPORT 1 1 1 0 1 0", "ERRORE  drive Q: (campo 3): machine profile ", {}},
      {"no printer",
       "C C",
       "ERRORE  stampante predefinita: manca [Printer] Default=NOME nel profilo macchina " + machine,
       {"[Printer]\r\nDefault=", "[Printer]\r\nNone="}},
      {"server unreachable",
       "C C",
       "ERRORE  server PostgreSQL ",
       {"[Printer]",
        "[Database]\r\nEngine=POSTGRESQL\r\nConnection=host=" + root_.string() + " dbname=none\r\n[Printer]"}},
  };
  const std::string profile = testing::ReadBytes(install_.machineIni);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(install_.machineIni, std::ios::binary | std::ios::trunc) << profile;
    if (!c.profileChange.first.empty()) ReplaceInProfile(c.profileChange.first, c.profileChange.second);
    const testing::ProcessResult r = RunArgs({"--check", "--machine", machine, c.fields});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  }
  std::filesystem::remove(install_.driveDir / "ZEFIR-STD" / "Utenti" / "utenti.db");
  std::ofstream(install_.machineIni, std::ios::binary | std::ios::trunc) << profile;
  const testing::ProcessResult noCatalogue = RunArgs({"--check", "--machine", machine});
  EXPECT_EQ(noCatalogue.status, 1);
  EXPECT_NE(noCatalogue.out.find("ERRORE  catalogo utenti C:\\ZEFIR-STD\\Utenti\\utenti.db: "), std::string::npos)
      << noCatalogue.out;
}

}  // namespace
}  // namespace ctb
