/*
 * Tests UserSession on a test installation in a temporary folder. Each SessionEnv records its
 * message boxes, and its exit handler only stores the code, so refusals and fatal errors can be
 * checked without ending the test process. SetUp replaces the session's two start-up hooks with
 * counters, which show how far a start got before it stopped. The cases cover the stand-alone
 * start with a temporary user, the attached start of a catalogue user, finding the ini files,
 * component failures, archive rights, the message table, and mapping host paths back to drive
 * letters. Sql edits the catalogue file directly to build states that the seed does not hold.
 */
#include "services/UserSession.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "tests/services/ServicesFixture.h"

namespace ctb {
namespace {

using testing::SessionEnv;
using testing::TempFolder;

class UserSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing::WriteInstallation(dir.path()), "");
    // A count of 0 after a refusal shows the start stopped before these steps.
    env.session.ResetPositionBlocks = [this] { ++resets; };
    env.session.CreateDatabaseComponent = [this] { ++components; };
  }
  std::string Root() const { return dir.path() + "/ZEFIR-STD"; }
  void Sql(const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open((Root() + "/Utenti/utenti.db").c_str(), &db);
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // Gives "" when no box was shown, so comparisons never touch an empty vector.
  std::string LastBox() const { return env.box.boxes.empty() ? "" : env.box.boxes.back().text; }

  TempFolder dir;
  // Members are built in the order they are declared, so dir already has its path when env maps C:
  // onto it.
  SessionEnv env{dir.path()};
  int resets = 0, components = 0;
};

// StandAlone runs InitComponent and then LoginProgram for procedure 14, year index 1 (VAR2024).
// With no user logged in, it creates temporary user 901 and starts the program as that user.
TEST_F(UserSessionTest, StandAloneLoginStartsTheProgramAsATemporaryUser) {
  ASSERT_TRUE(env.StandAlone()) << LastBox();
  const UserEnvRecord& u = env.session.UserEnv;
  EXPECT_EQ(u.Number, 901);
  EXPECT_EQ(u.Name, "TEMP901");
  EXPECT_EQ(u.ArchiveDrive, "C:");
  EXPECT_EQ(u.DatiDrive, "C:");
  // User 901 is created with no property set, and UserEnv holds the opposite of the stored value,
  // so it comes out true.
  EXPECT_TRUE(u.ResizeWindow) << "the negation of the user's property";
  EXPECT_TRUE(u.Password.empty());
  EXPECT_TRUE(env.session.Started());
  EXPECT_FALSE(env.session.Attached());
  EXPECT_EQ(env.session.Title(), "VAR2024");
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(components, 1);
  EXPECT_TRUE(env.box.boxes.empty());

  // Ending the session deletes the temporary user; a separate catalogue opened on the same file
  // confirms that the row is gone.
  env.session.EndSession(false);
  EXPECT_FALSE(env.session.Started());
  PathMap paths;
  UserCatalogue cat(paths);
  ASSERT_TRUE(cat.OpenHost(Root() + "/Utenti/utenti.db"));
  EXPECT_FALSE(cat.GetUserByNumber(901)) << "the temporary user leaves with the program";
}

// Attach fills UserEnv from catalogue user 1 and creates the component, but it does not start the
// program, so Started stays false.
TEST_F(UserSessionTest, AttachedStartFillsTheUserWithoutStartingTheProgram) {
  ASSERT_TRUE(env.Attach(1)) << LastBox();
  const UserEnvRecord& u = env.session.UserEnv;
  EXPECT_EQ(u.Number, 1);
  EXPECT_EQ(u.Name, "MARIO ROSSI");
  EXPECT_EQ(u.Alias, "MR");
  EXPECT_EQ(u.UserBrightness, 5);
  // User 1 is seeded with ResizeWindow true, so the negation gives false here.
  EXPECT_FALSE(u.ResizeWindow);
  EXPECT_EQ(u.DatiDrive, "C:");
  EXPECT_TRUE(env.session.Attached());
  EXPECT_FALSE(env.session.Started());
  EXPECT_EQ(components, 1);
  EXPECT_EQ(env.session.GetProgramAttribute(14, 1, "Versione"), "2024.1");
  EXPECT_EQ(env.session.GetProgram(14, 2).CompletePath, "\\ZEFIR-STD\\2023\\IMP-2023");
  EXPECT_EQ(env.session.GetProgram(35, 0).Procedure, 35) << "a program without right comes from the catalogue";
  // With no program started, EndSession has nothing to end and shows no box.
  env.session.EndSession(false);  // nothing to end
  EXPECT_TRUE(env.box.boxes.empty());
}

