/*
 * Drives RunProgram with RecordingSteps, which records the name of each step it is asked to run
 * and answers from flags the test sets. The fixture writes a temporary program folder with a
 * four-message catalogue and a machine profile that maps drive C and names a default printer. Each
 * test compares the exact sequence of calls, the boxes shown, the exit code and the QUORVA_ fields
 * filled from the command line. Some early exits pass through the final step, which releases the
 * database and unloads the progress window. Others skip it. Every run that gets past the printer
 * check ends with CloseAllFiles, UnloadHostForm and EndSession.
 */
#include "startup/TransferStartup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/Lib_UTIWIN2.h"
#include "platform/MachineProfile.h"
#include "startup/Main.h"

namespace ctb {
namespace {

// Records which steps ran; answers as the test says.
class RecordingSteps : public StartupSteps {
 public:
  explicit RecordingSteps(Lib_UTIWIN2& messages) : messages_(messages) {}
  void LoadHostForm() override { calls.push_back("LoadHostForm"); }
  void UnloadHostForm() override { calls.push_back("UnloadHostForm"); }
  void CloseAllFiles() override { calls.push_back("CloseAllFiles"); }
  void EndSession() override { calls.push_back("EndSession"); }
  void SetPathProgramma(const std::string& drive) override { calls.push_back("SetPathProgramma " + drive); }
  // A user number already given by the command line is kept. Only a start with number 0 takes
  // loginUser, so setting loginUser to 0 makes the login fail to produce a user.
  bool OpenSession(QUORVA_& run) override {
    calls.push_back("OpenSession");
    if (run.UserEnv.Number == 0) run.UserEnv.Number = loginUser;
    return session;
  }
  bool CopyTablesIfNew(QUORVA_&) override { calls.push_back("CopyTablesIfNew"); return tables; }
  void LoadProgressWindow(QUORVA_&) override { calls.push_back("LoadProgressWindow"); }
  // This step has an effect beyond recording: it loads the fixture's catalogue from the program
  // drive and base path, so messages looked up after it find their texts.
  void LoadTables(QUORVA_& run) override {
    calls.push_back("LoadTables");
    messages_.LoadMessages(run.ProgramDrive + run.BasePath + "\\MESSAGGI.XML");
  }
  void OpenDatabaseConnection(QUORVA_&) override { calls.push_back("OpenDatabaseConnection"); }
  bool YearArchiveExists(QUORVA_&) override { calls.push_back("YearArchiveExists"); return yearArchive; }
  bool DatabaseUpToDate(QUORVA_&) override { calls.push_back("DatabaseUpToDate"); return upToDate; }
  bool ExportFilesPresent(QUORVA_&) override {
    calls.push_back("ExportFilesPresent");
    return exportFiles;
  }
  bool CreateReport(QUORVA_&, const std::string& file) override {
    calls.push_back("CreateReport " + file);
    return true;
  }
  void TransferDeclarations(QUORVA_&) override {
    calls.push_back("TransferDeclarations");
    // Throws inside the transfer loop to check that RunProgram catches the error and still closes
    // down.
    if (throwInLoop) throw std::runtime_error("boom");
  }
  void ReleaseDatabaseConnection() override { calls.push_back("ReleaseDatabaseConnection"); }
  void ViewReport(QUORVA_&, const std::string& file) override { calls.push_back("ViewReport " + file); }
  void UnloadProgressWindow() override { calls.push_back("UnloadProgressWindow"); }

  std::vector<std::string> calls;
  int32_t loginUser = 3;
  // Every answer defaults to success, so a case changes only the step it wants to fail.
  bool session = true, tables = true, yearArchive = true, upToDate = true, exportFiles = true, throwInLoop = false;

 private:
  Lib_UTIWIN2& messages_;
};

class TransferStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ctbstartXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // MESSAGGI.XML and the ARCHIVI folder are placed where the program path under drive C is
    // expected to resolve.
    base_ = dir_ + "/ZEFIR-STD/2024/IMP-2024";
    std::filesystem::create_directories(base_ + "/ARCHIVI");
    std::ofstream(base_ + "/MESSAGGI.XML")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Messaggi>"
           "<Messaggio Id=\"95148\" Btns=\"48\">Parametri mancanti</Messaggio>"
           "<Messaggio Id=\"95149\" Btns=\"48\">Cartella %1 mancante in %2</Messaggio>"
           "<Messaggio Id=\"89\" Btns=\"48\">Archivio %1 mancante</Messaggio>"
           "<Messaggio Id=\"162\" Btns=\"48\">Database da aggiornare</Messaggio>"
           "</Messaggi>";
    // A default printer is present unless a test reloads the profile with another printer section.
    Machine("Default=LASER1");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Machine(const std::string& printer) {
    std::string error;
    // Drive C maps to the temporary folder, and the RootPath entry for C: names ZEFIR-STD, the
    // folder that base_ starts from.
    ASSERT_TRUE(machine_.LoadText("[Drives]\nC=" + dir_ + "\n[RootPath]\nC:=ZEFIR-STD\n[Printer]\n" + printer + "\n",
                                  "test", error))
        << error;
  }

