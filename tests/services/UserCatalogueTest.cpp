/*
 * Tests the SQLite user catalogue on a test installation that the fixture writes into a temporary
 * folder, with drive C: mapped onto it and the catalogue initialised from "C:\ZEFIR-STD" before
 * each test. The checks cover looking up programs by title and by procedure and year, users with
 * their rights and archive catalogues, refusing bad additions, salted password hashes, temporary
 * users tied to one program run, and creating catalogue files. WholeDatabase reads the file
 * directly, outside the catalogue's own methods, so the password checks see exactly what is
 * stored.
 */
#include "services/UserCatalogue.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "services/PasswordHash.h"
#include "tests/services/ServicesFixture.h"

namespace ctb {
namespace {

using testing::TempFolder;

class UserCatalogueTest : public ::testing::Test {
 protected:
  // The order matters: the installation files must exist and C: must be mapped before Initialize
  // resolves the Windows-style root through paths; a failed ASSERT here ends the test before its
  // body runs.
  void SetUp() override {
    ASSERT_EQ(testing::WriteInstallation(dir.path()), "");
    paths.SetDrive('C', dir.path());
    ASSERT_TRUE(cat.Initialize("C:\\ZEFIR-STD")) << cat.LastError();
  }
  std::string DbPath() const { return dir.path() + "/ZEFIR-STD/Utenti/utenti.db"; }
  // Every text column of every row, to look for a password in the clear.
  std::string WholeDatabase() {
    sqlite3* db = nullptr;
    sqlite3_open(DbPath().c_str(), &db);
    std::string all;
    for (const char* table : {"users", "programs", "rights", "catalogue_rights"}) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, (std::string("SELECT * FROM ") + table).c_str(), -1, &st, nullptr);
      // Each non-NULL column is appended followed by "|", so a password found anywhere in the
      // joined text means it was stored as written.
      while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c)
          if (auto t = sqlite3_column_text(st, c)) all += std::string(reinterpret_cast<const char*>(t)) + "|";
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return all;
  }

  TempFolder dir;
  PathMap paths;
  UserCatalogue cat{paths};
};

TEST_F(UserCatalogueTest, HoldsTheProgramsOfTheInstallation) {
  auto all = cat.GetAllPrograms();
  ASSERT_TRUE(all);
  // TestSeed fills the programs from StandardPrograms, and five are expected from it.
  ASSERT_EQ(all->size(), 5u);
  CatalogueProgram var2024 = cat.GetUnknownProgram("VAR2024");
  EXPECT_EQ(var2024.Procedure, 14);
  EXPECT_EQ(var2024.YearIndex, 1);
  EXPECT_EQ(var2024.ArchiveDrive, "C:");
  EXPECT_EQ(var2024.CompletePath, "\\ZEFIR-STD\\2024\\IMP-2024");
  // The attribute was seeded as "Versione" and is found as "versione", so the lookup ignores case;
  // an unknown attribute gives an empty string, not an error.
  EXPECT_EQ(var2024.getAttribute("versione"), "2024.1");
  EXPECT_EQ(var2024.getAttribute("Missing"), "");
  EXPECT_EQ(cat.GetUnknownProgram("VAR2023").CompletePath, "\\ZEFIR-STD\\2023\\IMP-2023");
  // Year index 2 gives the year 2023, as for VAR2023 (procedure 14, index 2); index 0 gives a
  // title with no year at all.
  EXPECT_EQ(ProgramTitle(4, 2), "T602023");
  EXPECT_EQ(ProgramTitle(35, 0), "IRA");
  EXPECT_EQ(cat.GetUnknownProgram(ProgramTitle(35, 0)).Procedure, 35);
  EXPECT_EQ(cat.GetUnknownProgram(ProgramTitle(16, 0)).Procedure, 16);
  // An unknown title still yields a program: its Id is 0 and Title() returns the title that was
  // asked for.
  CatalogueProgram none = cat.GetUnknownProgram("XYZ2024");
  EXPECT_EQ(none.Id, 0);
  EXPECT_EQ(none.Title(), "XYZ2024");
}