// The unknown user is refused before the component is made. The exit code stays -1 because the
// exit handler is never called for this message.
TEST_F(UserSessionTest, AttachedStartOfAnUnknownUserIsRefused) {
  EXPECT_FALSE(env.Attach(77));
  EXPECT_EQ(env.session.UserEnv.Number, 0);
  EXPECT_FALSE(env.session.CurrentUser());
  EXPECT_NE(LastBox().find("77"), std::string::npos);
  EXPECT_EQ(components, 0) << "nothing goes further";
  EXPECT_EQ(env.exitCode, -1);
}

TEST_F(UserSessionTest, AttachedStartWithoutTheRightIsRefused) {
  EXPECT_FALSE(env.Attach(2));
  EXPECT_EQ(env.session.UserEnv.Number, 0);
  EXPECT_EQ(LastBox(),
            "l 'utente LUCIA non \xE8 abilitato ad utilizzare il programma VAR2024.\r\n"
            "(Gestione Utenti - Sezione Programmi)");
  // This is the 95183 text of the message table, an exclamation, so the program goes on.
  EXPECT_EQ(env.box.boxes.back().style, kIconExclamation);
  EXPECT_EQ(components, 0);
}

TEST_F(UserSessionTest, UserFolderFromDrvArcWhenDrvUteIsMissing) {
  std::filesystem::remove(Root() + "/DrvUte.ini");
  // Without DrvUte.ini, the drive is read from drvArc.ini; this file's section and key are written
  // in lower case.
  std::ofstream(Root() + "/drvArc.ini") << "[drive]\r\narchiviunc = C:\r\n";
  EXPECT_EQ(env.session.UserManagementFolder(), "C:\\ZEFIR-STD\\");
  EXPECT_TRUE(env.Attach(1));
}

TEST_F(UserSessionTest, OutsideEveryDriveTheInstallationFolderHoldsTheIniFiles) {
  env.session.CurrentFolder.clear();  // the test runs in a folder that no drive holds
  EXPECT_EQ(env.session.UserManagementFolder(), "C:\\ZEFIR-STD\\");
  EXPECT_TRUE(env.Attach(1));
  // D: is not mapped, so no folder is found and a warning is shown instead.
  env.session.UserEnv.ArchiveDrive = "D:";
  EXPECT_EQ(env.session.UserManagementFolder(), "");
  EXPECT_NE(LastBox().find("non \xE8 su nessun drive"), std::string::npos);
}

// With neither ini file present, the message names drvArc.ini and the program ends with code 3.
TEST_F(UserSessionTest, MissingDrvArcEndsTheProgram) {
  std::filesystem::remove(Root() + "/DrvUte.ini");
  EXPECT_FALSE(env.Attach(1));
  EXPECT_EQ(LastBox(),
            "File C:\\ZEFIR-STD\\drvArc.ini non trovato.\r\n"
            "E' necessario disinstallare dal pannello di controllo il programma\r\n"
            "Gestione Utenti e reinstallare una qualsiasi procedura.");
  EXPECT_EQ(env.exitCode, 3);
  EXPECT_EQ(env.session.UserEnv.Number, 0);
}

