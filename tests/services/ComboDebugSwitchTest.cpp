// The debug switch of the combo checks, from the two profile files that turn it on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/PathMap.h"
#include "services/ComboDebugSwitch.h"
#include "tests/services/ServicesFixture.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

// Each case builds a fresh drive C with WINDOWS and UTENTI folders and writes only the files it
// names. The cases show that the capture file turns the switch on when its [Ambiente] section has
// a non-empty programma, whatever the options file says. Otherwise AbilitaMessaggiDebug in
// [OPTIONS] decides: 1 and S turn it on, while 0 or a missing key leave it off.
TEST(ComboDebugSwitchTest, FollowsTheCaptureFileThenTheOptionsFile) {
  struct Case {
    const char* name;
    const char* capture;  // cvzcapture.ini in C:\WINDOWS, nullptr = no file
    const char* options;  // Options.ini in C:\UTENTI, nullptr = no file
    bool on;
  } cases[] = {
      {"no file", nullptr, nullptr, false},
      {"capture names a program", "[Ambiente]\r\nprogramma=CTB2IMP\r\n", nullptr, true},
      {"capture with an empty program", "[Ambiente]\r\nprogramma=\r\n", nullptr, false},
      {"capture in another section", "[Altro]\r\nprogramma=CTB2IMP\r\n", nullptr, false},
      {"options enable", nullptr, "[OPTIONS]\r\nAbilitaMessaggiDebug=1\r\n", true},
      {"options disable", nullptr, "[OPTIONS]\r\nAbilitaMessaggiDebug=0\r\n", false},
      {"options without the key", nullptr, "[OPTIONS]\r\nAltro=1\r\n", false},
      {"empty capture, options enable", "[Ambiente]\r\nprogramma=\r\n", "[OPTIONS]\r\nAbilitaMessaggiDebug=S\r\n",
       true},
      {"capture wins over disabling options", "[Ambiente]\r\nprogramma=X\r\n",
       "[OPTIONS]\r\nAbilitaMessaggiDebug=0\r\n", true},
  };
  for (const Case& c : cases) {
    // Each case runs two checks, so the trace names the case a failure belongs to.
    SCOPED_TRACE(c.name);
    // A new folder per case keeps one case's files from leaking into the next.
    testing::TempFolder drive;
    fs::create_directories(fs::path(drive.path()) / "WINDOWS");
    fs::create_directories(fs::path(drive.path()) / "UTENTI");
    if (c.capture) std::ofstream(fs::path(drive.path()) / "WINDOWS" / "cvzcapture.ini") << c.capture;
    if (c.options) std::ofstream(fs::path(drive.path()) / "UTENTI" / "Options.ini") << c.options;
    PathMap paths;
    paths.SetDrive('C', drive.path());
    EXPECT_EQ(ComboDebugSwitchOn(paths, "C:\\WINDOWS", "C:\\UTENTI"), c.on);
    EXPECT_EQ(ComboDebugSwitchOn(paths, "C:\\WINDOWS\\", "C:\\UTENTI\\"), c.on) << "folders with a closing backslash";
  }
}

// The capture file sits at the drive root and the options folder is empty; writing the file and
// then removing it between calls must flip the result both ways, so no earlier answer is cached.
TEST(ComboDebugSwitchTest, IsReadAfreshAtEveryCall) {
  testing::TempFolder drive;
  PathMap paths;
  paths.SetDrive('C', drive.path());
  EXPECT_FALSE(ComboDebugSwitchOn(paths, "C:\\", ""));
  std::ofstream(fs::path(drive.path()) / "cvzcapture.ini") << "[Ambiente]\r\nprogramma=CTB2IMP\r\n";
  EXPECT_TRUE(ComboDebugSwitchOn(paths, "C:\\", ""));
  fs::remove(fs::path(drive.path()) / "cvzcapture.ini");
  EXPECT_FALSE(ComboDebugSwitchOn(paths, "C:\\", ""));
}

}  // namespace
}  // namespace ctb
