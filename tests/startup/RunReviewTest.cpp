// Seeing before and after, with the real programs on an installation written by the kit: a
// simulated run changes nothing and reports what the real run then does, the change list
// matches a comparison of the record images, and the undo of the last run restores them,
// refuses when it must and survives a kill.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "kit/Kit.h"
#include "platform/Cp1252.h"
#include "platform/Lib_UTIWIN2.h"
#include "platform/MessageBox.h"
#include "platform/Qpro.h"
#include "recordengine/DbComponent.h"
#include "recordengine/RecordEnv.h"
#include "recordengine/RecordLocks.h"
#include "records/RecordModules.h"
#include "report/ChangeList.h"
#include "report/ChangeSummary.h"
#include "report/ReportService.h"
#include "archives/ArchiveCopy.h"
#include "tests/fixtures/ArchiveDatabase.h"
#include "tests/platform/RunProcess.h"
#include "tests/startup/ChangeListRows.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

// The records of an archive by position, or the bytes of another file.
using FileState = std::map<int64_t, std::string>;
using FolderState = std::map<std::string, FileState>;

FileState ReadArchive(const fs::path& folder, const std::string& name) {
  FileState records;
  for (auto& [pos, image] : testing::ArchiveRows(folder, name)) records[pos] = std::move(image);
  return records;
}

using testing::ReadBytes;
using testing::Split;
using testing::WithoutStampTime;

// Pages of a PDF written by cairo: its page objects.
int PdfPageCount(const std::string& pdf) {
  int pages = 0;
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    if (at + 11 < pdf.size() && pdf[at + 11] != 's') ++pages;
  return pages;
}

class RunReviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ctb-review-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ASSERT_EQ(kit::WriteInstallation(root_), "");
    install_ = kit::PathsOf(root_, {});
    fs::create_directories(root_ / "tmp");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::map<std::string, std::string> Env(const std::string& fault = "") const {
    return {{"CTB2IMP_LOCK_FILE", (root_ / "instance.lock").string()},
            {"TMPDIR", (root_ / "tmp").string()},
            {"CTB2IMP_UNDO_FAULT", fault}};
  }
  testing::ProcessResult Run(bool simulate = false) {
    std::vector<std::string> args{"--machine", install_.machineIni.string()};
    if (simulate) args.push_back("--simulate");
    args.push_back("C C C\\EXPORT~DEMO 1 1 1 0 1 0");
    return testing::RunProcess(std::string(CTB_BIN_DIR) + "/ctb2imp", args, Env(), root_.string());
  }
  // A real run with field 7 = 1 and no display: the PDF's path is printed.
  testing::ProcessResult RunViewingReport() {
    std::map<std::string, std::string> env = Env();
    env["DISPLAY"] = "";
    env["WAYLAND_DISPLAY"] = "";
    return testing::RunProcess(std::string(CTB_BIN_DIR) + "/ctb2imp",
                               {"--machine", install_.machineIni.string(), "C C C\\EXPORT~DEMO 1 1 1 1 1 0"}, env,
                               root_.string());
  }
  testing::ProcessResult Undo(const std::string& fault = "", bool force = false) {
    std::vector<std::string> args{"--machine", install_.machineIni.string(), "undo-last-run", "1"};
    if (force) args.push_back("--force");
    return testing::RunProcess(testing::AdminBuild(fault), args, Env(fault), root_.string());
  }
  // Every data file of the company folder: archives record by record, other files as bytes.
  FolderState State() const {
    FolderState state;
    for (const std::string& name : CompanyDataFiles(install_.companyDir.string())) {
      const fs::path path = install_.companyDir / name;
      if (!IsSqliteFile(path.string())) state[name] = FileState{{-1, ReadBytes(path)}};
    }
    for (const std::string& name : testing::ArchiveFileNames(install_.companyDir))
      state[name] = ReadArchive(install_.companyDir, name);
    return state;
  }
  fs::path Log(const std::string& name) const { return install_.archiviDir / "LOG" / name; }

  // The record engine over the installation, for descriptors and file names.
  std::unique_ptr<RecordModules> Engine() {
    paths_.SetDrive('C', install_.driveDir.string());
    env_.Drive = "C:";
    env_.Archivi = "\\ZEFIR-STD\\2024\\IMP-2024\\ARCHIVI";
    env_.Pattern = env_.Archivi + "\\xxxxx";
    auto engine = std::make_unique<RecordModules>(messages_, box_, paths_, env_, locks_,
                                                  [this] { return std::make_unique<DbComponent>(paths_); },
                                                  [] { return int16_t{0}; });
    EXPECT_TRUE(engine->LoadSets("C:", "\\ZEFIR-STD\\2024\\IMP-2024"));
    engine->Sql.SetNumArc("00001");
    return engine;
  }

  fs::path root_;
  kit::InstallPaths install_;
  PathMap paths_;
  RecordingMessageBox box_;
  Lib_UTIWIN2 messages_{box_, paths_};
  RecordEnvValues env_;
  NoRecordLocks locks_;
};

