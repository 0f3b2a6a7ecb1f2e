/*
 * Runs the ctb2imp-admin tool as a separate process against a temporary installation, then checks
 * its exit statuses, its output and what it leaves in the user catalogue. Every test goes through
 * the fixture. SetUp skips when the tool is not built and writes the installation. Run passes
 * standard input through a file and captures standard output and error into the out and err
 * fields. RunOn adds the catalogue path of that installation. Several tests then open the
 * catalogue directly with UserCatalogue to confirm that the tool's changes, or its refusals,
 * reached the database.
 */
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

// Path of the tool next to the test binaries; CTB_BIN_DIR is a compile-time macro, so the tool has
// to be built into that folder.
std::string Admin() { return std::string(CTB_BIN_DIR) + "/ctb2imp-admin"; }

// Reads the whole file as bytes; when the file is missing, the buffer yields nothing and the
// result is an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class AdminCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipped rather than failed, so the suite still runs on builds without the tool.
    if (!std::filesystem::exists(Admin())) GTEST_SKIP() << "build ctb2imp-admin first";
    // WriteInstallation reports a problem as a non-empty text, which the assertion prints.
    ASSERT_EQ(testing::WriteInstallation(dir.path()), "");
  }
  // Host path of the catalogue inside the written installation, the one RunOn passes with
  // --catalogue.
  std::string Db() const { return dir.path() + "/ZEFIR-STD/Utenti/utenti.db"; }
  // Runs the command with `input` on standard input; returns its exit status.
  int Run(const std::string& args, const std::string& input = "") {
    // The temporary ofstream is flushed and closed at the end of this statement, so the input file
    // is complete before the shell redirects it into the tool.
    std::ofstream(dir.path() + "/in") << input;
    // Output and error go to separate files so that tests can check which stream carried a
    // message; args is pasted in unquoted, so an empty args runs the tool with no arguments at
    // all.
    std::string cmd = Admin() + " " + args + " <" + dir.path() + "/in >" + dir.path() + "/out 2>" + dir.path() + "/err";
    int status = std::system(cmd.c_str());
    out = Slurp(dir.path() + "/out");
    err = Slurp(dir.path() + "/err");
    // A tool ended by a signal gives -1, which matches none of the expected statuses 0, 1 or 2, so
    // a crash always fails the check.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int RunOn(const std::string& args, const std::string& input = "") {
    return Run("--catalogue " + Db() + " " + args, input);
  }

  TempFolder dir;
  std::string out, err;
};

// --help exits 0 and lists the commands on standard output; a catalogue file that does not exist
// gives status 1, and the error names the file.
TEST_F(AdminCommandTest, UsageErrors) {
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(out.find("set-password NUMERO"), std::string::npos);
  EXPECT_EQ(Run("--catalogue " + dir.path() + "/none.db users"), 1);
  EXPECT_NE(err.find("none.db"), std::string::npos);
}

// One error style: one line, then where to look, status 2; the help is not reprinted.
TEST_F(AdminCommandTest, CommandLineIsConventional) {
  // Every usage error ends with this pointer to --help; the loop below also checks that the full
  // help, with its 'comandi:' heading, is not printed.
  const std::string tryHelp = "\nUsare 'ctb2imp-admin --help' per l'elenco dei comandi.\n";
  struct Case {
    std::string args;
    bool onCatalogue;  // given --catalogue of the installation
    int status;
    std::string says;  // on standard output for status 0, else on standard error
  } cases[] = {
      {"--version", false, 0, "ctb2imp-admin " CTB2IMP_VERSION "\n"},
      {"-h", false, 0, "set-password NUMERO"},
      {"", false, 2, "ctb2imp-admin: nessun comando indicato" + tryHelp},
      {"--bogus x users", false, 2, "ctb2imp-admin: opzione sconosciuta --bogus" + tryHelp},
      {"--catalogue", false, 2, "ctb2imp-admin: l'opzione --catalogue vuole un valore" + tryHelp},
      {"--drive 12 users", false, 2, "l'unita' '12' non e' una lettera di unita' come C:" + tryHelp},
      {"frobnicate", true, 2, "ctb2imp-admin: comando sconosciuto frobnicate" + tryHelp},
      {"users extra", true, 2, "uso: users" + tryHelp},
      {"add-user abc NAME", true, 2, "il numero utente deve essere da 1 a 900"},
      {"add-user 0 NAME", true, 2, "da 1 a 900"},
      {"add-user 950 TEMPORANEO", true, 2, "dal 901 in su sono riservati agli utenti temporanei), non '950'"},
      {"grant 32767 VAR2024", true, 2, "da 1 a 900"},
      {"set-password 1 segreta", true, 2, "la password non si da' mai sulla riga di comando"},
      {"undo-last-run", false, 2, "undo-last-run vuole il numero d'archivio di un'azienda"},
  };
  // Cases whose command needs a catalogue run through RunOn, so their status comes from the
  // argument check and not from a missing catalogue.
  for (const Case& c : cases) {
    const int status = c.onCatalogue ? RunOn(c.args) : Run(c.args);
    EXPECT_EQ(status, c.status) << c.args << "\n" << err;
    // Status 0 writes to standard output and every other status to standard error; the expected
    // text is a substring, so longer messages still match.
    const std::string& text = c.status == 0 ? out : err;
    EXPECT_NE(text.find(c.says), std::string::npos) << c.args << "\n" << text;
    // Only usage errors are held to this, since '-h' prints the full help on purpose with status
    // 0.
    if (c.status == 2) {
      EXPECT_EQ(err.find("comandi:"), std::string::npos) << "help reprinted: " << c.args;
    }
  }
}

