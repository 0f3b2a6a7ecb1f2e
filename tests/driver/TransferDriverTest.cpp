/*
 * Tests the transfer driver through DriverFixture: each test writes export files, calls Run(),
 * then checks the exit status, the fixed-width report lines, the run's failures, the message boxes
 * shown, the count of lock calls and the records read back from the archive tables. Tests that run
 * twice call report.Create(kReport) before the second Run, so Body() holds only that run's lines.
 * Export files stay in place between runs, so a second run sees the first run's files as well.
 */
#include "driver/TransferDriver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "tests/driver/DriverFixture.h"

namespace ctb::testdrv {
namespace {

// An 11-character fiscal code; the report pads it to 17 characters in its own column.
const std::string kCf = "01234567890";

// Report lines are 130 characters wide: "| 000001|" ends at 9, the two dates at 31, the code
// column at 51, the section at 67 and the X column at 68. Outcome returns the bars and the
// 59-character message from 69 on. A shorter line is returned whole, so a malformed line fails the
// comparison and is shown.
std::string Outcome(const std::string& line) { return line.size() >= 130 ? line.substr(69) : line; }
std::string Number(const std::string& line) { return line.size() >= 8 ? line.substr(2, 6) : line; }
std::string Section(const std::string& line) { return line.size() >= 67 ? line.substr(51, 16) : line; }
std::string XColumn(const std::string& line) { return line.size() >= 69 ? line.substr(68, 1) : line; }

using TransferDriverTest = DriverFixture;

// One identity plus one section C record create declaration 000001. The report gets one line per
// export record: Anagrafica and then Plusvalenze.
TEST_F(TransferDriverTest, FirstDeclarationIsNumberOneAndSectionCIsTransferred) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  WriteExport("IMP-QUAC", {Record(802, kCf).Amount(74, "1500.25")});
  EXPECT_EQ(Run(), kFilesUsable);

  const std::vector<std::string> body = Body();
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body[0],
            "| 000001|01/01/2023|31/12/2023| |01234567890      |Anagrafica      |X|" + std::string(59, ' ') + "|");
  EXPECT_EQ(body[1],
            "| 000001|01/01/2023|31/12/2023| |01234567890      |Plusvalenze     |X|" + std::string(59, ' ') + "|");

  // The amount of field 74 in the export lands in field 48 of table 7. The control record in table
  // 88 gets the section and header flags and the transfer stamp.
  ASSERT_TRUE(ReadRecord(7, "000001"));
  EXPECT_DOUBLE_EQ(Rs(7).CampoDouble(48, 3, false), 1500.25);
  EXPECT_EQ(Rs(7).CampoInteger(436), 4);
  ASSERT_TRUE(ReadRecord(88, "000001"));
  EXPECT_EQ(Rs(88).CampoString(140, 1, false), "X");
  EXPECT_EQ(Rs(88).CampoString(142, 1, false), "X");  // section C present
  EXPECT_EQ(Rs(88).CampoString(224, 1, false), "X");  // header present
  EXPECT_EQ(Rs(88).CampoString(486, 8, false), "14032025");
  EXPECT_EQ(Rs(88).CampoString(502, 6, false), "093005");
  // Only one declaration exists, so table 1 holds a single record.
  EXPECT_EQ(CountRecords(1), 1);
}

// A report that could not be written whole is a failure of the run (exit status 4), not a
// silent success; a report written whole adds none.
TEST_F(TransferDriverTest, AReportWriteThatFailsIsAFailureOfTheRun) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  EXPECT_EQ(Run(), kFilesUsable);
  EXPECT_TRUE(run.Failures.empty());

  // Every write to /dev/full fails for lack of space, so the report cannot be written whole. Hosts
  // without that device skip this part.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to fill";
  // Maps drive F to /dev, so the path "F:\\full" resolves to /dev/full.
  paths.SetDrive('F', "/dev");
  ASSERT_TRUE(report.Create("F:\\full"));
  // The exit status stays kFilesUsable; the failed report shows up only as one entry in
  // run.Failures.
  EXPECT_EQ(Run(), kFilesUsable);
  ASSERT_EQ(run.Failures.size(), 1u);
  EXPECT_NE(run.Failures[0].find("F:\\full"), std::string::npos) << run.Failures[0];
}

