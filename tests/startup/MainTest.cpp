#include "startup/Main.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/SingleInstance.h"
#include "tests/platform/RunProcess.h"

namespace ctb {
namespace {

TEST(ProgramOptions, OptionsThenFields) {
  struct Case {
    std::vector<std::string> args;
    std::string machine, text, error;
    bool silent;
    ForcedAnswer forced;
  } cases[] = {
      {{"C C D 7 1 0 0 0 0"}, "", "C C D 7 1 0 0 0 0", "", false, ForcedAnswer::kNone},
      {{"C", "C", "D", "7"}, "", "C C D 7", "", false, ForcedAnswer::kNone},
      {{"--machine", "m.ini", "--silent", "--no", "C", "C"}, "m.ini", "C C", "", true, ForcedAnswer::kNo},
      {{"--machine=m.ini", "--yes", "--yes", "C"}, "m.ini", "C", "", false, ForcedAnswer::kYes},
      {{"--", "--odd", "C"}, "", "--odd C", "", false, ForcedAnswer::kNone},
      {{"C", "--silent"}, "", "C --silent", "", false, ForcedAnswer::kNone},  // options come first
      {{"--yes", "--no", "C"}, "", "", "--yes and --no exclude each other", false, ForcedAnswer::kYes},
      {{"--machine"}, "", "", "--machine needs a file", false, ForcedAnswer::kNone},
      {{"--verbose", "C"}, "", "", "unknown option --verbose", false, ForcedAnswer::kNone},
      {{"--silent"}, "", "", "the command-line fields are missing", true, ForcedAnswer::kNone},
      {{}, "", "", "the command-line fields are missing", false, ForcedAnswer::kNone},
      // Parsed by getopt_long: abbreviations, "=" forms, a field beginning with "-".
      {{"--mach", "m.ini", "--sil", "C"}, "m.ini", "C", "", true, ForcedAnswer::kNone},
      {{"--machine="}, "", "", "--machine needs a file", false, ForcedAnswer::kNone},
      {{"-EMBEDDING"}, "", "-EMBEDDING", "", false, ForcedAnswer::kNone},
      {{"--silent", "-EMBEDDING"}, "", "-EMBEDDING", "", true, ForcedAnswer::kNone},
      {{"-x", "C"}, "", "-x C", "", false, ForcedAnswer::kNone},  // a field, as before
      {{"--silent=1", "C"}, "", "", "option --silent takes no value", false, ForcedAnswer::kNone},
      {{"--check", "--simulate"}, "", "", "--check and --simulate exclude each other", false, ForcedAnswer::kNone},
  };
  for (const Case& c : cases) {
    ProgramOptions o = ParseProgramOptions(c.args);
    EXPECT_EQ(o.Error, c.error);
    if (!c.error.empty()) continue;
    EXPECT_EQ(o.MachineFile, c.machine);
    EXPECT_EQ(o.CommandText, c.text);
    EXPECT_EQ(o.Silent, c.silent);
    EXPECT_EQ(o.Forced, c.forced);
  }
  for (const std::vector<std::string>& help : {std::vector<std::string>{"--help"}, {"-h"}, {"-h", "C C"}}) {
    EXPECT_TRUE(ParseProgramOptions(help).Help);
    EXPECT_TRUE(ParseProgramOptions(help).Error.empty());
  }
  EXPECT_TRUE(ParseProgramOptions({"--version"}).Version);
  const ProgramOptions check = ParseProgramOptions({"--check", "--machine", "m.ini"});
  EXPECT_TRUE(check.Check);
  EXPECT_EQ(check.Error, "");  // the fields are optional
  EXPECT_EQ(check.MachineFile, "m.ini");
}

// The real program, run as a script would run it.
class Ctb2impBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ctbmainXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/c/ZEFIR-STD/2024/IMP-2024/ARCHIVI");
    machine_ = dir_ + "/machine.ini";
    WriteMachine("[RootPath]\nC:=ZEFIR-STD\n[Printer]\nDefault=LASER1\n");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void WriteMachine(const std::string& rest) {
    std::ofstream(machine_) << "[Drives]\nC=" << dir_ << "/c\nE=" << dir_ << "/c\n" << rest;
  }
  testing::ProcessResult Run(const std::vector<std::string>& args) {
    return testing::RunProcess(std::string(CTB_BIN_DIR) + "/ctb2imp", args,
                               {{kLockFileVariable, dir_ + "/ctb2imp.lock"}, {"CTB2IMP_MACHINE", ""}}, dir_);
  }
  std::string dir_, machine_;
};

TEST_F(Ctb2impBinary, HelpExplainsTheCommandLine) {
  auto r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("usage: ctb2imp [--machine FILE] [--silent] [--yes|--no] [--simulate] FIELDS..."),
            std::string::npos);
  EXPECT_NE(r.out.find("Exit status"), std::string::npos);
}

