#include "startup/CommandLine.h"

#include <gtest/gtest.h>

namespace ctb {
namespace {

TEST(SplitCommandLine, SplitsAsTheSuiteWritesIt) {
  struct Case {
    const char* text;
    int count;
    std::vector<std::string> fields;  // fields 1..9
  } cases[] = {
      {"C C D\\EXPORT 12 1 0 0 0 0", 9, {"C", "C", "D\\EXPORT", "12", "1", "0", "0", "0", "0"}},
      {"A  B", 3, {"A", "", "B", "", "", "", "", "", ""}},  // two spaces: an empty field
      {" A", 2, {"", "A", "", "", "", "", "", "", ""}},     // a leading space
      {"1 2 3 4 5 6 7 8 9 10 11", 9, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},  // tenth ignored
      {"1 2 3 4 5 6 7 8 9 ", 9, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"1 2 3 4 5 6 7 8  9", 9, {"1", "2", "3", "4", "5", "6", "7", "8", ""}},  // shift: 9 lost
      {"C C D 12", 4, {"C", "C", "D", "12", "", "", "", "", ""}},
      {"A ", 2, {"A", "", "", "", "", "", "", "", ""}},
      {"", 1, {"", "", "", "", "", "", "", "", ""}},
      {"-EMBEDDING", 1, {"", "", "", "", "", "", "", "", ""}},
      {"-embedding", 1, {"", "", "", "", "", "", "", "", ""}},
      {"-Embedding 1", 2, {"-Embedding", "1", "", "", "", "", "", "", ""}},  // only the whole line
  };
  for (const Case& c : cases) {
    int count = 0;
    std::vector<std::string> fields;
    SplitCommandLine(count, fields, kCommandLineFields, c.text);
    EXPECT_EQ(count, c.count) << c.text;
    ASSERT_EQ(fields.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(fields.begin() + 1, fields.end()), c.fields) << c.text;
  }
}

TEST(SplitCommandLine, OtherFieldLimits) {
  int count = 0;
  std::vector<std::string> fields;
  SplitCommandLine(count, fields, 2, "a b c");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(fields, (std::vector<std::string>{"", "a", "b"}));
}

TEST(CommandLineFields, SourceLocation) {
  struct Case {
    const char *field, *drive, *folder, *file;
  } cases[] = {
      {"D~\\EXPORT~DATI", "D", "\\EXPORT DATI\\", "D:\\EXPORT DATI\\IMP-ANA"},
      {"D\\EXPORT\\", "D", "\\EXPORT\\", "D:\\EXPORT\\IMP-ANA"},
      {"D", "D", "\\", "D:\\IMP-ANA"},
      {"D:\\A\\B", "D", "\\A\\B\\", "D:\\A\\B\\IMP-ANA"},
      {"", "", "\\", ":\\IMP-ANA"},
  };
  for (const Case& c : cases) {
    SourceLocation where = ParseSourceLocation(c.field);
    EXPECT_EQ(where.Drive, c.drive) << c.field;
    EXPECT_EQ(where.Folder, c.folder) << c.field;
    EXPECT_EQ(where.File("IMP-ANA"), c.file) << c.field;
  }
}

TEST(CommandLineFields, CompanyArchiveNumber) {
  struct Case {
    const char *field, *number;
  } cases[] = {
      {"7", "00007"}, {"12", "00012"}, {"99999", "99999"}, {"007", "00007"}, {"1", "00001"},
      {"0", "00001"}, {"100000", "00001"}, {"ABC", "00001"}, {"", "00001"}, {"12A", "00001"},
      {"-5", "00001"}, {"1.5", "00001"}, {"99999999999999999999", "00001"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompanyArchiveNumber(c.field), c.number) << c.field;
}

TEST(CommandLineFields, UserNumberAndDeclarationLocks) {
  struct Case {
    const char* field8;
    int user;
  } users[] = {{"12", 12}, {"0", 0}, {"", 0}, {"ABC", 0}, {"12AB", 12}, {"-3", 0}, {"32767", 32767}};
  for (const Case& c : users) EXPECT_EQ(LeadingNumber16(c.field8), c.user) << c.field8;
  EXPECT_FALSE(LeadingNumber16("32768").has_value());
  EXPECT_FALSE(LeadingNumber16("99999999999").has_value());

  EXPECT_FALSE(LockDeclarations(12, "1"));  // attached user, field 9 "1": no locks
  EXPECT_FALSE(LockDeclarations(12, "1.0"));
  EXPECT_TRUE(LockDeclarations(0, "1"));    // stand-alone: always locks
  EXPECT_TRUE(LockDeclarations(12, "0"));
  EXPECT_TRUE(LockDeclarations(12, ""));
  EXPECT_TRUE(LockDeclarations(12, "2"));
  EXPECT_TRUE(LockDeclarations(12, "X1"));
}

TEST(CommandLineFields, DriveOf) {
  EXPECT_EQ(DriveOf("C"), "C:");
  EXPECT_EQ(DriveOf("CDE"), "C:");
  EXPECT_EQ(DriveOf(""), ":");
}

}  // namespace
}  // namespace ctb
