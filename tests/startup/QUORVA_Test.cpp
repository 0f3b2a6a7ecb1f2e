/*
 * Checks how QUORVA_ turns the space-separated command line into drives, source folder, company,
 * options and user number, and how, after SetRootPath, it builds folders and work-file names under
 * the archive path. Each case calls TakeCommandLine before SetRootPath, so the company and user
 * taken from the line feed CompanyPath, SilentMode and the file names.
 */
#include "startup/QUORVA_.h"

#include <gtest/gtest.h>

namespace ctb {
namespace {

TEST(QUORVA_, TakesTheCommandLine) {
  QUORVA_ run;
  // The folder field D~\EXPORT~DATI yields D:\EXPORT DATI, and company 12 is padded to 00012.
  ASSERT_TRUE(run.TakeCommandLine("C E D~\\EXPORT~DATI 12 1 2 0 0 0"));
  EXPECT_EQ(run.ProgramDrive, "C:");
  EXPECT_EQ(run.UserEnv.ArchiveDrive, "E:");
  EXPECT_EQ(run.ArchiveDriveFromLine, "E:");
  EXPECT_EQ(run.SourceFile("IMP-ANA"), "D:\\EXPORT DATI\\IMP-ANA");
  EXPECT_EQ(run.CompanyArchive, "00012");
  EXPECT_EQ(run.Opzione5, "1");
  EXPECT_EQ(run.Opzione6, "2");
  EXPECT_EQ(run.ViewReport, "0");
  EXPECT_EQ(run.UserNumber, 0);
  EXPECT_TRUE(run.LockDeclarations);

  // Field 8 carries the user number; a value of 40000 makes TakeCommandLine return false.
  ASSERT_TRUE(run.TakeCommandLine("C C D 1 0 0 1 12 1"));
  EXPECT_EQ(run.UserNumber, 12);
  EXPECT_FALSE(run.LockDeclarations);
  EXPECT_FALSE(run.TakeCommandLine("C C D 1 0 0 1 40000 1"));
}

TEST(QUORVA_, FoldersFollowTheRootPath) {
  QUORVA_ run;
  ASSERT_TRUE(run.TakeCommandLine("C C D 7 0 0 0 5 0"));
  run.SetRootPath("ZEFIR-STD");
  EXPECT_EQ(run.BasePath, "\\ZEFIR-STD\\2024\\IMP-2024");
  EXPECT_EQ(run.ArchiviPath, "\\ZEFIR-STD\\2024\\IMP-2024\\ARCHIVI");
  EXPECT_EQ(run.LogPath, run.ArchiviPath + "\\LOG");
  EXPECT_EQ(run.ElabPath, run.ArchiviPath + "\\ELAB");
  EXPECT_EQ(run.TmpPath, run.ArchiviPath + "\\TMP");
  EXPECT_EQ(run.CfgPath, run.ArchiviPath + "\\CFG");
  // The pattern keeps xxxxx as its placeholder, while CompanyPath() puts company 7 there as 00007.
  EXPECT_EQ(run.CompanyPathPattern, run.ArchiviPath + "\\xxxxx");
  EXPECT_EQ(run.CompanyPath(), run.ArchiviPath + "\\00007");
  EXPECT_EQ(run.DeclTable, 1);
  EXPECT_TRUE(run.SilentMode);  // a user number was given

  QUORVA_ alone;
  ASSERT_TRUE(alone.TakeCommandLine("C C D 7 0 0 0 0 0"));
  alone.SetRootPath("ZEFIR-STD");
  EXPECT_FALSE(alone.SilentMode);
}

TEST(QUORVA_, WorkFileName) {
  QUORVA_ run;
  ASSERT_TRUE(run.TakeCommandLine("C C D 7 0 0 0 0 0"));
  run.SetRootPath("ZEFIR-STD");
  const std::string archivi = "C:\\ZEFIR-STD\\2024\\IMP-2024\\ARCHIVI";
  // Kind 0 to 3 chooses LOG, ELAB, TMP or CFG; the user is padded to three digits (7 gives 007,
  // 1234 stays whole), and plain leaves it out.
  struct Case {
    int user, kind;
    const char *name, *ext;
    bool plain;
    std::string expected;
  } cases[] = {
      {7, 0, "IMPOR", ".TXT", false, archivi + "\\LOG\\IMPOR007.TXT"},
      {7, 1, "X", "TMP", false, archivi + "\\ELAB\\X007.TMP"},  // "." added
      {7, 2, "COPYTAB", ".LOG", true, archivi + "\\TMP\\COPYTAB.LOG"},
      {123, 3, "CFG", ".INI", false, archivi + "\\CFG\\CFG123.INI"},
      {1234, 0, "R", ".TXT", false, archivi + "\\LOG\\R1234.TXT"},
      {0, 0, "R", "", true, archivi + "\\LOG\\R."},
  };
  for (const Case& c : cases) {
    run.UserEnv.Number = c.user;
    EXPECT_EQ(run.WorkFileName(c.kind, c.name, c.ext, c.plain), c.expected);
  }
  // ReportFile matches kind 0 with IMPOR and .TXT for the current user.
  run.UserEnv.Number = 7;
  EXPECT_EQ(run.ReportFile(), archivi + "\\LOG\\IMPOR007.TXT");
}

TEST(QUORVA_, RequiredFields) {
  QUORVA_ run;
  ASSERT_TRUE(run.TakeCommandLine("C C D 7 0 0 0 0 0"));
  EXPECT_FALSE(run.AnyRequiredFieldEmpty());
  // Two adjacent spaces leave field 7 empty, which counts as missing; a line ending after field 7
  // still passes.
  ASSERT_TRUE(run.TakeCommandLine("C C D 7 0 0  0 0"));  // field 7 empty
  EXPECT_TRUE(run.AnyRequiredFieldEmpty());
  ASSERT_TRUE(run.TakeCommandLine("C C D 7 0 0 0"));  // fields 8 and 9 may be missing
  EXPECT_FALSE(run.AnyRequiredFieldEmpty());
}

}  // namespace
}  // namespace ctb