TEST_F(RunReviewTest, ASimulatedRunChangesNothingAndReportsWhatTheRealRunDoes) {
  for (int round = 1; round <= 2; ++round) {  // new declarations, then existing ones
    SCOPED_TRACE(round);
    const FolderState before = State();
    testing::ProcessResult sim = Run(true);
    ASSERT_EQ(sim.status, 0) << sim.err;
    EXPECT_EQ(State(), before) << "the simulation changed the company's archives or files";
    EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << "the private copy was left behind";
    const std::vector<std::string> simulated = testing::TextLines(Log("SIMUL001.TXT"));

    testing::ProcessResult real = Run();
    ASSERT_EQ(real.status, 0) << real.err;
    const std::vector<std::string> transferred = testing::TextLines(Log("IMPOR001.TXT"));
    ASSERT_GT(transferred.size(), 5u);
    ASSERT_EQ(simulated.size(), transferred.size());
    EXPECT_NE(simulated[0].find("S = SIMULAZIONE"), std::string::npos) << simulated[0];
    EXPECT_EQ(transferred[0].find("SIMULAZIONE"), std::string::npos) << transferred[0];
    EXPECT_EQ(simulated[0].size(), transferred[0].size());
    for (size_t i = 1; i < simulated.size(); ++i) EXPECT_EQ(simulated[i], transferred[i]) << "line " << i + 1;
    // Both change lists list the same changes, the time of day of the control stamps aside.
    EXPECT_EQ(WithoutStampTime(testing::TextLines(Log("SIMUL001.CSV"))),
              WithoutStampTime(testing::TextLines(Log("IMPOR001.CSV"))));
    if (round == 1) {
      EXPECT_NE(State(), before);
    }
  }
}

