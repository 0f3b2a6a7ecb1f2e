// The real program on an installation written by the kit: the starts that reach the
// declaration loop and every early exit of the start-up, seen from outside.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/Kit.h"
#include "kit/SampleExports.h"
#include "platform/Cp1252.h"
#include "platform/Lib_UTIWIN2.h"
#include "platform/MessageBox.h"
#include "recordengine/DbComponent.h"
#include "recordengine/RecordEnv.h"
#include "recordengine/RecordLocks.h"
#include "records/RecordModules.h"
#include "services/UserCatalogue.h"
#include "tests/fixtures/ArchiveDatabase.h"
#include "tests/platform/RunProcess.h"
#include "tests/services/ServicesFixture.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

class TransferRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ctb-run-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ASSERT_EQ(kit::WriteInstallation(root_), "");
    install_ = kit::PathsOf(root_, {});
    paths_.SetDrive('C', install_.driveDir.string());
    catalogue_.LoadMessages("C:\\ZEFIR-STD\\2024\\IMP-2024\\MESSAGGI.XML");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs ctb2imp with the demo's command line for `user`; `fields` replaces it when given.
  testing::ProcessResult Run(const std::string& user, const std::string& fields = "", int timeoutSeconds = 0) {
    const std::string line = fields.empty() ? "C C C\\EXPORT~DEMO 1 1 1 0 " + user + " 0" : fields;
    return testing::RunProcess(std::string(CTB_BIN_DIR) + "/ctb2imp",
                               {"--machine", install_.machineIni.string(), line},
                               {{"CTB2IMP_LOCK_FILE", (root_ / "instance.lock").string()}}, root_.string(),
                               timeoutSeconds);
  }
  size_t Boxes(const std::string& err) const {
    size_t n = 0;
    for (size_t at = err.find("=== CTB2IMP"); at != std::string::npos; at = err.find("=== CTB2IMP", at + 1)) ++n;
    return n;
  }
  // The catalogue text of a message, as the terminal shows it.
  std::string Text(int32_t id, const std::vector<std::string>& fills = {}) {
    return Cp1252ToUtf8(catalogue_.MessageText(id, fills));
  }
  fs::path Report(const std::string& user) const { return install_.archiviDir / "LOG" / ("IMPOR" + user + ".TXT"); }
  size_t ReportLines(const std::string& user) const {
    std::ifstream in(Report(user), std::ios::binary);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }

  fs::path root_;
  kit::InstallPaths install_;
  PathMap paths_;
  RecordingMessageBox box_;
  Lib_UTIWIN2 catalogue_{box_, paths_};
};

TEST_F(TransferRunTest, AttachedAndStandAloneStartsReachTheDeclarationLoop) {
  testing::ProcessResult attached = Run("1");
  EXPECT_EQ(attached.status, 0) << attached.err;
  EXPECT_GT(ReportLines("001"), 5u) << "header only: no export record was transferred";
  // The header took the region of each taxpayer's province from the table database (ODBC).
  const std::vector<std::string> declarations = testing::ArchiveFileImages(install_.companyDir, "IMP001.DAT");
  ASSERT_FALSE(declarations.empty());
  EXPECT_EQ(declarations[0].substr(901, 2), "03");
  EXPECT_EQ(declarations[0].substr(975, 20), "Lombardia           ");
  testing::ProcessResult standAlone = Run("0");
  EXPECT_EQ(standAlone.status, 0) << standAlone.err;
  EXPECT_GT(ReportLines("901"), 5u);  // the program's own temporary user
  EXPECT_TRUE(fs::exists(install_.companyDir / "COLORDATA000001.XML"));
}