// rfind(prefix, 0) == 0 tests that the text begins with the prefix. Both failures, an unmapped
// folder and a factory that returns no object, give the critical "Errore chiamata" message.
TEST_F(UserSessionTest, ComponentFailuresShow95158AndEndTheProgram) {
  EXPECT_FALSE(env.session.InitComponent("C:\\ELSEWHERE"));
  EXPECT_EQ(LastBox().rfind("Errore chiamata RodevuzeVudido.Initialize\r\n(", 0), 0u) << LastBox();
  EXPECT_EQ(env.exitCode, 3);

  SessionEnv other(dir.path());
  other.session.ComponentFactory = [] { return std::unique_ptr<UserCatalogue>(); };
  EXPECT_FALSE(other.session.InitComponent("C:\\ZEFIR-STD"));
  EXPECT_EQ(other.box.boxes.back().text.rfind("Errore chiamata Creazione oggetto RodevuzeVudido.Interface", 0), 0u);
}

TEST_F(UserSessionTest, LoginOfAProgramMissingFromTheCatalogueIsRefused) {
  Sql("DELETE FROM programs WHERE title = 'VAR2024'");
  EXPECT_FALSE(env.StandAlone());
  // The refusal follows the 95184 template with A = "ID ProgramKey = 14  ID ProcAnno = 1"; the
  // message is critical, so the program ends with code 3.
  EXPECT_EQ(LastBox(), "Il programma ID ProgramKey = 14  ID ProcAnno = 1 non \xE8 presente nella Gestione Utenti.");
  EXPECT_EQ(env.session.UserEnv.Number, 0);
  EXPECT_EQ(env.exitCode, 3);
}

// While cat_lenght is unset, every archive is enabled. A new session attaches after the update, so
// it reads the changed VAR2023 row and allows only catalogue 00001. The last argument decides
// whether a refusal shows a box.
TEST_F(UserSessionTest, ArchiveRightsCountOnlyForCatalogues) {
  ASSERT_TRUE(env.Attach(1));
  EXPECT_TRUE(env.session.ArchiveEnabled("00002", 14, 2, true)) << "no catalogues: every archive";
  Sql("UPDATE programs SET cat_lenght = 5 WHERE title = 'VAR2023'");
  SessionEnv fresh(dir.path());
  ASSERT_TRUE(fresh.Attach(1));
  EXPECT_TRUE(fresh.session.ArchiveEnabled("00001", 14, 2, true));
  EXPECT_FALSE(fresh.session.ArchiveEnabled("00002", 14, 2, false));
  EXPECT_TRUE(fresh.box.boxes.empty());
  EXPECT_FALSE(fresh.session.ArchiveEnabled("00002", 14, 2, true));
  EXPECT_EQ(fresh.box.boxes.back().text,
            "L'utente MARIO ROSSI non ha l'accesso all'archivio di lavoro nella Gestione Utenti.");
}

// InstallRoot asks the fixture's RootPathOf, which knows only C:; any other drive gives "" and a
// warning, unless messages are suppressed.
TEST_F(UserSessionTest, InstallRootWarnsForADriveWithoutInstallation) {
  EXPECT_EQ(env.session.InstallRoot("C:"), "ZEFIR-STD");
  EXPECT_EQ(env.session.InstallRoot("D:"), "");
  EXPECT_EQ(LastBox(), "Nel drive D: non \xE8 stata eseguita nessuna installazione del programma");
  env.messages.Suppressed = true;
  size_t shown = env.box.boxes.size();
  EXPECT_EQ(env.session.InstallRoot("D:"), "");
  EXPECT_EQ(env.box.boxes.size(), shown);
}

// One row of the message table: the expected text after A and B are put in for %1 and %2.
struct MessageCase {
  int32_t number;
  int32_t style;
  const char* expected;  // with %1 = "A", %2 = "B"
};