// The change list against the record images before and after: for every record and field, the
// first value before and the last value after that the list gives are those of the images.
TEST_F(RunReviewTest, TheChangeListIsExactAgainstTheRecordImages) {
  std::unique_ptr<RecordModules> owned = Engine();
  RecordModules& engine = *owned;
  PathMap& paths = paths_;
  std::map<std::string, int16_t> tableOfFile;
  std::set<std::string> shared;  // files of more than one table cannot be told apart here
  for (int16_t t = 1; t <= 302; ++t) {
    if (engine.Getvet.VetNumFields(t) == 0 || engine.Confind.NRTABIDX(t) <= 0) continue;
    const fs::path file = paths.Host(engine.Newind.FilePath(engine.Confind.NRTABIDX(t)));
    if (file.parent_path() != install_.companyDir) continue;
    if (!tableOfFile.emplace(file.filename().string(), t).second) shared.insert(file.filename().string());
  }
  ASSERT_TRUE(shared.empty());
  ASSERT_GT(tableOfFile.size(), 20u);

  using Key = std::tuple<int16_t, int64_t, int16_t>;  // table, position, field
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const FolderState before = State();
    testing::ProcessResult real = Run();
    ASSERT_EQ(real.status, 0) << real.err;
    const FolderState after = State();

    std::map<Key, std::pair<std::string, std::string>> expected, listed;
    for (const auto& [name, table] : tableOfFile) {
      const FileState none;
      const FileState& was = before.count(name) ? before.at(name) : none;
      const FileState& now = after.count(name) ? after.at(name) : none;
      std::set<int64_t> positions;
      for (const auto& r : was) positions.insert(r.first);
      for (const auto& r : now) positions.insert(r.first);
      for (int64_t pos : positions) {
        std::string a = was.count(pos) ? was.at(pos) : "", b = now.count(pos) ? now.at(pos) : "";
        if (a == b) continue;
        if (a.empty()) a.assign(b.size(), '\0');
        if (b.empty()) b.assign(a.size(), '\0');
        FieldDesc desc;
        for (int16_t f = 1; f <= engine.Getvet.VetNumFields(table); ++f) {
          ASSERT_TRUE(engine.Getvet.Descriptor(table, f, desc));
          const std::string x = ChangeFieldText(desc, a), y = ChangeFieldText(desc, b);
          if (x != y) expected[{table, pos, f}] = {x, y};
        }
      }
    }
    const std::vector<std::string> rows = testing::TextLines(Log("IMPOR001.CSV"));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], std::string("\xEF\xBB\xBF") + kChangeListHeader);
    for (size_t i = 1; i < rows.size(); ++i) {
      const std::vector<std::string> c = Split(rows[i]);
      ASSERT_EQ(c.size(), 11u) << rows[i];
      if (c[9] == "X") continue;  // a value kept by forced data: nothing was written
      EXPECT_EQ(c[0].size(), 6u) << rows[i];  // the declaration number
      const Key key{static_cast<int16_t>(std::stoi(c[3])), std::stoll(c[4]), static_cast<int16_t>(std::stoi(c[5]))};
      auto [it, fresh] = listed.emplace(key, std::make_pair(c[7], c[8]));
      if (!fresh) it->second.second = c[8];
    }
    std::erase_if(listed, [](const auto& e) { return e.second.first == e.second.second; });  // changed and back
    EXPECT_EQ(listed.size(), expected.size());
    EXPECT_TRUE(listed == expected);
    for (const auto& [key, values] : expected) {
      auto it = listed.find(key);
      if (it == listed.end() || it->second != values) {
        ADD_FAILURE() << "table " << std::get<0>(key) << " pos " << std::get<1>(key) << " field " << std::get<2>(key)
                      << ": images " << values.first << " -> " << values.second << ", list "
                      << (it == listed.end() ? std::string("(none)") : it->second.first + " -> " + it->second.second);
        break;
      }
    }
  }
}

// A figure the user changed by hand in a record marked "Forza dati" is kept, and the change
// list says so: the user's value before and after, and the figure the transfer brought.
TEST_F(RunReviewTest, TheChangeListMarksTheValuesForcedDataKept) {
  ASSERT_EQ(Run().status, 0);
  std::unique_ptr<RecordModules> engine = Engine();
  FieldDesc amount;
  ASSERT_TRUE(engine->Getvet.Descriptor(40, 12, amount));  // an IRAP amount the transfer writes
  ASSERT_EQ(Lib_GETVET::TypeBase(amount.Tipo) == 8 || Lib_GETVET::TypeBase(amount.Tipo) == 28, true);
  const std::string file = "IMP040.DAT";
  const std::string brought = ChangeFieldText(amount, ReadArchive(install_.companyDir, file).at(1));
  ASSERT_FALSE(brought.empty());

  // The user ticks "Forza dati" on declaration 1's IRAP record and types 1234 over the amount.
  std::string image = ReadArchive(install_.companyDir, file).at(1);
  image[42 / 2] = 'X';
  image.replace(static_cast<size_t>(amount.Prg) / 2, 8, MKD(1234));
  sqlite3* db = testing::OpenFolderDatabase(install_.companyDir);
  ASSERT_NE(db, nullptr);
  const std::string update = "UPDATE " + testing::ArchiveTableOf(db, file) + " SET image = ?1 WHERE pos = 1";
  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, update.c_str(), -1, &q, nullptr), SQLITE_OK);
  sqlite3_bind_blob(q, 1, image.data(), static_cast<int>(image.size()), SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(q), SQLITE_DONE);
  sqlite3_finalize(q);
  sqlite3_close(db);

  ASSERT_EQ(Run().status, 0);
  EXPECT_EQ(ChangeFieldText(amount, ReadArchive(install_.companyDir, file).at(1)), "1234");
  std::vector<std::vector<std::string>> rows;
  for (const std::string& row : testing::TextLines(Log("IMPOR001.CSV"))) {
    const std::vector<std::string> c = Split(row);
    if (c.size() == 11 && c[3] == "40" && c[4] == "1" && c[5] == "12") rows.push_back(c);
  }
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "000001");
  EXPECT_EQ(rows[0][7], "1234");
  EXPECT_EQ(rows[0][8], "1234");
  EXPECT_EQ(rows[0][9], "X");
  EXPECT_EQ(rows[0][10], brought);
}

