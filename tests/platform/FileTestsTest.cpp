/*
 * Tests the path checks against a temporary folder mapped as drive C: whether a folder exists, and
 * whether a path exists and how long it is when its last component holds wildcards. SetUp builds a
 * fresh folder tree for every test and TearDown removes it. The wildcard matcher is also tested on
 * its own, with names that differ in case, dots and length.
 */
#include "platform/FileTests.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace ctb {
namespace {

class FileTestsTest : public ::testing::Test {
 protected:
  // The two XML files hold 5 and 1 bytes, and "1..." sorts before "2...", which fixes the first
  // match of "*_VAR2024.XML" and "*.*" at 5 bytes.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ctbfilesXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ + "/ARCHIVI/LOG");
    std::ofstream(dir_ + "/ARCHIVI/1.0.0.0_VAR2024.XML") << "12345";
    std::ofstream(dir_ + "/ARCHIVI/2.1.0.0_VAR2024.XML") << "1";
    std::ofstream(dir_ + "/ARCHIVI/[x].txt") << "";
    paths_.SetDrive('C', dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
  PathMap paths_;
};

TEST_F(FileTestsTest, FolderExists) {
  EXPECT_TRUE(FolderExists(paths_, "C:\\ARCHIVI"));
  EXPECT_TRUE(FolderExists(paths_, "C:\\ARCHIVI\\LOG\\"));
  EXPECT_FALSE(FolderExists(paths_, "C:\\ARCHIVI\\1.0.0.0_VAR2024.XML"));  // a file
  EXPECT_FALSE(FolderExists(paths_, "C:\\archivi"));                      // names as built
  EXPECT_FALSE(FolderExists(paths_, ""));
  EXPECT_FALSE(FolderExists(paths_, "Q:\\ARCHIVI"));  // unmapped drive
}

// A missing path reports length -1, while an existing folder reports 0.
TEST_F(FileTestsTest, PathExistsAndFileLengthWithWildcards) {
  struct Case {
    const char* path;
    bool exists;
    int64_t length;
  } cases[] = {
      {"C:\\ARCHIVI\\1.0.0.0_VAR2024.XML", true, 5},
      {"C:\\ARCHIVI\\*_VAR2024.XML", true, 5},  // first match in name order
      {"C:\\ARCHIVI\\2.?.0.0_VAR2024.XML", true, 1},
      {"C:\\ARCHIVI\\*.*", true, 5},
      {"C:\\ARCHIVI\\[x].txt", true, 0},  // brackets are plain characters
      {"C:\\ARCHIVI\\*_VAR2023.XML", false, -1},
      {"C:\\ARCHIVI\\LOG", true, 0},
      {"C:\\ARCH*\\LOG", false, -1},  // wildcards only in the last component
      {"C:\\NONE\\*.XML", false, -1},
      {"", false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathExists(paths_, c.path), c.exists) << c.path;
    EXPECT_EQ(FileLength(paths_, c.path), c.length) << c.path;
  }
}

// Matching is case-sensitive, "*.*" also matches a name without a dot, and '?' needs exactly one
// character.
TEST(WildcardMatch, WindowsPatterns) {
  EXPECT_TRUE(WildcardMatch("*", ""));
  EXPECT_TRUE(WildcardMatch("*.*", "NODOT"));
  EXPECT_TRUE(WildcardMatch("A*B*C", "AxxBxxBC"));
  EXPECT_FALSE(WildcardMatch("A?C", "AC"));
  EXPECT_FALSE(WildcardMatch("*.XML", "a.xml"));
}

}  // namespace
}  // namespace ctb