TEST_F(UserCatalogueTest, UsersRightsAndArchiveCatalogues) {
  auto mario = cat.GetUserByNumber(1);
  ASSERT_TRUE(mario);
  EXPECT_EQ(mario->name, "MARIO ROSSI");
  EXPECT_EQ(cat.GetAlias(1), "MR");
  EXPECT_TRUE(mario->HasPassword);
  // The brightness lookup by name ignores case; an unknown name gives -9999 rather than failing.
  EXPECT_EQ(cat.GetUserBrightness("mario rossi"), 5);
  EXPECT_EQ(cat.GetUserBrightness("NOBODY"), -9999);
  EXPECT_FALSE(cat.GetUserByNumber(77));
  // Rights come back in the order in which they were seeded.
  EXPECT_EQ(cat.RightsOf(1), (std::vector<std::string>{"VAR2024", "VAR2023"}));
  EXPECT_TRUE(cat.HasRight(*mario, "VAR2024"));
  EXPECT_FALSE(cat.HasRight(*cat.GetUserByNumber(2), "VAR2024"));
  // Archive rights are kept per catalogue type: under IMP, user 1 is enabled only for 00001.
  EXPECT_TRUE(cat.IsEnabledCatalogue(*mario, "00001", "IMP"));
  EXPECT_FALSE(cat.IsEnabledCatalogue(*mario, "00002", "IMP"));
  // Grant and Revoke change the rights table at once; Grant fails for a program title that is not
  // in the catalogue and for a user number (55) that does not exist.
  EXPECT_TRUE(cat.Grant(2, "VAR2024"));
  EXPECT_EQ(cat.RightsOf(2), std::vector<std::string>{"VAR2024"});
  EXPECT_TRUE(cat.Revoke(2, "VAR2024"));
  EXPECT_TRUE(cat.RightsOf(2).empty());
  EXPECT_FALSE(cat.Grant(2, "NOPE2024"));
  EXPECT_FALSE(cat.Grant(55, "VAR2024"));
}

TEST_F(UserCatalogueTest, AddUserRefusesBadOrDuplicateUsers) {
  SeedUser u;
  u.Number = 7;
  u.Name = "GIULIA";
  EXPECT_TRUE(cat.AddUser(u));
  EXPECT_FALSE(cat.AddUser(u)) << "same number twice";
  u.Number = 8;
  u.Name = "giulia";
  EXPECT_FALSE(cat.AddUser(u)) << "names are unique without regard to case";
  u.Name = "X";
  // Numbers from kFirstTemporaryUserNumber on are refused to ordinary users, and so is 0.
  u.Number = kFirstTemporaryUserNumber;
  EXPECT_FALSE(cat.AddUser(u)) << "temporary numbers are reserved";
  u.Number = 0;
  EXPECT_FALSE(cat.AddUser(u));
  // Three seeded users plus the one accepted addition make 4; none of the refused attempts left a
  // row behind.
  EXPECT_EQ(cat.ListUsers().size(), 4u);
}

// Two hashes of one password differ, yet both verify. Changing the case of a letter fails, an
// empty password or an empty hash fails, and the plain word given in place of a hash is not
// accepted.
TEST(PasswordHash, SaltedAndVerified) {
  std::string a = HashPassword("segreta"), b = HashPassword("segreta");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b) << "every hash has its own salt";
  EXPECT_EQ(a.find("segreta"), std::string::npos);
  EXPECT_TRUE(VerifyPassword("segreta", a));
  EXPECT_TRUE(VerifyPassword("segreta", b));
  EXPECT_FALSE(VerifyPassword("Segreta", a));
  EXPECT_FALSE(VerifyPassword("", a));
  EXPECT_FALSE(VerifyPassword("segreta", ""));
  EXPECT_FALSE(VerifyPassword("segreta", "segreta"));
}

// The database is searched both before and after SetPassword. After the change only the new
// password works, whether through CheckPassword or through Login by name.
TEST_F(UserCatalogueTest, PasswordsAreNeverStoredInTheClear) {
  EXPECT_EQ(WholeDatabase().find("segreta"), std::string::npos);
  EXPECT_TRUE(cat.CheckPassword(1, "segreta"));
  ASSERT_TRUE(cat.SetPassword(1, "nuova-parola"));
  EXPECT_EQ(WholeDatabase().find("nuova-parola"), std::string::npos);
  EXPECT_FALSE(cat.CheckPassword(1, "segreta"));
  EXPECT_TRUE(cat.Login("MARIO ROSSI", "nuova-parola"));
  EXPECT_FALSE(cat.Login("MARIO ROSSI", "segreta"));
  // User 2 was seeded without a password, so even an empty one is refused.
  EXPECT_FALSE(cat.Login("LUCIA", "")) << "a user without a password cannot log in";
}