TEST_F(TransferRunTest, EarlyExitsShowTheirMessageAndTransferNothing) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string user, fields;
    std::string expected;
  } cases[] = {
      {"a required field empty, stand-alone", [] {}, "0", "C C C\\EXPORT~DEMO 1 1 1  0 0", Text(95148)},
      {"unknown user", [] {}, "55", "", "55"},
      {"user without the program", [] {}, "2", "", "OPERATORE"},
      {"year archive missing",
       [this] {
         ASSERT_EQ(testing::ArchiveExec(install_.companyDir, "IMP001.DAT",
                                        "DROP TABLE records; DELETE FROM files WHERE name = 'IMP001.DAT'"),
                   SQLITE_OK);
       },
       "1", "", Text(89, {"2024"})},
      {"no ARCHIVI folder", [this] { fs::remove_all(install_.archiviDir); }, "1", "",
       Text(95149, {"ARCHIVI", "C:\\ZEFIR-STD\\2024\\IMP-2024"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.prepare();
    testing::ProcessResult r = Run(c.user, c.fields);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    for (const char* user : {"000", "001", "002", "055", "901"}) EXPECT_FALSE(fs::exists(Report(user))) << user;
  }
}

// Files and folders the run cannot use: a run that reached its end says which with status 4;
// an unusable installation stops before the report with one message naming the file.
TEST_F(TransferRunTest, UnusableFilesAndFoldersAreNeverReportedAsSuccess) {
  constexpr int kAny = 1000;
  // Paths of the installation each case is given (a fresh one).
  auto exportDir = [this] { return install_.driveDir / "EXPORT DEMO"; };
  auto zefir = [this] { return install_.driveDir / "ZEFIR-STD"; };
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string fields;
    int status;
    std::vector<std::string> said;  // each on standard error
    size_t boxes;     // kAny: not counted
    int reportLines;  // -1: no report; kAny: a report
  } cases[] = {
      {"export file of a wrong length", [&] { std::ofstream(exportDir() / "IMP-QUAC", std::ios::app) << "x"; }, "", 4,
       // The box as the catalogue has it, with the bare name; the folder on a line of its own.
       {Text(95147, {"IMP-QUAC"}), "\n  export file C:\\EXPORT DEMO\\IMP-QUAC ("}, 1, 5},
      {"export file that is a FIFO",
       [&] {
         fs::remove(exportDir() / "IMP-QUAD");
         ASSERT_EQ(::mkfifo((exportDir() / "IMP-QUAD").c_str(), 0600), 0);
       },
       "", 4, {"IMP-QUAD non \xC3\xA8 un file regolare", "is a FIFO, not a regular file"}, 1, 5},
      // Found before anything is replaced: no report, the last one stays.
      {"missing export folder", [] {}, "C C C\\NOWHERE 1 1 1 0 1 0", 1,
       {"Nessun file di esportazione trovato in C:\\NOWHERE\\ (la cartella ", "/NOWHERE/ non esiste"}, 1, -1},
      {"unreadable archives",
       [&] { std::ofstream(install_.companyDir / "ARCHIVI.DB", std::ios::trunc) << std::string(4096, 'x'); }, "", 1,
       {"L'archivio C:\\ZEFIR-STD\\2024\\IMP-2024\\ARCHIVI\\00001\\IMP0", "file is not a database"}, 1, -1},
      {"empty archives", [&] { std::ofstream(install_.companyDir / "ARCHIVI.DB", std::ios::trunc); }, "", 1,
       {"ARCHIVI\\00001\\IMP0", "file vuoto"}, 1, -1},
      {"archives that are a folder",
       [&] {
         fs::remove(install_.companyDir / "ARCHIVI.DB");
         fs::create_directories(install_.companyDir / "ARCHIVI.DB");
       },
       "", 1, {"ARCHIVI\\00001\\IMP0", "una cartella"}, 1, -1},
      {"lock folder that cannot be made",
       [&] {
         fs::remove_all(zefir() / "Utenti" / "Lock");
         std::ofstream(zefir() / "Utenti" / "Lock") << "a file";
       },
       "", 4, {"lock folder C:\\ZEFIR-STD\\Utenti\\Lock (", "cannot be created"}, kAny, kAny},
      {"LOG is a file",
       [&] {
         fs::remove_all(install_.archiviDir / "LOG");
         std::ofstream(install_.archiviDir / "LOG") << "a file";
       },
       "", 1, {"IMPOR001.TXT non pu\xC3\xB2 essere creato", "LOG non \xC3\xA8 una cartella"}, 1, -1},
      {"ServerConfig.ini missing", [&] { fs::remove(zefir() / "ServerConfig.ini"); }, "", 1,
       {"CVBD2004TAB: configurazione del database non trovata in C:\\ZEFIR-STD\\ServerConfig.ini"}, 1, -1},
      {"unknown TipoSql",
       [&] {
         std::ofstream(zefir() / "ServerConfig.ini", std::ios::trunc)
             << "[Instance]\r\nName=LOCALE\r\n[LOCALE]\r\nTipoSql=ORACLE\r\nMachineName=db1\r\n";
       },
       "", 1, {"CVBD2004TAB: motore del database TipoSql=ORACLE sconosciuto"}, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.prepare();
    testing::ProcessResult r = Run("1", c.fields, 120);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& text : c.said) EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    if (c.boxes != kAny) { EXPECT_EQ(Boxes(r.err), c.boxes) << r.err; }
    if (c.reportLines < 0)
      EXPECT_FALSE(fs::exists(Report("001")));
    else if (c.reportLines == kAny)
      EXPECT_TRUE(fs::exists(Report("001")));
    else
      EXPECT_EQ(ReportLines("001"), static_cast<size_t>(c.reportLines));
  }
}

TEST_F(TransferRunTest, AnExclusiveLockOfAnotherUserStopsAStandAloneStart) {
  UserCatalogue catalogue(paths_);
  ASSERT_TRUE(catalogue.OpenHost(UserCatalogue::CataloguePath(paths_, "C:\\ZEFIR-STD")));
  std::optional<CatalogueUser> admin = catalogue.GetUserByNumber(1);
  ASSERT_TRUE(admin);
  CatalogueProgram program = catalogue.GetUnknownProgram("VAR2024");
  ASSERT_TRUE(catalogue.LockProgram("VAR2024", program.Id, "VAR2024.lck", *admin));
  testing::ProcessResult r = Run("0");
  EXPECT_NE(r.err.find(admin->name), std::string::npos) << r.err;
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(fs::exists(Report("901")));
  catalogue.UnlockProgram("VAR2024", program.Id, "VAR2024.lck");
}

// A previous year's archive file of table 238 in company folder 00001, with `records` records,
// written through the record engine as the previous year's program would.
void WritePreviousYearTable(const PathMap& paths, int records) {
  RecordingMessageBox box;
  Lib_UTIWIN2 messages(box, paths);
  messages.LoadMessages("C:\\ZEFIR-STD\\2024\\IMP-2024\\MESSAGGI.XML");
  RecordEnvValues env;
  env.Drive = "C:";
  env.ExternalFolders["IMO"] = "C:\\ZEFIR-STD\\2023\\IMP-2023\\ARCHIVI\\00001";
  NoRecordLocks locks;
  RecordModules engine(messages, box, paths, env, locks, [&paths] { return std::make_unique<DbComponent>(paths); },
                       [] { return int16_t{0}; });
  ASSERT_TRUE(engine.LoadSets("C:", "\\ZEFIR-STD\\2024\\IMP-2024"));
  engine.Area.AreasCreate();
  ASSERT_TRUE(engine.Sql.DbSqlCreate());
  engine.Area.g_iTab = 238;
  const int16_t created = engine.Newind.CreateTab();
  ASSERT_TRUE(created == 0 || created == 59) << created;
  for (int i = 1; i <= records; ++i) {
    engine.Area.AreaSetKeyPadre(238, "00000" + std::to_string(i));
    engine.Area.AreaNewRecord(238);
    std::string pos, key;
    ASSERT_EQ(engine.Newind.InsertRec(pos, 1, key), 0);
  }
  engine.Newind.CloseAllFiles();
  for (const auto& b : box.boxes) ADD_FAILURE() << b.text;
}

// The previous year's archives still hold records of the conversion table: nothing may be
// transferred until they are converted, unless the conversion mark says they were.
TEST_F(TransferRunTest, PreviousYearArchivesToConvertStopTheTransfer) {
  const fs::path previous = install_.driveDir / "ZEFIR-STD" / "2023" / "IMP-2023";
  fs::create_directories(previous / "ARCHIVI" / "00001");
  std::ofstream(previous / "IMP2023.EXE") << "program";
  const std::string conversionLine = "E' necessario eseguire la conversione";
  auto reportText = [this] {
    std::ifstream in(Report("001"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The file without records does not count.
  WritePreviousYearTable(paths_, 0);
  ASSERT_EQ(Run("1").status, 0);
  EXPECT_GT(ReportLines("001"), 6u);
  EXPECT_EQ(reportText().find(conversionLine), std::string::npos);

  WritePreviousYearTable(paths_, 1);
  testing::ProcessResult stopped = Run("1");
  EXPECT_EQ(stopped.status, 0);
  EXPECT_NE(reportText().find(conversionLine), std::string::npos);
  EXPECT_NE(stopped.err.find(Text(95213)), std::string::npos) << stopped.err;
  EXPECT_EQ(ReportLines("001"), 6u) << "header and the file-level line only";

  std::ofstream(install_.archiviDir / "FLAGCONV.TXT") << "";
  ASSERT_EQ(Run("1").status, 0);
  EXPECT_EQ(reportText().find(conversionLine), std::string::npos);
  EXPECT_GT(ReportLines("001"), 6u);
}

// Another process holds the operation lock of declaration 000001 (as a second workstation
// would): every record of that declaration is refused with "Altro utente attivo", the others
// are transferred; with field 9 = "1" no lock is asked and nothing is refused.
TEST_F(TransferRunTest, ADeclarationLockedElsewhereIsRefusedRecordByRecord) {
  ASSERT_EQ(Run("1").status, 0);  // the declarations exist
  testing::SessionEnv other(install_.driveDir.string());
  ASSERT_TRUE(other.Attach(1));
  ASSERT_TRUE(other.locks.CreateLockFile("VAR2024-00001-000001.ope", ::getpid()));
  auto lines = [this](const std::string& what) {
    std::ifstream in(Report("001"), std::ios::binary);
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);)
      if (line.find(what) != std::string::npos) found.push_back(line);
    return found;
  };
  ASSERT_EQ(Run("1").status, 0);
  const std::vector<std::string> refused = lines("Altro utente attivo");
  ASSERT_FALSE(refused.empty());
  for (const std::string& line : refused) EXPECT_EQ(line.substr(0, 9), "| 000001|") << line;
  EXPECT_FALSE(lines("| 000002|").empty());

  ASSERT_EQ(Run("1", "C C C\\EXPORT~DEMO 1 1 1 0 1 1").status, 0);
  EXPECT_TRUE(lines("Altro utente attivo").empty());
  std::string error;
  EXPECT_TRUE(other.locks.DeleteLockFile("VAR2024-00001-000001.ope", error)) << error;
}

// Each (text, amount) row of the QUAT-SC blocks reaches table 72 whole: the amount of every row
// is stored as the figure of its declaration's export line.
TEST_F(TransferRunTest, TheAmountsOfTheRowBlocksReachTheMainRecord) {
  ASSERT_EQ(Run("1").status, 0);
  struct Row { int src, tgt; } rows[] = {
      {3558, 5632}, {3590, 5656}, {3622, 5680}, {3654, 5704}, {3682, 5740}, {3710, 5760},
      {3738, 5780}, {3766, 5800}, {3798, 5856}, {3830, 5880}, {3862, 5904}, {3894, 5928},
      {3922, 5964}, {3950, 5984}, {3978, 6004}, {4006, 6024}};
  auto images = [this](const char* file) { return testing::ArchiveFileImages(install_.companyDir, file); };
  std::map<std::string, std::string> codeOf;  // declaration number -> fiscal code
  for (const std::string& image : images("IMP001.DAT")) codeOf[image.substr(12, 6)] = image.substr(124, 16);
  std::map<std::string, std::string> lineOf;  // fiscal code -> QUAT-SC line
  std::ifstream in(kit::SampleExportHostDir(root_, {}) / "QUAT-SC", std::ios::binary);
  for (std::string line; std::getline(in, line);) lineOf[line.substr(3, 16)] = line;
  ASSERT_FALSE(lineOf.empty());
  size_t checked = 0;
  for (const std::string& image : images("IMP072.DAT")) {
    auto line = lineOf.find(codeOf[image.substr(12, 6)]);
    if (line == lineOf.end()) continue;  // a main record written by another section only
    for (const Row& r : rows) {
      SCOPED_TRACE("declaration " + image.substr(12, 6) + " amount at " + std::to_string(r.tgt));
      const double expected = std::stod(line->second.substr(r.src / 2, 12));
      double stored = 0;
      ASSERT_GE(image.size(), static_cast<size_t>(r.tgt / 2 + 8));
      std::memcpy(&stored, image.data() + r.tgt / 2, sizeof stored);
      EXPECT_NE(expected, 0.0) << "the sample carries a figure in every row";
      EXPECT_DOUBLE_EQ(stored, expected);
    }
    ++checked;
  }
  EXPECT_EQ(checked, lineOf.size()) << "every QUAT-SC line has written its main record";
}

}  // namespace
}  // namespace ctb