// This identity is refused before any declaration is made, so table 1 stays empty and no lock is
// taken.
TEST_F(TransferDriverTest, SimplifiedAccountingForRedditiScCreatesNothing) {
  WriteExport("IMP-ANA", {Identity(kCf, '0', '1')});
  Run();
  const std::vector<std::string> body = Body();
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(Number(body[0]), "------");
  EXPECT_EQ(Outcome(body[0]), "|Contabilita' semplificata non possibile per Redditi SC     |");
  EXPECT_EQ(CountRecords(1), 0);
  EXPECT_EQ(lockCalls, 0);
}

// A section record whose fiscal code has no declaration gets dashes in place of a number, and no
// declaration is created for it.
TEST_F(TransferDriverTest, SectionWithoutDeclarationShowsDashes) {
  WriteExport("IMP-QUAD", {Record(803, kCf)});
  Run();
  const std::vector<std::string> body = Body();
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(Number(body[0]), "------");
  EXPECT_EQ(Section(body[0]), "Sopravvenienze  ");
  EXPECT_EQ(Outcome(body[0]), "|Dichiarazione inesistente in archivio IMPOSTE              |");
}

// The first run creates the declaration. Setting field 138 of its control record and writing it
// back through TabUpdate on table 88 marks it closed.
TEST_F(TransferDriverTest, ClosedDeclarationRefusesEveryRecord) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  Run();
  ASSERT_TRUE(ReadRecord(88, "000001"));
  Rs(88).CampoString(138, 1, false, "X");
  area.g_iTab = 88;
  utitab->TabUpdate();

  ASSERT_TRUE(report.Create(kReport));
  WriteExport("IMP-QUAC", {Record(802, kCf).Amount(74, "1"), Record(802, kCf).Amount(74, "2")});
  Run();
  const std::vector<std::string> body = Body();
  // Three lines: the IMP-ANA record from the first run's file plus the two section C records. Each
  // refers to declaration 000001 and reports it closed, and none of them writes to table 7.
  ASSERT_EQ(body.size(), 3u);
  for (const std::string& line : body) {
    EXPECT_EQ(Outcome(line), "|Dichiarazione chiusa                                       |") << line;
    EXPECT_EQ(Number(line), "000001");
  }
  EXPECT_FALSE(ReadRecord(7, "000001"));
}

// Blank identity dates and all-zero record dates both give the period 01/01/2023–31/12/2023. This
// shows in the report and in the dates of table 1.
TEST_F(TransferDriverTest, BlankDatesMeanTheWholeOf2023) {
  WriteExport("IMP-ANA", {Identity(kCf, '0', '0', " ", "        ", "        ")});
  WriteExport("IMP-QUAC", {Record(802, kCf, "00000000", "00000000")});
  Run();
  const std::vector<std::string> body = Body();
  ASSERT_EQ(body.size(), 2u);
  for (const std::string& line : body) {
    EXPECT_EQ(line.substr(9, 21), "01/01/2023|31/12/2023") << line;
    EXPECT_EQ(Number(line), "000001");
  }
  ASSERT_TRUE(ReadRecord(1, "000001"));
  EXPECT_EQ(Rs(1).CampoDate(206, 8), "01012023");
  EXPECT_EQ(Rs(1).CampoDate(222, 8), "31122023");
}