TEST_F(RunReviewTest, UndoRestoresTheCompanyAndRefusesWhenItMust) {
  const FolderState before = State();
  testing::ProcessResult real = Run();
  ASSERT_EQ(real.status, 0) << real.err;
  const FolderState after = State();
  ASSERT_NE(after, before);

  {  // a declaration locked by another workstation
    const fs::path lockDir = install_.driveDir / "ZEFIR-STD" / "Utenti" / "Lock";
    fs::create_directories(lockDir);
    const fs::path lock = lockDir / "VAR2024-00001-000001.ope";
    std::ofstream(lock) << "[Lock]\r\nUserID=2\r\nUserName=OPERATORE\r\n";
    const int fd = ::open(lock.c_str(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
    testing::ProcessResult r = Undo();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("dichiarazione 000001 (utente OPERATORE)"), std::string::npos) << r.err;
    ::close(fd);  // a lock file whose owner has gone does not count
  }
  {  // an archive open in another program
    const int fd = ::open((install_.companyDir / "ARCHIVI.DB.lck").c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
    testing::ProcessResult r = Undo();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ARCHIVI.DB e' in uso"), std::string::npos) << r.err;
    ::close(fd);
  }
  EXPECT_EQ(State(), after);

  testing::ProcessResult undo = Undo();
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_NE(undo.out.find("ripristinati come prima del passaggio"), std::string::npos) << undo.out;
  EXPECT_EQ(State(), before);
  testing::ProcessResult again = Undo();
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("nessun passaggio da annullare"), std::string::npos) << again.err;
}

TEST_F(RunReviewTest, UndoIsRefusedWhenAnythingWroteAfterTheRun) {
  ASSERT_EQ(Run().status, 0);
  const FolderState first = State();
  ASSERT_EQ(Run().status, 0);  // the second run keeps its own snapshot: undo goes back to the first
  ASSERT_EQ(Undo().status, 0);
  EXPECT_EQ(State(), first);

  // Another program changes a record after the (first) run.
  ASSERT_EQ(testing::ArchiveExec(install_.companyDir, "IMP001.DAT",
                                 "UPDATE records SET version = version + 1 WHERE pos = (SELECT min(pos) FROM records)"),
            SQLITE_OK);
  testing::ProcessResult r = Undo();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ha scritto negli archivi dell'azienda"), std::string::npos) << r.err;
}

// A kill -9 of the undo before its journal is written leaves the archives as before the undo;
// after it, at any step, a rerun of the undo finishes the restore.
TEST_F(RunReviewTest, AKilledUndoLeavesTheArchivesBeforeOrAfterIt) {
  for (const char* fault : {"prepared", "renamed:1", "renamed:3"}) {
    SCOPED_TRACE(fault);
    TearDown();
    SetUp();
    const FolderState before = State();
    ASSERT_EQ(Run().status, 0);
    const FolderState after = State();
    testing::ProcessResult killed = Undo(fault);
    EXPECT_EQ(killed.status, -1) << "the fault did not kill the undo: " << killed.err;
    if (std::string(fault) == "prepared") {
      EXPECT_EQ(State(), after);
    }
    testing::ProcessResult rerun = Undo();
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(State(), before);
  }
}

}  // namespace
}  // namespace ctb