TEST_F(UserCatalogueTest, TemporaryUsersBelongToTheirProcess) {
  auto programId = cat.GetUnknownProgram("VAR2024").Id;
  // Temporary names are TEMP followed by a number that starts at 901 and rises by one for each new
  // user; each such user logs in with its own name as its password.
  std::string temp = cat.NewUserTemp(programId);
  ASSERT_EQ(temp, "TEMP901");
  EXPECT_EQ(cat.NewUserTemp(programId), "TEMP902");
  EXPECT_FALSE(cat.Login(temp, "wrong"));
  ASSERT_TRUE(cat.Login(temp, temp));
  auto current = cat.CurrentUser();
  ASSERT_TRUE(current);
  EXPECT_TRUE(current->Temporary);
  EXPECT_EQ(current->Number, 901);
  // A temporary user holds the right to the program it was created for.
  EXPECT_TRUE(cat.HasRight(*current, "VAR2024"));
  bool showAsError = true;
  EXPECT_TRUE(cat.StartProgram(*current, "VAR2024", getpid(), showAsError));
  EXPECT_TRUE(cat.EndProgram(*current, "VAR2024"));
  // EndProgram deletes the temporary user's row; an unknown program id (4242) gives no temporary
  // user at all.
  EXPECT_FALSE(cat.GetUserByNumber(901)) << "a temporary user ends with its program";
  EXPECT_EQ(cat.NewUserTemp(4242), "");
}

TEST_F(UserCatalogueTest, StartProgramNeedsTheRight) {
  bool showAsError = true;
  // The refusal for a missing right sets showAsError to false and names the user in LastError.
  EXPECT_FALSE(cat.StartProgram(*cat.GetUserByNumber(2), "VAR2024", getpid(), showAsError));
  EXPECT_FALSE(showAsError);
  EXPECT_NE(cat.LastError().find("LUCIA"), std::string::npos);
}

TEST_F(UserCatalogueTest, ProgramLockOfThisProcessIsNotSeenAsAnotherOne) {
  auto anna = *cat.GetUserByNumber(3);
  // LockFileExists does not report a lock that this process holds, while GetLockUserName still
  // names the holder until UnlockProgram clears it.
  EXPECT_TRUE(cat.LockProgram("VAR2024", 1, "VAR2024.lck", anna));
  EXPECT_FALSE(cat.LockFileExists("VAR2024.lck"));
  EXPECT_EQ(cat.GetLockUserName("VAR2024.lck"), "ANNA");
  EXPECT_TRUE(cat.UnlockProgram("VAR2024", 1, "VAR2024.lck"));
  EXPECT_EQ(cat.GetLockUserName("VAR2024.lck"), "");
}

TEST(UserCatalogueCreate, RefusesAnExistingFileAndBadSeeds) {
  TempFolder dir;
  std::string path = dir.path() + "/Utenti/utenti.db", error;
  ASSERT_TRUE(UserCatalogue::Create(path, CatalogueSeed{}, error)) << error;
  // A second Create on the same path is refused; the message contains "esiste".
  EXPECT_FALSE(UserCatalogue::Create(path, CatalogueSeed{}, error));
  EXPECT_NE(error.find("esiste"), std::string::npos);

  CatalogueSeed bad;
  SeedUser u;
  u.Number = 1;
  u.Name = "X";
  // A seed user may only name programs listed in the same seed, and this seed lists none.
  u.Programs = {"VAR2024"};  // no such program
  bad.Users = {u};
  std::string other = dir.path() + "/other.db";
  EXPECT_FALSE(UserCatalogue::Create(other, bad, error));
  EXPECT_FALSE(std::filesystem::exists(other)) << "a failed creation leaves no half catalogue";

  PathMap none;
  UserCatalogue cat(none);
  // Opening a file that does not exist fails and leaves a message in LastError.
  EXPECT_FALSE(cat.OpenHost(dir.path() + "/missing.db"));
  EXPECT_FALSE(cat.LastError().empty());
}

}  // namespace
}  // namespace ctb