// The section C record yields no report line and no table 7 record. It still stamps table 88,
// while field 2762 stays blank.
TEST_F(TransferDriverTest, SpModeQuacWritesNoLineButStampsTheControlRecord) {
  // Kind 2 with the S flag: the SP route, under which section C does not apply.
  WriteExport("IMP-ANA", {Identity(kCf, '2', '0', "X")});
  WriteExport("IMP-QUAC", {Record(802, kCf, "01012023", "31122023", "X").Amount(74, "10")});
  Run();
  const std::vector<std::string> body = Body();
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(Section(body[0]), "Anagrafica      ");
  ASSERT_TRUE(ReadRecord(88, "000001"));
  EXPECT_EQ(Rs(88).CampoString(2762, 1, false), " ");
  EXPECT_EQ(Rs(88).CampoString(140, 1, false), "X");
  EXPECT_EQ(Rs(88).CampoString(486, 8, false), "14032025");
  EXPECT_FALSE(ReadRecord(7, "000001"));
}

// A name with an extension stops the whole run before anything is transferred, even though IMP-ANA
// is usable. The report holds its 5 header lines plus one line with dashes and blank columns.
TEST_F(TransferDriverTest, FileWithExtensionStopsEverything) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  WriteExport("IMP-QUAC.TXT", {Record(802, kCf)});
  EXPECT_EQ(Run(), kFileWithExtension);
  const std::vector<std::string> lines = ReportLines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5],
            "| ------|          |          | |                 |                | |Nome file sequenziali con "
            "estensione                       |");
  EXPECT_EQ(CountRecords(1), 0);
}

// The conversion check stops the run before any record is read, and it shows one message box.
TEST_F(TransferDriverTest, ConversionNeededStopsEverything) {
  conversionNeeded = true;
  WriteExport("IMP-ANA", {Identity(kCf)});
  EXPECT_EQ(Run(), kConversionNeeded);
  const std::vector<std::string> lines = ReportLines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(Outcome(lines[5]), "|E' necessario eseguire la conversione                      |");
  EXPECT_EQ(CountRecords(1), 0);
  EXPECT_EQ(box.boxes.size(), 1u);  // message 95213
}

// One export-length case: the test name, the bytes appended after the whole records, and whether
// the file is accepted.
struct LengthCase {
  const char* name;
  std::string tail;
  bool accepted;
};

class ExportLengthTest : public DriverFixture, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(ExportLengthTest, WholeRecordsWithAnOptionalEndMark) {
  WriteExport("IMP-ANA", {Identity(kCf)}, GetParam().tail);
  EXPECT_EQ(Run(), GetParam().accepted ? kFilesUsable : kFileWrongLength);
  EXPECT_EQ(Body().size(), GetParam().accepted ? 1u : 0u);
  EXPECT_EQ(box.boxes.size(), GetParam().accepted ? 0u : 1u);
  // The catalogue text with the bare file name; the folder is named among the run's failures.
  if (!GetParam().accepted) { EXPECT_EQ(box.boxes[0].text, utiwin.MessageText(95147, {"IMP-ANA"})); }
}