namespace ctb {
namespace {

// With [Report] ChangeSummary=1 the PDF of the report ends with the summary of the run's change
// list per declaration and section; the text report stays as it is without the setting.
TEST_F(RunReviewTest, ThePdfEndsWithTheChangeSummaryWhenTheProfileAsksForIt) {
  std::vector<std::string> reportWithout;
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked);
    if (asked) {
      ASSERT_EQ(Undo().status, 0);  // the same run again, on the same company
      std::ofstream(install_.machineIni, std::ios::app) << "\n[Report]\nChangeSummary=1\n";
    }
    testing::ProcessResult r = RunViewingReport();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pdfPath = r.out.substr(0, r.out.find('\n'));
    ASSERT_TRUE(fs::is_regular_file(pdfPath)) << r.out;
    const std::string pdf = ReadBytes(pdfPath);
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    int reportPages = 0;
    ASSERT_EQ(RenderReportPdf(Log("IMPOR001.TXT").string(), (root_ / "report.pdf").string(), "t", {}, &reportPages),
              "");
    const std::vector<std::string> report = testing::TextLines(Log("IMPOR001.TXT"));
    if (!asked) {
      EXPECT_EQ(PdfPageCount(pdf), reportPages);
      reportWithout = report;
      continue;
    }
    ASSERT_EQ(report.size(), reportWithout.size());
    for (size_t i = 1; i < report.size(); ++i) EXPECT_EQ(report[i], reportWithout[i]) << "line " << i + 1;

    // The counts against the change list's rows.
    std::map<std::string, std::pair<int64_t, int64_t>> expected;  // declaration and section: fields, forced
    const std::vector<std::string> rows = testing::TextLines(Log("IMPOR001.CSV"));
    for (size_t i = 1; i < rows.size(); ++i) {
      const std::vector<std::string> c = Split(rows[i]);
      ASSERT_EQ(c.size(), 11u) << rows[i];
      auto& counts = expected[c[0] + "/" + c[2]];
      ++counts.first;
      if (c[9] == "X") ++counts.second;
    }
    ChangeSummary summary;
    std::string error;
    ASSERT_TRUE(ReadChangeSummary(Log("IMPOR001.CSV").string(), summary, error)) << error;
    std::map<std::string, std::pair<int64_t, int64_t>> summarised;
    for (const DeclarationChanges& d : summary)
      for (const SectionChanges& s : d.Sections) summarised[d.NumDich + "/" + s.Section] = {s.Fields, s.Forced};
    EXPECT_GT(expected.size(), 10u);
    EXPECT_EQ(summarised, expected);

    int withSummary = 0;
    ASSERT_EQ(RenderReportPdf(Log("IMPOR001.TXT").string(), (root_ / "summary.pdf").string(), "t",
                              ChangeSummaryLines(summary), &withSummary),
              "");
    EXPECT_GT(withSummary, reportPages);
    EXPECT_EQ(PdfPageCount(pdf), withSummary);
    EXPECT_GT(pdf.size(), ReadBytes(root_ / "report.pdf").size());
  }
}

// A transfer that finds the journal of a killed undo finishes the restore before its first
// write, then transfers exactly as on a company the undo restored cleanly.
TEST_F(RunReviewTest, ATransferFinishesAKilledUndoBeforeItsFirstWrite) {
  for (const char* fault : {"renamed:1", "renamed:3"}) {
    SCOPED_TRACE(fault);
    TearDown();
    SetUp();
    const fs::path journal = install_.companyDir / ".ctb2imp-undo" / "journal";
    const FolderState before = State();
    ASSERT_EQ(Run().status, 0);
    ASSERT_EQ(Undo(fault).status, -1);
    ASSERT_TRUE(fs::exists(journal));

    testing::ProcessResult transfer = Run();
    ASSERT_EQ(transfer.status, 0) << transfer.err;
    EXPECT_NE(transfer.err.find("completato il ripristino interrotto"), std::string::npos) << transfer.err;
    EXPECT_FALSE(fs::exists(journal));
    const std::vector<std::string> report = testing::TextLines(Log("IMPOR001.TXT"));
    const std::vector<std::string> changes = WithoutStampTime(testing::TextLines(Log("IMPOR001.CSV")));

    // The transfer's snapshot, taken before its first write, holds the company as the undo
    // leaves it; the killed undo's own snapshot is gone with it.
    testing::ProcessResult undo = Undo();
    ASSERT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(State(), before);
    testing::ProcessResult nothing = Undo();
    EXPECT_NE(nothing.err.find("nessun passaggio da annullare"), std::string::npos) << nothing.err;

    ASSERT_EQ(Run().status, 0);
    const std::vector<std::string> clean = testing::TextLines(Log("IMPOR001.TXT"));
    ASSERT_EQ(clean.size(), report.size());
    for (size_t i = 1; i < clean.size(); ++i) EXPECT_EQ(clean[i], report[i]) << "line " << i + 1;
    EXPECT_EQ(WithoutStampTime(testing::TextLines(Log("IMPOR001.CSV"))), changes);
  }
}