  int Run(const std::string& commandText) {
    std::ostringstream err;
    // The error stream is captured into errors_, so a test can look for what the program wrote
    // there.
    int status = RunProgram(context_, steps_, commandText, err);
    errors_ = err.str();
    return status;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& box : box_.boxes) texts.push_back(box.text);
    return texts;
  }
  using Calls = std::vector<std::string>;

  std::string dir_, base_, errors_;
  MachineProfile machine_;
  RecordingMessageBox box_;
  Lib_UTIWIN2 messages_{box_, machine_.Paths()};
  QUORVA_ run_;
  ProgramContext context_{machine_, machine_.Paths(), box_, messages_, run_};
  // steps_ shares messages_ with the context, so the catalogue that LoadTables fills is the one
  // that later boxes read.
  RecordingSteps steps_{messages_};
};

// User 12 of the command line appears in the report name padded to three digits, as IMPOR012.TXT.
const char* const kReport = "C:\\ZEFIR-STD\\2024\\IMP-2024\\ARCHIVI\\LOG\\IMPOR012.TXT";

TEST_F(TransferStartupTest, AttachedUserRunsEveryStepInOrder) {
  // Field 4 (7) becomes company archive 00007 and field 8 (12) the user. Field 7 = 1 asks for the
  // report to be shown, and field 9 = 1 leaves LockDeclarations off.
  EXPECT_EQ(Run("C C D\\EXPORT 7 1 0 1 12 1"), kExitDone);
  EXPECT_EQ(steps_.calls, (Calls{"LoadHostForm", "SetPathProgramma C:", "OpenSession", "CopyTablesIfNew",
                                 "LoadProgressWindow", "LoadTables", "OpenDatabaseConnection",
                                 "YearArchiveExists", "DatabaseUpToDate", "ExportFilesPresent",
                                 std::string("CreateReport ") + kReport,
                                 "TransferDeclarations", "ReleaseDatabaseConnection",
                                 std::string("ViewReport ") + kReport, "UnloadProgressWindow",
                                 "CloseAllFiles", "UnloadHostForm", "EndSession"}));
  EXPECT_TRUE(box_.boxes.empty());
  // OpenSession keeps the number from the command line, so loginUser 3 is not used here.
  EXPECT_EQ(run_.UserEnv.Number, 12);
  EXPECT_EQ(run_.SourceProc, "CTB");
  EXPECT_FALSE(run_.LockDeclarations);
  EXPECT_TRUE(run_.SilentMode);
  EXPECT_EQ(run_.CompanyArchive, "00007");
}

TEST_F(TransferStartupTest, NoDefaultPrinterEndsAtOnce) {
  Machine("Default=");
  // The printer check comes before every step, even LoadHostForm. Its box has the critical icon,
  // unlike the exclamation of the missing-installation exit below.
  EXPECT_EQ(Run("C C D 7 1 0 0 12 0"), kExitEarly);
  EXPECT_EQ(Texts(), (Calls{kNoDefaultPrinterText}));
  EXPECT_EQ(box_.boxes[0].style, kIconCritical);
  EXPECT_TRUE(steps_.calls.empty());
}

TEST_F(TransferStartupTest, NoInstallationOnTheArchiveDrive) {
  // Field 2 names archive drive E, but the profile maps only drive C.
  EXPECT_EQ(Run("C E D 7 1 0 0 12 0"), kExitEarly);
  EXPECT_EQ(Texts(), (Calls{"Nel drive E: non \xE8 stata eseguita nessuna installazione del programma"}));
  EXPECT_EQ(box_.boxes[0].style, kIconExclamation);
  // No session is opened: the exit follows SetPathProgramma directly, and only the closing steps
  // run.
  EXPECT_EQ(steps_.calls,
            (Calls{"LoadHostForm", "SetPathProgramma C:", "CloseAllFiles", "UnloadHostForm", "EndSession"}));
}

TEST_F(TransferStartupTest, SuppressedBoxesShowNothing) {
  messages_.Suppressed = true;
  EXPECT_EQ(Run("C E D 7 1 0 0 12 0"), kExitEarly);
  // An empty printer section also counts as having no default printer, and under Suppressed it
  // shows no box either.
  Machine("");
  EXPECT_EQ(Run("C C D 7 1 0 0 12 0"), kExitEarly);
  EXPECT_TRUE(box_.boxes.empty());
}

