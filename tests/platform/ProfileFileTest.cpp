#include "platform/ProfileFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace ctb {
namespace {

class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ctbprofileXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes));
    return bytes;
  }
  std::string dir_;
};

TEST_F(ProfileFileTest, ReadsWithTheWindowsRules) {
  std::string file = Write("a.ini",
                           "top=ignored\r\n"
                           "[Archive]\r\n"
                           "  Version =  1.2.3.4  \r\n"
                           "Build=12\r\n"
                           "Build=99\r\n"
                           "Quoted=\"  spaced  \"\r\n"
                           "Single='x'\r\n"
                           "Half=\"x\r\n"
                           "Empty=\r\n"
                           "[ Other ]\n"
                           "Version=other\n"
                           "[archive]\r\n"
                           "Late=second section\r\n");
  struct Case {
    const char *section, *key, *def, *expected;
  } cases[] = {
      {"ARCHIVE", "version", "", "1.2.3.4"},        // case and blanks do not matter
      {"Archive", "BUILD", "", "12"},               // first of a repeated key
      {"Archive", "Quoted", "", "  spaced  "},      // one pair of quotes goes
      {"Archive", "Single", "", "x"},
      {"Archive", "Half", "", "\"x"},
      {"Archive", "Empty", "dflt", ""},             // present but empty: no default
      {"Archive", "Missing", "0.0.0.0  ", "0.0.0.0"},  // default, trailing blanks cut
      {"Other", "Version", "", "other"},            // "[ Other ]" with LF endings
      {"Archive", "Late", "none", "none"},          // only the first section of a name counts
      {"Nowhere", "top", "d", "d"},
      {"Archive", "top", "d", "d"},                 // keys before any section belong to none
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadProfileString(file, c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(ReadProfileString(dir_ + "/missing.ini", "A", "B", "def"), "def");
}

TEST_F(ProfileFileTest, BuffersCutLongValuesAndDefaults) {
  std::string file = Write("long.ini", "[S]\nK=" + std::string(300, 'v') + "\nShort=abc\n");
  EXPECT_EQ(ReadProfileString(file, "S", "K"), std::string(254, 'v'));  // 255-character buffer
  EXPECT_EQ(ReadProfileString(file, "S", "K", "", 100), std::string(99, 'v'));
  EXPECT_EQ(ReadProfileString(file, "S", "Short", "", 3), "ab");
  EXPECT_EQ(ReadProfileString(file, "S", "none", std::string(260, 'd')), std::string(254, 'd'));
  EXPECT_EQ(ReadProfileString(file, "S", "K", "", 0), "");
}

TEST_F(ProfileFileTest, WritingAKeyKeepsTheRestOfTheFile) {
  const std::string original =
      "; comment\r\n[APPLICATION]\r\nVERSION=1.0\r\n\r\n[ARCHIVE]\r\nversion = 0.9 ; "
      "old\r\nBUILD=11\r\n\r\n[Tail]\r\nX=1\r\n";
  struct Case {
    const char *section, *key, *value, *expected;
  } cases[] = {
      // an existing key: only its value changes, its spelling and the blanks before "=" stay
      {"archive", "VERSION", "2.0.0.0",
       "; comment\r\n[APPLICATION]\r\nVERSION=1.0\r\n\r\n[ARCHIVE]\r\nversion "
       "=2.0.0.0\r\nBUILD=11\r\n\r\n[Tail]\r\nX=1\r\n"},
      // a new key goes after the section's last entry, before its blank lines
      {"ARCHIVE", "NEW", "v",
       "; comment\r\n[APPLICATION]\r\nVERSION=1.0\r\n\r\n[ARCHIVE]\r\nversion = 0.9 ; "
       "old\r\nBUILD=11\r\nNEW=v\r\n\r\n[Tail]\r\nX=1\r\n"},
      // a new section goes at the end
      {"Fresh", "K", "1",
       "; comment\r\n[APPLICATION]\r\nVERSION=1.0\r\n\r\n[ARCHIVE]\r\nversion = 0.9 ; "
       "old\r\nBUILD=11\r\n\r\n[Tail]\r\nX=1\r\n[Fresh]\r\nK=1\r\n"},
  };
  for (const Case& c : cases) {
    std::string file = Write("w.ini", original);
    ASSERT_TRUE(WriteProfileString(file, c.section, c.key, c.value));
    EXPECT_EQ(Read(file), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(ReadProfileString(file, c.section, c.key), c.value);
  }
}

TEST_F(ProfileFileTest, WritingCreatesFilesAndFollowsTheirLineEndings) {
  std::string fresh = dir_ + "/ArcVer.Ini";
  ASSERT_TRUE(WriteProfileString(fresh, "ARCHIVE", "VERSION", "1.0.0.0"));
  ASSERT_TRUE(WriteProfileString(fresh, "ARCHIVE", "BUILD", "12"));
  EXPECT_EQ(Read(fresh), "[ARCHIVE]\r\nVERSION=1.0.0.0\r\nBUILD=12\r\n");

  std::string unix = Write("unix.ini", "[A]\nK=1");  // LF endings, no final break
  ASSERT_TRUE(WriteProfileString(unix, "A", "L", "2"));
  EXPECT_EQ(Read(unix), "[A]\nK=1\nL=2\n");
  std::string empty = Write("empty.ini", "[A]\n");
  ASSERT_TRUE(WriteProfileString(empty, "a", "K", "x"));
  EXPECT_EQ(Read(empty), "[A]\nK=x\n");
}

TEST_F(ProfileFileTest, WritingKeepsTheFilesModeAndLinks) {
  std::string file = Write("m.ini", "[A]\nK=1\n");
  ::chmod(file.c_str(), 0640);
  std::string link = dir_ + "/link.ini";
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  ASSERT_TRUE(WriteProfileString(link, "A", "K", "2"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Read(file), "[A]\nK=2\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);  // no temporary left
}

TEST_F(ProfileFileTest, WritingRefusesWhatWouldBreakTheFile) {
  const std::string original = "[A]\r\nK=1\r\n";
  std::string file = Write("r.ini", original);
  EXPECT_FALSE(WriteProfileString(file, "A", "K", "two\r\nlines"));
  EXPECT_FALSE(WriteProfileString(file, "A", "K=", "x"));
  EXPECT_FALSE(WriteProfileString(file, "A]", "K", "x"));
  EXPECT_FALSE(WriteProfileString(file, "", "K", "x"));
  EXPECT_EQ(Read(file), original);
  EXPECT_FALSE(WriteProfileString(dir_ + "/no/such/folder/x.ini", "A", "K", "1"));
  if (::geteuid() != 0) {  // root writes anything
    ::chmod(file.c_str(), 0444);
    EXPECT_FALSE(WriteProfileString(file, "A", "K", "2"));
    EXPECT_EQ(Read(file), original);
  }
}

TEST_F(ProfileFileTest, WindowsPathsGoThroughThePathMap) {
  Write("LASTVER.INI", "[APPLICATION]\r\nBUILD=12\r\n");
  PathMap paths;
  paths.SetDrive('C', dir_);
  EXPECT_EQ(GetPrivateProfileString(paths, "Application", "build", "0", kProfileBuffer, "C:\\LASTVER.INI"), "12");
  EXPECT_EQ(GetPrivateProfileString(paths, "Application", "build", "0", kProfileBuffer, "Q:\\LASTVER.INI"), "0");
  EXPECT_TRUE(WritePrivateProfileString(paths, "ARCHIVE", "BUILD", "13", "C:\\ArcVer.Ini"));
  EXPECT_EQ(ReadProfileString(dir_ + "/ArcVer.Ini", "ARCHIVE", "BUILD"), "13");
  EXPECT_FALSE(WritePrivateProfileString(paths, "ARCHIVE", "BUILD", "13", "Q:\\ArcVer.Ini"));
}

}  // namespace
}  // namespace ctb