// When the restore cannot be finished (an archive open in another program) the transfer stops
// before touching the company, and a simulation never finishes it.
TEST_F(RunReviewTest, ATransferStopsWhenAKilledUndoCannotBeFinished) {
  const FolderState before = State();
  ASSERT_EQ(Run().status, 0);
  ASSERT_EQ(Undo("renamed:1").status, -1);
  const FolderState half = State();

  testing::ProcessResult simulated = Run(true);
  EXPECT_EQ(simulated.status, 1);
  EXPECT_NE(simulated.err.find("annullamento del passaggio interrotto"), std::string::npos) << simulated.err;
  EXPECT_EQ(State(), half);

  const int fd = ::open((install_.companyDir / "ARCHIVI.DB.lck").c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
  testing::ProcessResult transfer = Run();
  ::close(fd);
  EXPECT_EQ(transfer.status, 1);
  EXPECT_NE(transfer.err.find("ARCHIVI.DB e' in uso"), std::string::npos) << transfer.err;
  EXPECT_NE(transfer.err.find("Trasferimento non eseguito"), std::string::npos) << transfer.err;
  EXPECT_EQ(State(), half);
  EXPECT_TRUE(fs::exists(install_.companyDir / ".ctb2imp-undo" / "journal"));

  testing::ProcessResult undo = Undo();
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(State(), before);
}

}  // namespace
}  // namespace ctb

namespace ctb {
namespace {

size_t FilesEndingWith(const fs::path& folder, const std::string& tail) {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) ++n;
  }
  return n;
}

// An undo killed while it prepared its copies (before its journal) changed nothing, and the
// next undo, or the next transfer, removes the copies it left in the company folder.
TEST_F(RunReviewTest, AKilledUndosCopiesAreRemovedByTheNextUndoOrTransfer) {
  for (const bool nextIsUndo : {true, false}) {
    SCOPED_TRACE(nextIsUndo ? "undo" : "transfer");
    TearDown();
    SetUp();
    const FolderState before = State();
    ASSERT_EQ(Run().status, 0);
    ASSERT_EQ(Undo("prepared").status, -1);
    ASSERT_GT(FilesEndingWith(install_.companyDir, ".undo-tmp"), 0u);
    const testing::ProcessResult next = nextIsUndo ? Undo() : Run();
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(FilesEndingWith(install_.companyDir, ".undo-tmp"), 0u);
    if (nextIsUndo) EXPECT_EQ(State(), before);
  }
}

// A simulation killed in the middle leaves its private copy under the temporary folder: the
// next run, simulated or real, removes it; the copy of a simulation still running stays.
TEST_F(RunReviewTest, AKilledSimulationsCopyIsRemovedByTheNextRun) {
  const fs::path temp = root_ / "tmp";
  const fs::path running = temp / ("ctb2imp-simulazione-" + std::to_string(::getpid()) + "-abcdef");
  fs::create_directories(running);
  for (const bool nextSimulates : {true, false}) {
    SCOPED_TRACE(nextSimulates ? "simulation" : "real run");
    std::map<std::string, std::string> env = Env();
    env["CTB2IMP_KILL_AFTER_WRITES"] = "20";
    const testing::ProcessResult killed = testing::RunProcess(
        std::string(CTB_BIN_DIR) + "/ctb2imp-faulty",  // the build whose fault points are armed
        {"--machine", install_.machineIni.string(), "--simulate", "C C C\\EXPORT~DEMO 1 1 1 0 1 0"}, env,
        root_.string());
    ASSERT_EQ(killed.status, -1) << killed.err;
    ASSERT_EQ(FilesEndingWith(temp, ""), 2u);  // its copy beside the running one

    const testing::ProcessResult next = Run(nextSimulates);
    EXPECT_EQ(next.status, 0) << next.err;
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(temp)) left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<fs::path>{running});
  }
}

}  // namespace
}  // namespace ctb