// Taken numbers and names, short passwords: a sentence in Italian, never the library's text.
TEST_F(AdminCommandTest, RefusalsAreSentences) {
  ASSERT_EQ(RunOn("add-user 7 GIULIA GB"), 0) << err;
  // User 7 already exists, so the cases below clash with it; the lower-case 'giulia' clashes with
  // GIULIA, which shows that the name check ignores case.
  struct Case {
    std::string args, input;
    std::string says;
  } cases[] = {
      {"add-user 7 ALTRA", "", "il numero 7 e' gia' dell'utente GIULIA"},
      {"add-user 8 giulia", "", "il nome giulia e' gia' dell'utente 7"},
      {"set-password 7", "corta12\n", "la password deve avere almeno 8 caratteri"},
      {"set-password 7", "\n", "la password deve avere almeno 8 caratteri"},
      {"grant 8 VAR2024", "", "utente numero 8 non presente nel catalogo"},
  };
  for (const Case& c : cases) {
    // These refusals exit with 1, not the usage status 2, and err must be exactly the prefixed
    // sentence and one newline, so no further text may follow it.
    EXPECT_EQ(RunOn(c.args, c.input), 1) << c.args;
    EXPECT_EQ(err, "ctb2imp-admin: " + c.says + "\n") << c.args;
  }
  // Db() is already a host path, so an empty PathMap is enough; the reopened catalogue shows that
  // user 8 was never added and the short password was not stored.
  PathMap none;
  UserCatalogue cat(none);
  ASSERT_TRUE(cat.OpenHost(Db()));
  EXPECT_FALSE(cat.GetUserByNumber(8).has_value());
  EXPECT_FALSE(cat.CheckPassword(7, "corta12"));
}

// Relies on the users and programs that WriteInstallation sets up: the rights print as a
// comma-separated list, and a program folder prints in backslash form.
TEST_F(AdminCommandTest, ListsUsersAndPrograms) {
  ASSERT_EQ(RunOn("users"), 0) << err;
  EXPECT_NE(out.find("MARIO ROSSI"), std::string::npos);
  EXPECT_NE(out.find("VAR2024,VAR2023"), std::string::npos);
  EXPECT_NE(out.find("impostata"), std::string::npos);
  ASSERT_EQ(RunOn("programs"), 0) << err;
  EXPECT_NE(out.find("VAR2024"), std::string::npos);
  EXPECT_NE(out.find("\\ZEFIR-STD\\2023\\IMP-2023"), std::string::npos);
}

TEST_F(AdminCommandTest, AddUserSetPasswordGrantAndRevoke) {
  ASSERT_EQ(RunOn("add-user 7 GIULIA GB"), 0) << err;
  EXPECT_EQ(RunOn("add-user 7 ALTRA"), 1);

  // The password is read from standard input and must not be echoed on either stream.
  ASSERT_EQ(RunOn("set-password 7", "parola-segreta\n"), 0) << err;
  EXPECT_EQ((out + err).find("parola-segreta"), std::string::npos);
  // An empty line is refused, and so is any password for user 77, who does not exist.
  EXPECT_EQ(RunOn("set-password 7", "\n"), 1) << "empty password";
  EXPECT_EQ(RunOn("set-password 77", "x\n"), 1);

  // VAR2024 exists in the installation, while granting the unknown NOPE2024 fails with 1.
  ASSERT_EQ(RunOn("grant 7 VAR2024"), 0) << err;
  EXPECT_EQ(RunOn("grant 7 NOPE2024"), 1);
  {
    // The third argument of add-user shows up as the alias, and the password set from standard
    // input checks out.
    PathMap none;
    UserCatalogue cat(none);
    ASSERT_TRUE(cat.OpenHost(Db()));
    EXPECT_TRUE(cat.CheckPassword(7, "parola-segreta"));
    EXPECT_EQ(cat.RightsOf(7), std::vector<std::string>{"VAR2024"});
    EXPECT_EQ(cat.GetAlias(7), "GB");
  }
  // Revoking the only right leaves an empty list, read through a new catalogue object.
  ASSERT_EQ(RunOn("revoke 7 VAR2024"), 0) << err;
  PathMap none;
  UserCatalogue cat(none);
  ASSERT_TRUE(cat.OpenHost(Db()));
  EXPECT_TRUE(cat.RightsOf(7).empty());
}

TEST_F(AdminCommandTest, FindsTheCatalogueThroughTheMachineProfile) {
  // The profile maps drive C to the temporary folder and gives the root folder for C:, so the tool
  // finds the catalogue from the profile alone; drive D:, which the profile does not map, fails
  // with 1, and the error names it.
  std::ofstream(dir.path() + "/machine.ini") << "[Drives]\nC=" << dir.path() << "\n[RootPath]\nC:=ZEFIR-STD\n";
  ASSERT_EQ(Run("--machine " + dir.path() + "/machine.ini users"), 0) << err;
  EXPECT_NE(out.find("ANNA"), std::string::npos);
  EXPECT_EQ(Run("--machine " + dir.path() + "/machine.ini --drive D: users"), 1);
  EXPECT_NE(err.find("D:"), std::string::npos);
}

TEST_F(AdminCommandTest, InitCreatesAnEmptyCatalogueOnce) {
  // The folder 'new' does not exist yet, and init still succeeds; users can then list the empty
  // catalogue, and a second init on the same file is refused with 1.
  const std::string fresh = dir.path() + "/new/utenti.db";
  ASSERT_EQ(Run("--catalogue " + fresh + " init"), 0) << err;
  EXPECT_EQ(Run("--catalogue " + fresh + " users"), 0);
  EXPECT_EQ(Run("--catalogue " + fresh + " init"), 1);
}

}  // namespace
}  // namespace ctb