// Each case builds a new environment, so exactly one box is shown per message. Only critical
// styles call the exit handler. An unknown number (12345) shows an empty critical box and ends the
// program.
TEST(UserMessage, EveryTextOfTheTable) {
  const MessageCase cases[] = {
      {90012, kIconExclamation, "Funzione non attivabile. Ci sono altri utenti!"},
      {95052, kIconExclamation, "E' in corso un'operazione esclusiva sugli archivi dall'utente: A"},
      {95158, kIconCritical, "Errore chiamata A\r\n(B)"},
      {95179, kIconCritical,
       "Il valore della propriet\xE0 App.Title <A> \xE8 diverso dal valore <B> presente nella Gestione Utenti."},
      {95180, kIconCritical, "Errore di scrittura nella Gestione Utenti del campo A , Valore [B]"},
      {95183, kIconExclamation,
       "l 'utente A non \xE8 abilitato ad utilizzare il programma B.\r\n(Gestione Utenti - Sezione Programmi)"},
      {95184, kIconCritical, "Il programma A non \xE8 presente nella Gestione Utenti."},
      {95185, kIconCritical, "Numero utenti superiore a 99."},
      {95187, kIconExclamation, "L'utente A non ha l'accesso B nella Gestione Utenti."},
      {95223, kIconExclamation, "L'utente A non ha l'autorizzazione a B nella Gestione Utenti."},
      {95226, kIconExclamation,
       "l'utente A non ha l'autorizzazione a B nella Gestione Utenti\r\n(i dati trasferiti da/verso altre "
       "procedure non sono inseriti/aggiornati)."},
      {95255, kIconExclamation, "A \xE8 in uso dall'utente B"},
      {12345, kIconCritical, ""},
  };
  for (const auto& c : cases) {
    PathMap paths;
    RecordingMessageBox box;
    Lib_UTIWIN2 messages(box, paths);
    int exits = 0;
    messages.SetExitHandler([&](int) { ++exits; });
    UserSession session(messages, box, paths);
    session.UserMessage(c.number, "A", "B");
    ASSERT_EQ(box.boxes.size(), 1u) << c.number;
    EXPECT_EQ(box.boxes[0].text, c.expected) << c.number;
    EXPECT_EQ(box.boxes[0].style, c.style) << c.number;
    EXPECT_EQ(exits, c.style == kIconCritical ? 1 : 0) << c.number;
  }
}

// Suppressed hides every box, but the critical 95185 still ends the program once; 95052 is an
// exclamation and ends nothing.
TEST(UserMessage, SuppressedBoxesStillEndOnErrors) {
  PathMap paths;
  RecordingMessageBox box;
  Lib_UTIWIN2 messages(box, paths);
  int exits = 0;
  messages.SetExitHandler([&](int) { ++exits; });
  messages.Suppressed = true;
  UserSession session(messages, box, paths);
  session.UserMessage(95052, "A");
  session.UserMessage(95185);
  EXPECT_TRUE(box.boxes.empty());
  EXPECT_EQ(exits, 1);
}

// D: lies inside C:'s folder, and "/srv/c/data/X" still maps to D:, so the more specific mapping
// wins. "/srv/cc" maps to nothing, so a match must end at a path separator.
TEST(WindowsPathOfHost, MapsBackThroughTheDriveTable) {
  PathMap paths;
  paths.SetDrive('C', "/srv/c");
  paths.SetDrive('D', "/srv/c/data");
  EXPECT_EQ(WindowsPathOfHost(paths, "/srv/c/ZEFIR-STD/BIN"), "C:\\ZEFIR-STD\\BIN");
  EXPECT_EQ(WindowsPathOfHost(paths, "/srv/c/data/X"), "D:\\X");
  EXPECT_EQ(WindowsPathOfHost(paths, "/srv/c"), "C:\\");
  EXPECT_EQ(WindowsPathOfHost(paths, "/srv/cc"), "");
  EXPECT_EQ(WindowsPathOfHost(paths, "/home"), "");
}

}  // namespace
}  // namespace ctb
