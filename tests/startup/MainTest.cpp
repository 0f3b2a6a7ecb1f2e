#include "startup/Main.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
  EXPECT_TRUE(ParseProgramOptions({"--help"}).Help);
  EXPECT_TRUE(ParseProgramOptions({"--help"}).Error.empty());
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
  EXPECT_NE(r.out.find("usage: ctb2imp [--machine FILE] [--silent] [--yes|--no] [--simulate] FIELDS..."), std::string::npos);
  EXPECT_NE(r.out.find("Exit status"), std::string::npos);
}

TEST_F(Ctb2impBinary, UnusableCommandLinesEndWithStatus2) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"--bogus", "C"}, {"--yes", "--no", "C"},
                                             {"--machine", machine_, "C C D 7 1 0 0 99999 0"}}) {
    auto r = Run(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("ctb2imp --help"), std::string::npos) << r.err;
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
  auto r = Run({"--machine", machine_, "C E D\\EXPORT 7 1 0 0 0 0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "=== CTB2IMP: ATTENZIONE ===\n"
            "Nel drive E: non \xC3\xA8 stata eseguita nessuna installazione del programma\n"
            "[OK]\n");
  // Fewer than nine fields, given one per argument: the same fields, the same stop.
  auto few = Run({"--machine", machine_, "C", "E", "D\\EXPORT"});
  EXPECT_EQ(few.status, 1);
  EXPECT_EQ(few.err, r.err);
  auto silent = Run({"--machine", machine_, "--silent", "C E D 7 1 0 0 0 0"});
  EXPECT_EQ(silent.status, 1);
  EXPECT_EQ(silent.err, "");
}

TEST_F(Ctb2impBinary, NoDefaultPrinterStopsWithStatus1) {
  WriteMachine("[RootPath]\nC:=ZEFIR-STD\n[Printer]\nDefault=\n");
  auto r = Run({"--machine", machine_, "C C D 7 1 0 0 0 0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "=== CTB2IMP: ERRORE ===\nNon esiste nessuna Stampante Predefinita nel Sistema\n[OK]\n");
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

}  // namespace
}  // namespace ctb