// An exact length and a single 0x1A end mark are accepted; any other trailing byte, or two end
// marks, are refused.
INSTANTIATE_TEST_SUITE_P(Cases, ExportLengthTest,
                         ::testing::Values(LengthCase{"exact", "", true}, LengthCase{"endMark", "\x1A", true},
                                           LengthCase{"otherByte", "x", false},
                                           LengthCase{"twoMarks", "\x1A\x1A", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Export files the transfer cannot use stop it as the length check does, and each is named
// in the run's failures with its folder, so that the run cannot end as a success.
TEST_F(TransferDriverTest, RefusedExportFilesAreNamedAsFailures) {
  // For each case: how the export folder is spoiled, the expected file-check result, and parts of
  // the one failure and the one box expected.
  struct Case {
    const char* name;
    std::function<void()> prepare;
    int fileCheck;
    const char* failure;  // part of the one failure noted
    const char* box;      // part of the one box shown, "" for none
  } cases[] = {
      {"wrong length", [this] { WriteExport("IMP-ANA", {Identity(kCf)}, "x"); }, kFileWrongLength,
       "export file D:\\IMP-ANA (", "Il file IMP-ANA ha una lunghezza non valida: trasferimento non eseguito."},
      {"extension", [this] { WriteExport("IMP-QUAC.TXT", {Record(802, kCf)}); }, kFileWithExtension,
       "export file D:\\IMP-QUAC.TXT: the name has an extension", ""},
      {"a folder", [this] { fs::create_directories(root_ / "export" / "IMP-QUAD"); }, kFileWrongLength,
       "IMP-QUAD) is a folder, not a regular file", "non \xE8 un file regolare"},
      {"a FIFO", [this] { ASSERT_EQ(::mkfifo((root_ / "export" / "IMP-QUAF").c_str(), 0600), 0); },
       kFileWrongLength, "IMP-QUAF) is a FIFO, not a regular file", "D:\\IMP-QUAF non \xE8 un file regolare"},
  };
  // Each case rebuilds the export folder, the report, the failures and the boxes, so it sees only
  // its own outcome. A valid IMP-ANA is written first, and prepare may overwrite it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "export");
    fs::create_directories(root_ / "export");
    ASSERT_TRUE(report.Create(kReport));
    run.Failures.clear();
    box.boxes.clear();
    WriteExport("IMP-ANA", {Identity(kCf)});
    c.prepare();
    EXPECT_EQ(Run(), c.fileCheck);
    ASSERT_EQ(run.Failures.size(), 1u);
    EXPECT_NE(run.Failures[0].find(c.failure), std::string::npos) << run.Failures[0];
    ASSERT_EQ(box.boxes.size(), std::string(c.box).empty() ? 0u : 1u);
    if (!box.boxes.empty()) { EXPECT_NE(box.boxes[0].text.find(c.box), std::string::npos) << box.boxes[0].text; }
    // Only the extension case writes a report line; the other refusals leave the body empty.
    EXPECT_EQ(Body().size(), c.fileCheck == kFileWithExtension ? 1u : 0u);  // outcome 6, or nothing
    EXPECT_EQ(CountRecords(1), 0);
  }
}

// A missing folder still gives kFilesUsable and the 5 header lines, but it adds one failure naming
// the folder.
TEST_F(TransferDriverTest, AMissingExportFolderIsAFailureAfterTheHeader) {
  run.Source = SourceLocation{"D", "\\NOWHERE\\"};
  EXPECT_EQ(Run(), kFilesUsable);
  EXPECT_EQ(ReportLines().size(), 5u);
  ASSERT_EQ(run.Failures.size(), 1u);
  EXPECT_NE(run.Failures[0].find("export folder D:\\NOWHERE\\ ("), std::string::npos) << run.Failures[0];
  EXPECT_NE(run.Failures[0].find("does not exist"), std::string::npos) << run.Failures[0];
  // A drive letter with no mapping is reported by drive letter instead of by folder.
  run.Source = SourceLocation{"Q", "\\"};  // a drive the machine does not map
  run.Failures.clear();
  ASSERT_TRUE(report.Create(kReport));
  Run();
  ASSERT_EQ(run.Failures.size(), 1u);
  EXPECT_NE(run.Failures[0].find("drive Q:"), std::string::npos) << run.Failures[0];
}

TEST_F(TransferDriverTest, UsableExportFilesNoteNoFailure) {
  WriteExport("IMP-ANA", {Identity(kCf)}, "\x1A");
  WriteExport("IMP-QUAC", {Record(802, kCf)});
  EXPECT_EQ(Run(), kFilesUsable);
  EXPECT_TRUE(run.Failures.empty());
  EXPECT_EQ(Body().size(), 2u);
}

// ExportLengthFits(size, last byte, record length). With records of 12: 0 bytes fits, and 24 bytes
// is two records. 25 ending in 26 is two records plus the mark, while 25 ending in 'x' is not. 26
// leaves one byte beyond the mark, and a record length of 0 is refused.
TEST(ExportLengthFitsTest, Rule) {
  EXPECT_TRUE(ExportLengthFits(0, -1, 12));
  EXPECT_TRUE(ExportLengthFits(24, 'x', 12));
  EXPECT_TRUE(ExportLengthFits(25, 26, 12));
  EXPECT_FALSE(ExportLengthFits(25, 'x', 12));
  EXPECT_FALSE(ExportLengthFits(26, 26, 12));
  EXPECT_FALSE(ExportLengthFits(12, 'x', 0));
}

// With declaration locks off, only creating the new declaration locks. The second identity and the
// section record for the same code take no lock, yet all three lines are transferred.
TEST_F(TransferDriverTest, WithoutDeclarationLocksExistingDeclarationsTakeNoLock) {
  run.LockDeclarations = false;
  WriteExport("IMP-ANA", {Identity(kCf), Identity(kCf)});
  WriteExport("IMP-QUAC", {Record(802, kCf)});
  Run();
  EXPECT_EQ(lockCalls, 1);  // only the creation of the new declaration
  const std::vector<std::string> body = Body();
  ASSERT_EQ(body.size(), 3u);
  for (const std::string& line : body) EXPECT_EQ(XColumn(line), "X") << line;
}

// With locks on, each of the three export records takes one lock.
TEST_F(TransferDriverTest, WithDeclarationLocksEveryRecordTakesTheLock) {
  WriteExport("IMP-ANA", {Identity(kCf), Identity(kCf)});
  WriteExport("IMP-QUAC", {Record(802, kCf)});
  Run();
  EXPECT_EQ(lockCalls, 3);
}

TEST_F(TransferDriverTest, LockedDeclarationIsReportedAsOtherUser) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  Run();
  // The hook is set after the first run, so the declaration already exists. Returning 84 makes the
  // section record report another active user, and nothing is written to table 7.
  modules->ReadLockOrCreate = [] { return int16_t{84}; };
  ASSERT_TRUE(report.Create(kReport));
  WriteExport("IMP-QUAC", {Record(802, kCf).Amount(74, "5")});
  Run();
  const std::vector<std::string> body = Body();
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(Outcome(body[1]), "|Altro utente attivo                                        |");
  EXPECT_FALSE(ReadRecord(7, "000001"));
}

// Numbers are given by fiscal code: a new code takes the next number, and a repeated code reuses
// its declaration, so table 1 holds 2 records.
TEST_F(TransferDriverTest, SecondDeclarationTakesTheNextNumber) {
  WriteExport("IMP-ANA", {Identity(kCf), Identity("RSSMRA80A01H501U"), Identity(kCf)});
  Run();
  const std::vector<std::string> body = Body();
  ASSERT_EQ(body.size(), 3u);
  EXPECT_EQ(Number(body[0]), "000001");
  EXPECT_EQ(Number(body[1]), "000002");
  EXPECT_EQ(Number(body[2]), "000001");
  EXPECT_EQ(CountRecords(1), 2);
}

// The identity with an empty fiscal code yields no report line.
TEST_F(TransferDriverTest, RecordsWithoutFiscalCodeAreSkipped) {
  WriteExport("IMP-ANA", {Identity(""), Identity(kCf)});
  Run();
  EXPECT_EQ(Body().size(), 1u);
}

// Province "RM" in export field 1016 is looked up in the province table. Its region number fills
// fields 1802 and 2056 of table 1, and its name fills field 1950.
TEST_F(TransferDriverTest, HeaderFillsTheRegionOfTheProvince) {
  WriteExport("IMP-ANA", {Identity(kCf).Put(1016, "RM")});
  Run();
  ASSERT_TRUE(ReadRecord(1, "000001"));
  EXPECT_EQ(Rs(1).CampoString(1802, 2, true), "12");
  EXPECT_EQ(Rs(1).CampoString(1950, 5, false), "LAZIO");
  EXPECT_EQ(Rs(1).CampoString(2056, 2, true), "12");
  ASSERT_FALSE(lookups.empty());
  EXPECT_EQ(lookups[0], "T181Province.PK_CodiceProvincia=RM->T181_CodRegNum");
}

}  // namespace
}  // namespace ctb::testdrv