TEST_F(Ctb2impBinary, VersionAndHelp) {
  auto version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("ctb2imp [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
  for (const char* help : {"-h", "--help"}) {
    auto r = Run({help});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("ctb2imp --check [--machine FILE] [FIELDS...]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("no export file found"), std::string::npos) << r.out;
  }
}

// One error style: the error in one line, then "Try 'ctb2imp --help'.", status 2.
TEST_F(Ctb2impBinary, UnusableCommandLinesEndWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{}, "ctb2imp: the command-line fields are missing"},
      {{"--bogus", "C"}, "ctb2imp: unknown option --bogus"},
      {{"--yes", "--no", "C"}, "ctb2imp: --yes and --no exclude each other"},
      {{"--machine"}, "ctb2imp: --machine needs a file"},
      {{"--version=2"}, "ctb2imp: option --version takes no value"},
      {{"--machine", machine_, "C C D 7 1 0 0 99999 0"},
       "ctb2imp: field 8 \"99999\" is not a user number (0 to 32767)"},
  };
  for (const Case& c : cases) {
    auto r = Run(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, c.line + "\nTry 'ctb2imp --help'.\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Ctb2impBinary, UnusableMachineProfileEndsWithStatus2) {
  auto missing = Run({"--machine", dir_ + "/none.ini", "C C D 7 1 0 0 0 0"});
  EXPECT_EQ(missing.status, 2);
  for (const char* place : {"none.ini", "$CTB2IMP_MACHINE", "/etc/ctb2imp/machine.ini"})
    EXPECT_NE(missing.err.find(place), std::string::npos) << missing.err;

  auto folder = Run({"--machine", dir_, "C C D 7 1 0 0 0 0"});
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find("cannot be read"), std::string::npos) << folder.err;

  std::ofstream(machine_) << "[Drives]\nC=relative\n";
  auto bad = Run({"--machine", machine_, "C C D 7 1 0 0 0 0"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("[Drives] C=relative"), std::string::npos) << bad.err;
}

TEST_F(Ctb2impBinary, NoInstallationOnTheArchiveDriveStopsWithStatus1) {
  auto r = Run({"--machine", machine_, "C E C\\EXPORT 7 1 0 0 0 0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, r.err.find("ctb2imp: nel profilo")),
            "=== CTB2IMP: ATTENZIONE ===\n"
            "Nel drive E: non \xC3\xA8 stata eseguita nessuna installazione del programma\n"
            "[OK]\n");
  // Fewer than nine fields, given one per argument: the same fields, the same stop.
  auto few = Run({"--machine", machine_, "C", "E", "C\\EXPORT"});
  EXPECT_EQ(few.status, 1);
  EXPECT_EQ(few.err, r.err);
  auto silent = Run({"--machine", machine_, "--silent", "C E C 7 1 0 0 0 0"});
  EXPECT_EQ(silent.status, 1);
  EXPECT_EQ(silent.err, "");
}

TEST_F(Ctb2impBinary, NoDefaultPrinterStopsWithStatus1) {
  WriteMachine("[RootPath]\nC:=ZEFIR-STD\n[Printer]\nDefault=\n");
  auto r = Run({"--machine", machine_, "C C C 7 1 0 0 0 0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("=== CTB2IMP: ERRORE ===\nNon esiste nessuna Stampante Predefinita nel Sistema\n[OK]\n", 0),
            0u);
}

TEST_F(Ctb2impBinary, ASecondInstanceEndsAtOnceWithOneLineUnlessSilent) {
  SingleInstance first;
  std::string error;
  ASSERT_EQ(first.Acquire(dir_ + "/ctb2imp.lock", error), SingleInstance::Result::kAcquired);
  auto r = Run({"--machine", machine_, "C E D 7 1 0 0 0 0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ctb2imp: another ctb2imp is running on this machine (it holds " + dir_ +
                       "/ctb2imp.lock); nothing was done\n");
  auto silent = Run({"--machine", machine_, "--silent", "C E D 7 1 0 0 0 0"});
  EXPECT_EQ(silent.status, 1);
  EXPECT_EQ(silent.err, "");
}

// Profiles that cannot serve a run say what is wrong and where, instead of a message about
// the printer or the user catalogue further on.
TEST_F(Ctb2impBinary, UnusableProfileContentNamesTheProfile) {
  struct Case {
    const char* name;
    std::string content;
    const char* expected;
  } cases[] = {
      {"empty", "", "is empty"},
      {"binary", std::string("\x7f" "ELF\0\0\x01\x02[x]\0", 12), "not a text file"},
      {"no [Drives]", "[RootPath]\nC:=ZEFIR-STD\n[Printer]\nDefault=LASER1\n", "[Drives] is missing or empty"},
      {"drive of field 1 missing", "[Drives]\nC=" + dir_ + "/nowhere\n[RootPath]\nC:=ZEFIR-STD\n[Printer]\nDefault=L\n",
       "drive C: (field 1, the program drive) is mapped to"},
      {"drive of field 2 unmapped", "[Drives]\nC=" + dir_ + "/c\n[RootPath]\nE:=ZEFIR-STD\n[Printer]\nDefault=L\n",
       "drive E: (field 2, the archive drive) has no folder under [Drives]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(machine_, std::ios::binary | std::ios::trunc) << c.content;
    auto r = Run({"--machine", machine_, "C E D 7 1 0 0 0 0"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(machine_), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Stampante"), std::string::npos) << r.err;
  }
}

// A drive letter missing from the profile is one result whatever field names it: status 2,
// naming the profile file and its [Drives] section.
TEST_F(Ctb2impBinary, ADriveMissingFromTheProfileEndsWithStatus2WhateverTheField) {
  WriteMachine("[RootPath]\nC:=ZEFIR-STD\nE:=ZEFIR-STD\n[Printer]\nDefault=LASER1\n");
  struct Case {
    const char* fields;
    const char* expected;
  } cases[] = {
      {"Q C C\\EXPORT 7 1 0 0 0 0", "drive Q: (field 1, the program drive) has no folder under [Drives]"},
      {"C Q C\\EXPORT 7 1 0 0 0 0", "drive Q: (field 2, the archive drive) has no folder under [Drives]"},
      {"C C Q\\EXPORT 7 1 0 0 0 0", "drive Q: (field 3, the export folder) has no folder under [Drives]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    auto r = Run({"--machine", machine_, c.fields});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "ctb2imp: machine profile " + machine_ + ": " + c.expected + "\n");
  }
}

// After a message whose cause is a profile entry, one more line names the file and the entry.
TEST_F(Ctb2impBinary, MessagesCausedByTheProfileNameItsEntry) {
  struct Case {
    const char* name;
    std::string profile, fields, message, cause;
  } cases[] = {
      {"no default printer", "[RootPath]\nC:=ZEFIR-STD\n[Printer]\nDefault=\n", "C C C\\EXPORT 7 1 0 0 0 0",
       "Non esiste nessuna Stampante Predefinita nel Sistema",
       "ctb2imp: nel profilo macchina " + machine_ + " manca la voce [Printer] Default=NOME (o \xC3\xA8 vuota)\n"},
      {"no installation root", "[RootPath]\nC:=ZEFIR-STD\n[Printer]\nDefault=LASER1\n", "C E C\\EXPORT 7 1 0 0 0 0",
       "Nel drive E: non \xC3\xA8 stata eseguita nessuna installazione del programma",
       "ctb2imp: nel profilo macchina " + machine_ + " manca la voce [RootPath] E:=CARTELLA (la cartella di "
       "installazione del drive)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMachine(c.profile);
    auto r = Run({"--machine", machine_, c.fields});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message + "\n[OK]\n" + c.cause), std::string::npos) << r.err;
    auto silent = Run({"--machine", machine_, "--silent", c.fields});
    EXPECT_EQ(silent.err, "");
  }
}

// A field the start-up rules replace is said in one line: the field, the value given, the value
// taken.
TEST_F(Ctb2impBinary, FieldsTheRulesReplaceAreSaid) {
  auto r = Run({"--machine", machine_, "C E C\\EXPORT ABC 1 0 0 X7 0"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err.rfind("ctb2imp: campo 4 (archivio azienda) \"ABC\" non \xC3\xA8 un numero da 1 a 99999: si usa "
                        "00001\nctb2imp: campo 8 (utente) \"X7\" non \xC3\xA8 un numero: si usa 0 (avvio senza utente",
                        0),
            0u)
      << r.err;
}

}  // namespace
}  // namespace ctb
