#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "services/UserCatalogue.h"
#include "tests/services/ServicesFixture.h"

namespace ctb {
namespace {

using testing::TempFolder;

std::string Admin() { return std::string(CTB_BIN_DIR) + "/ctb2imp-admin"; }

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class AdminCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(Admin())) GTEST_SKIP() << "build ctb2imp-admin first";
    ASSERT_EQ(testing::WriteInstallation(dir.path()), "");
  }
  std::string Db() const { return dir.path() + "/ZEFIR-STD/Utenti/utenti.db"; }
  // Runs the command with `input` on standard input; returns its exit status.
  int Run(const std::string& args, const std::string& input = "") {
    std::ofstream(dir.path() + "/in") << input;
    std::string cmd = Admin() + " " + args + " <" + dir.path() + "/in >" + dir.path() + "/out 2>" + dir.path() + "/err";
    int status = std::system(cmd.c_str());
    out = Slurp(dir.path() + "/out");
    err = Slurp(dir.path() + "/err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int RunOn(const std::string& args, const std::string& input = "") { return Run("--catalogue " + Db() + " " + args, input); }

  TempFolder dir;
  std::string out, err;
};

TEST_F(AdminCommandTest, UsageErrors) {
  EXPECT_EQ(Run(""), 2);
  EXPECT_NE(err.find("no command given"), std::string::npos);
  EXPECT_NE(err.find("usage: ctb2imp-admin"), std::string::npos);
  EXPECT_EQ(RunOn("frobnicate"), 2);
  EXPECT_NE(err.find("unknown command frobnicate"), std::string::npos);
  EXPECT_EQ(Run("--bogus x users"), 2);
  EXPECT_EQ(RunOn("add-user abc NAME"), 2);
  EXPECT_EQ(RunOn("set-password 1 segreta"), 2) << "a password is never taken from the command line";
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(out.find("set-password NUMBER"), std::string::npos);
  EXPECT_EQ(Run("--catalogue " + dir.path() + "/none.db users"), 1);
  EXPECT_NE(err.find("none.db"), std::string::npos);
}

TEST_F(AdminCommandTest, ListsUsersAndPrograms) {
  ASSERT_EQ(RunOn("users"), 0) << err;
  EXPECT_NE(out.find("MARIO ROSSI"), std::string::npos);
  EXPECT_NE(out.find("VAR2024,VAR2023"), std::string::npos);
  EXPECT_NE(out.find("set"), std::string::npos);
  ASSERT_EQ(RunOn("programs"), 0) << err;
  EXPECT_NE(out.find("VAR2024"), std::string::npos);
  EXPECT_NE(out.find("\\ZEFIR-STD\\2023\\IMP-2023"), std::string::npos);
}

TEST_F(AdminCommandTest, AddUserSetPasswordGrantAndRevoke) {
  ASSERT_EQ(RunOn("add-user 7 GIULIA GB"), 0) << err;
  EXPECT_EQ(RunOn("add-user 7 ALTRA"), 1);
  EXPECT_EQ(RunOn("add-user 950 TEMPORANEO"), 1);
  EXPECT_NE(err.find("riservati"), std::string::npos);

  ASSERT_EQ(RunOn("set-password 7", "parola-segreta\n"), 0) << err;
  EXPECT_EQ((out + err).find("parola-segreta"), std::string::npos);
  EXPECT_EQ(RunOn("set-password 7", "\n"), 1) << "empty password";
  EXPECT_EQ(RunOn("set-password 77", "x\n"), 1);

  ASSERT_EQ(RunOn("grant 7 VAR2024"), 0) << err;
  EXPECT_EQ(RunOn("grant 7 NOPE2024"), 1);
  {
    PathMap none;
    UserCatalogue cat(none);
    ASSERT_TRUE(cat.OpenHost(Db()));
    EXPECT_TRUE(cat.CheckPassword(7, "parola-segreta"));
    EXPECT_EQ(cat.RightsOf(7), std::vector<std::string>{"VAR2024"});
    EXPECT_EQ(cat.GetAlias(7), "GB");
  }
  ASSERT_EQ(RunOn("revoke 7 VAR2024"), 0) << err;
  PathMap none;
  UserCatalogue cat(none);
  ASSERT_TRUE(cat.OpenHost(Db()));
  EXPECT_TRUE(cat.RightsOf(7).empty());
}

TEST_F(AdminCommandTest, FindsTheCatalogueThroughTheMachineProfile) {
  std::ofstream(dir.path() + "/machine.ini") << "[Drives]\nC=" << dir.path() << "\n[RootPath]\nC:=ZEFIR-STD\n";
  ASSERT_EQ(Run("--machine " + dir.path() + "/machine.ini users"), 0) << err;
  EXPECT_NE(out.find("ANNA"), std::string::npos);
  EXPECT_EQ(Run("--machine " + dir.path() + "/machine.ini --drive D: users"), 1);
  EXPECT_NE(err.find("D:"), std::string::npos);
}

TEST_F(AdminCommandTest, InitCreatesAnEmptyCatalogueOnce) {
  const std::string fresh = dir.path() + "/new/utenti.db";
  ASSERT_EQ(Run("--catalogue " + fresh + " init"), 0) << err;
  EXPECT_EQ(Run("--catalogue " + fresh + " users"), 0);
  EXPECT_EQ(Run("--catalogue " + fresh + " init"), 1);
}

}  // namespace
}  // namespace ctb
