/*
 * Tests the machine profile, an INI text whose [Drives] section maps drive letters to absolute
 * host folders and whose other sections give root paths, the printer, the Windows folder and the
 * database engine. LoadText returns false on bad entries, with an error that names the file and
 * the section and never echoes a password. Locate picks the profile from the option, the
 * environment variable or the system path, and Load fails on a folder or an unreadable file.
 */
#include "platform/MachineProfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace ctb {
namespace {

TEST(MachineProfile, ReadsDrivesRootsPrinterAndWindowsFolder) {
  MachineProfile m;
  std::string error;
  ASSERT_TRUE(m.LoadText("[Drives]\nC=/srv/suite/c/\nd=/mnt/export\n[RootPath]\nC:=ZEFIR-STD\n"
                         "[Printer]\nDefault=LASER1\n[Windows]\nFolder=D:\\WIN\n",
                         "test", error))
      << error;
  // The trailing slash of the host folder is not doubled, and the lower-case key "d" maps drive D.
  EXPECT_EQ(m.Paths().Host("C:\\ZEFIR-STD\\2024"), "/srv/suite/c/ZEFIR-STD/2024");
  EXPECT_EQ(m.Paths().Host("D:\\EXPORT\\IMP-ANA"), "/mnt/export/EXPORT/IMP-ANA");
  EXPECT_EQ(m.RootPath("C:"), "ZEFIR-STD");
  // Drive keys of RootPath are case-insensitive; an unknown or empty key gives "".
  EXPECT_EQ(m.RootPath("c:"), "ZEFIR-STD");
  EXPECT_EQ(m.RootPath("D:"), "");
  EXPECT_EQ(m.RootPath(""), "");
  EXPECT_TRUE(m.HasDefaultPrinter());
  EXPECT_EQ(m.WindowsFolder(), "D:\\WIN");
}

// An empty Default means no printer, a missing Windows folder gives C:\WINDOWS, and an empty text
// still loads.
TEST(MachineProfile, MissingValuesMeanNoPrinterAndTheUsualWindowsFolder) {
  MachineProfile m;
  std::string error;
  ASSERT_TRUE(m.LoadText("[Drives]\nC=/\n[Printer]\nDefault=\n", "test", error));
  EXPECT_FALSE(m.HasDefaultPrinter());
  EXPECT_EQ(m.WindowsFolder(), "C:\\WINDOWS");
  ASSERT_TRUE(m.LoadText("", "test", error));
  EXPECT_FALSE(m.HasDefaultPrinter());
}

TEST(MachineProfile, BadDriveEntriesAreErrors) {
  // Refused in order: a two-letter key, a digit key, a relative path, an empty path, and one drive
  // given twice in different case.
  const char* bad[] = {"[Drives]\nCD=/x\n", "[Drives]\n1=/x\n", "[Drives]\nC=relative/x\n",
                       "[Drives]\nC=\n", "[Drives]\nC=/a\nc=/b\n"};
  for (const char* text : bad) {
    MachineProfile m;
    std::string error;
    EXPECT_FALSE(m.LoadText(text, "prof.ini", error)) << text;
    EXPECT_NE(error.find("prof.ini"), std::string::npos) << error;
    EXPECT_NE(error.find("[Drives]"), std::string::npos) << error;
  }
}

// Without [Database] the engine is SQLITE and the engine name is upper-cased. POSTGRESQL needs a
// Connection, and any password, whether keyword, URI user part or query parameter, is refused
// without its value appearing in the error.
TEST(MachineProfile, DatabaseSectionChoosesTheEngineAndRefusesPasswords) {
  MachineProfile m;
  std::string error;
  ASSERT_TRUE(m.LoadText("[Drives]\nC=/x\n", "p.ini", error)) << error;
  EXPECT_EQ(m.DatabaseEngine(), "SQLITE");
  ASSERT_TRUE(m.LoadText("[Database]\nEngine=postgresql\nConnection=service=ctb2imp\n", "p.ini", error)) << error;
  EXPECT_EQ(m.DatabaseEngine(), "POSTGRESQL");
  EXPECT_EQ(m.DatabaseConnection(), "service=ctb2imp");
  const char* bad[] = {"[Database]\nEngine=ORACLE\n", "[Database]\nEngine=POSTGRESQL\n",
                       "[Database]\nEngine=POSTGRESQL\nConnection=host=db password=secret\n",
                       "[Database]\nEngine=POSTGRESQL\nConnection=postgresql://studio:secret@db/x\n",
                       "[Database]\nEngine=POSTGRESQL\nConnection=postgresql://studio@db/x?password=secret\n"};
  for (const char* text : bad) {
    EXPECT_FALSE(m.LoadText(text, "p.ini", error)) << text;
    EXPECT_NE(error.find("[Database]"), std::string::npos) << error;
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
  }
}

class MachineProfileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ctbmachineXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(MachineProfileFiles, LocateTakesOptionThenEnvironmentAndNamesThePlaces) {
  std::string a = dir_ + "/a.ini", b = dir_ + "/b.ini";
  std::ofstream(a) << "[Drives]\n";
  std::ofstream(b) << "[Drives]\n";
  std::string error;
  // An explicit path wins over the environment value; an empty option falls back to it, and with
  // neither the result depends only on whether the system profile exists.
  EXPECT_EQ(MachineProfile::Locate(a, b.c_str(), error), a);
  EXPECT_EQ(MachineProfile::Locate("", b.c_str(), error), b);
  EXPECT_EQ(MachineProfile::Locate("", "", error).empty(),
            !std::filesystem::exists(kSystemMachineProfile));

  error.clear();
  // A missing option file gives "" and an error naming every place looked at, including the
  // missing file's name.
  EXPECT_EQ(MachineProfile::Locate(dir_ + "/none.ini", nullptr, error), "");
  for (const char* place : {"--machine", "$CTB2IMP_MACHINE", "/etc/ctb2imp/machine.ini", "none.ini"})
    EXPECT_NE(error.find(place), std::string::npos) << error;
}

TEST_F(MachineProfileFiles, UnreadableProfileIsAnError) {
  MachineProfile m;
  std::string error;
  // The fixture folder itself is passed to show that a folder is refused as unreadable.
  EXPECT_FALSE(m.Load(dir_, error));  // a folder
  EXPECT_NE(error.find("cannot be read"), std::string::npos);
  // Skipped when running as root, since root can read a mode-0 file.
  if (::geteuid() != 0) {
    std::string file = dir_ + "/locked.ini";
    std::ofstream(file) << "[Drives]\nC=/x\n";
    ::chmod(file.c_str(), 0);
    error.clear();
    EXPECT_FALSE(m.Load(file, error));
    EXPECT_NE(error.find("locked.ini"), std::string::npos);
  }
}

}  // namespace
}  // namespace ctb