TEST_F(TransferStartupTest, EarlyExitsGoToTheFinalStep) {
  // The tail that each early exit of this test must end with, in this order.
  const Calls finalAndClose = {"ReleaseDatabaseConnection", "UnloadProgressWindow", "CloseAllFiles",
                               "UnloadHostForm", "EndSession"};
  struct Case {
    const char* name;
    const char* commandLine;
    bool removeArchivi;
    int32_t loginUser;
    std::vector<std::string> texts;
  } cases[] = {
      {"stand-alone, field 7 empty", "C C D 7 1 0  0 0", false, 3, {"Parametri mancanti"}},
      {"-EMBEDDING on an installed drive", "-EMBEDDING", false, 3, {}},
      {"no ARCHIVI folder", "C C D 7 1 0 0 12 0", true, 3,
       {"Cartella ARCHIVI mancante in C:\\ZEFIR-STD\\2024\\IMP-2024"}},
      {"stand-alone login refused", "C C D 7 1 0 0 0 0", false, 0, {}},
      // Field 7 asks for the report: a run that wrote none shows none, not the last run's.
      {"no ARCHIVI folder, report asked for", "C C D 7 1 0 1 12 0", true, 3,
       {"Cartella ARCHIVI mancante in C:\\ZEFIR-STD\\2024\\IMP-2024"}},
      {"stand-alone login refused, report asked for", "C C D 7 1 0 1 0 0", false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorded calls, the boxes and run_ are reset for each case, so no field or call of one
    // case carries into the next. The installation is shared, so ARCHIVI is recreated at the end
    // of every case.
    steps_.calls.clear();
    box_.boxes.clear();
    steps_.loginUser = c.loginUser;
    if (c.removeArchivi) std::filesystem::remove_all(base_ + "/ARCHIVI");
    run_ = QUORVA_();
    EXPECT_EQ(Run(c.commandLine), kExitEarly);
    // -EMBEDDING also ends early, but its boxes and calls are not compared here. The next test
    // checks the lowercase spelling.
    if (std::string(c.commandLine) != "-EMBEDDING") {
      EXPECT_EQ(Texts(), c.texts);
      // Compares from the end: the last five calls must equal finalAndClose, whatever steps ran
      // before them.
      EXPECT_TRUE(std::equal(finalAndClose.rbegin(), finalAndClose.rend(), steps_.calls.rbegin()));
      EXPECT_EQ(std::find(steps_.calls.begin(), steps_.calls.end(), "TransferDeclarations"), steps_.calls.end());
      // rfind at 0 tests for the prefix, so no ViewReport call is allowed for any file name.
      for (const std::string& call : steps_.calls) EXPECT_NE(call.rfind("ViewReport", 0), 0u);
    }
    std::filesystem::create_directories(base_ + "/ARCHIVI");
  }
}

TEST_F(TransferStartupTest, EmbeddingGivesNoArchiveDriveAndSaysSo) {
  EXPECT_EQ(Run("-embedding"), kExitEarly);
  EXPECT_EQ(Texts(), (Calls{kNoArchiveDriveText}));
}

TEST_F(TransferStartupTest, StopsWithoutTheFinalStep) {
  struct Case {
    const char* name;
    bool session, tables, yearArchive, upToDate;
    std::vector<std::string> texts;
    const char* lastStep;
  } cases[] = {
      {"session refused", false, true, true, true, {}, "OpenSession"},
      {"table update failed", true, false, true, true, {}, "CopyTablesIfNew"},
      {"year archive missing", true, true, false, true, {"Archivio 2024 mancante"}, "YearArchiveExists"},
      {"database older than its scripts", true, true, true, false, {"Database da aggiornare"}, "DatabaseUpToDate"},
      {"no export file", true, true, true, true, {}, "ExportFilesPresent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    steps_.calls.clear();
    box_.boxes.clear();
    steps_.session = c.session;
    steps_.tables = c.tables;
    steps_.yearArchive = c.yearArchive;
    steps_.upToDate = c.upToDate;
    // exportFiles fails only in the case whose last step is ExportFilesPresent, since the other
    // cases stop before that step.
    steps_.exportFiles = c.lastStep != std::string("ExportFilesPresent");
    run_ = QUORVA_();
    EXPECT_EQ(Run("C C D 7 1 0 1 12 0"), kExitEarly);  // field 7 = 1: no report is shown either
    // None of these exits reaches CreateReport, so ReportCreated stays false.
    EXPECT_FALSE(run_.ReportCreated);
    EXPECT_EQ(Texts(), c.texts);
    ASSERT_GE(steps_.calls.size(), 4u);
    // These exits skip the final step, so the failing step is followed directly by the three
    // closing calls. For example, a refused session gives ..., OpenSession, CloseAllFiles,
    // UnloadHostForm, EndSession, which puts OpenSession fourth from the end.
    EXPECT_EQ(steps_.calls[steps_.calls.size() - 4], c.lastStep);
    EXPECT_EQ(std::vector<std::string>(steps_.calls.end() - 3, steps_.calls.end()),
              (Calls{"CloseAllFiles", "UnloadHostForm", "EndSession"}));
  }
}

TEST_F(TransferStartupTest, AnErrorInsideTheRunStillClosesDown) {
  steps_.throwInLoop = true;
  // The error from the loop reaches the error stream and gives kExitCritical, and the closing
  // calls still come last.
  EXPECT_EQ(Run("C C D 7 1 0 0 12 0"), kExitCritical);
  EXPECT_NE(errors_.find("boom"), std::string::npos);
  EXPECT_EQ(std::vector<std::string>(steps_.calls.end() - 3, steps_.calls.end()),
            (Calls{"CloseAllFiles", "UnloadHostForm", "EndSession"}));
}

}  // namespace
}  // namespace ctb
