// ctb2imp-kit as a user runs it: a conventional command line, an existing installation kept
// unless --force, the ADMIN without a password said, no password shown in any message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kit/UserCatalogueKit.h"
#include "platform/PathMap.h"
#include "services/UserCatalogue.h"
#include "tests/kit/KitTestSupport.h"
#include "tests/platform/RunProcess.h"

namespace ctb::kit::test {
namespace {

namespace fs = std::filesystem;

class KitCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(Exe())) GTEST_SKIP() << "ctb2imp-kit not built";
    root_ = MakeTempDir("kitcmd");
  }
  void TearDown() override {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  static std::string Exe() { return std::string(CTB_BIN_DIR) + "/ctb2imp-kit"; }
  testing::ProcessResult Kit(const std::vector<std::string>& args) {
    return testing::RunProcess(Exe(), args, {{"PGCONNECT_TIMEOUT", "2"}}, root_.string(), 60);
  }
  fs::path root_;
};

TEST_F(KitCommandTest, CommandLineIsConventional) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;  // what the output holds
  } cases[] = {
      {{"--version"}, 0, "ctb2imp-kit " CTB2IMP_VERSION "\n", ""},
      {{"-h"}, 0, "Usage: ctb2imp-kit --root DIR", ""},
      {{"--help"}, 0, "--force", ""},
      {{}, 2, "", "ctb2imp-kit: --root DIR is required\nTry 'ctb2imp-kit --help'.\n"},
      {{"--bogus"}, 2, "", "ctb2imp-kit: unknown option --bogus\nTry 'ctb2imp-kit --help'.\n"},
      {{"-x"}, 2, "", "unknown option -x\n"},
      {{"--root"}, 2, "", "ctb2imp-kit: option --root needs a value\nTry 'ctb2imp-kit --help'.\n"},
      {{"--root", "d", "extra"}, 2, "", "unexpected argument 'extra'\n"},
      {{"--root", "d", "--build", "x"}, 2, "", "--build needs a number, not 'x'\n"},
      {{"--root", "d", "--drive", "CD"}, 2, "", "--drive needs one letter"},
  };
  for (const Case& c : cases) {
    const testing::ProcessResult r = Kit(c.args);
    const std::string line = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.status, c.status) << line << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << line << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << line << r.err;
    if (c.status == 2) {
      EXPECT_EQ(r.err.find("Usage:"), std::string::npos) << "no reprint of the help: " << line;
    }
  }
}

TEST_F(KitCommandTest, AnExistingInstallationIsReplacedOnlyWithForce) {
  const std::string dir = (root_ / "inst").string();
  testing::ProcessResult r = Kit({"--root", dir});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ADMIN has no password"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("field 3, quoted for the shell: 'C\\EXPORT~DEMO'"), std::string::npos) << r.out;
  const std::string catalogue = UserCataloguePath(dir, {});
  EXPECT_NE(r.out.find("ctb2imp-admin --catalogue '" + catalogue + "' set-password 1"), std::string::npos) << r.out;

  // The office's own users and settings.
  {
    PathMap none;
    UserCatalogue cat(none);
    ASSERT_TRUE(cat.OpenHost(catalogue)) << cat.LastError();
    SeedUser giulia;
    giulia.Number = 7;
    giulia.Name = "GIULIA";
    ASSERT_TRUE(cat.AddUser(giulia)) << cat.LastError();
  }
  const fs::path machine = fs::path(dir) / "machine.ini";
  std::ofstream(machine, std::ios::app) << "[Undo]\r\nKeep=9\r\n";
  const std::string settings = ReadAll(machine);

  auto hasGiulia = [&] {
    PathMap none;
    UserCatalogue cat(none);
    return cat.OpenHost(catalogue) && cat.GetUserByNumber(7).has_value();
  };
  struct Case {
    bool removeCatalogue;  // only the machine profile is left
    std::string named;
  } cases[] = {{false, catalogue}, {true, machine.string()}};
  for (const Case& c : cases) {
    if (c.removeCatalogue) fs::copy_file(catalogue, catalogue + ".kept"), fs::remove(catalogue);
    r = Kit({"--root", dir});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find(c.named + " already exists"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(machine), settings);
    if (c.removeCatalogue) fs::rename(catalogue + ".kept", catalogue);
    EXPECT_TRUE(hasGiulia());
  }

  r = Kit({"--root", dir, "--force"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(hasGiulia());
  EXPECT_NE(ReadAll(machine), settings);
}

// A connection string with a password is refused in every form, and no message shows it.
TEST_F(KitCommandTest, NoMessageShowsThePasswordOfAConnection) {
  const std::string dir = (root_ / "pg").string();
  for (const std::string conninfo :
       {"postgresql://user:SECRET@127.0.0.1:1/db", "host=127.0.0.1 port=1 user=u password=SECRET dbname=x",
        "postgresql://u@127.0.0.1:1/db?password=SECRET", "host=127.0.0.1 port=1 password='SECRET' junk"}) {
    const testing::ProcessResult r = Kit({"--root", dir, "--postgres", conninfo});
    EXPECT_EQ(r.status, 1) << conninfo;
    EXPECT_EQ((r.out + r.err).find("SECRET"), std::string::npos) << r.err;
  }
  // No password, no server: the message names the connection.
  const testing::ProcessResult r = Kit({"--root", dir, "--force", "--postgres", "postgresql://u@127.0.0.1:1/db"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("postgresql://u@127.0.0.1:1/db"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace ctb::kit::test
