// The driver's routes, the clearing of list sections, the forced data across two runs and the
// copy of the taxpayer's XML file.
#include <gtest/gtest.h>

#include "platform/Qpro.h"
#include "tests/driver/DriverFixture.h"

namespace ctb::testdrv {
namespace {

// The taxpayer code written in each test's first identity and in most records. A single identity
// becomes declaration 000001.
const std::string kCf = "01234567890";

std::string Outcome(const std::string& line) { return line.size() >= 130 ? line.substr(69) : line; }
// The single character at offset 68, where a record's line carries "X". Lines shorter than 69
// characters come back whole, so the check fails rather than substr throwing.
std::string XColumn(const std::string& line) { return line.size() >= 69 ? line.substr(68, 1) : line; }

// Driver fixture with helpers for the rows of table 137 and a report reset that keeps the current
// driver.
class DriverCasesTest : public DriverFixture {
 protected:
  // A row of table 137 (list of IMP-ALTR) of declaration 000001 with progressive `prog` and
  // field 21 set to `kind`.
  void InsertRow137(const std::string& prog, int16_t kind) {
    std::string image(static_cast<size_t>(Length(137)), '\0');
    // Offset 12 takes a 16-character key: "000001072137" plus a four-digit progressive such as
    // "0001".
    image.replace(12, 16, "000001072137" + prog);
    area.AreaSetValue(137, image);
    // Offset 378 holds kind; the ALTR repeat case expects transfer rows to read 1 there.
    Rs(137).CampoInteger(378, kind);
    area.g_iTab = 137;
    std::string pos, key;
    // An ASSERT here ends only this helper, including when it runs from the Progress hook.
    ASSERT_EQ(newind->InsertRec(pos, 1, key), 0);
  }
  std::vector<std::string> Rows137() {
    std::vector<std::string> rows;
    area.g_iTab = 137;
    std::string pos = Lib_AREA::EmptyPos(), key;
    for (int16_t st = newind->GetFirst(pos, 1, key); st == 0; st = newind->GetNext(pos, 1, key, key))
      rows.push_back(key.substr(12, 4) + ":" + std::to_string(Rs(137).CampoInteger(378)));
    return rows;
  }
  // Unlike ListSectionsTest::Again, this keeps the driver; tests that need a fresh run build a new
  // TransferDriver themselves.
  void Again() {
    ASSERT_TRUE(report.Create(kReport));
    for (const auto& entry : fs::directory_iterator(root_ / "export")) fs::remove(entry.path());
  }
};

TEST_F(DriverCasesTest, ListRowsOfAnEarlierTransferAreClearedOncePerDeclaration) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  // The first run only creates declaration 000001.
  Run();
  InsertRow137("0001", 1);
  // 0001 carries 1, the value the transfer writes for this table, and 0002 carries 0.
  InsertRow137("0002", 0);
  // A row the first IMP-ALTR record of the run could have written: the second record must
  // not clear it again.
  modules->Progress = [this](const std::string& file, int64_t record, int64_t) {
    if (file == "IMP-ALTR" && record == 2) InsertRow137("0009", 1);
  };
  // The driver is rebuilt after the hook is assigned, starting a run in which no list has been
  // cleared.
  driver = std::make_unique<TransferDriver>(*modules);
  Again();
  WriteExport("IMP-ALTR", {Record(828, kCf).Put(74, "BENE UNO"), Record(828, kCf).Put(74, "BENE DUE")});
  Run();
  // 0001 cleared before the first record, 0002 kept (not a transferred row), 0009 not cleared
  // again; each record added its own row after the highest.
  EXPECT_EQ(Rows137(), (std::vector<std::string>{"0002:0", "0003:1", "0009:1", "0010:1"}));
  // Worked through: the first record takes 0003 after 0002, and the second takes 0010 after 0009.
  // The report holds the two record lines and no identity line.
  const std::vector<std::string> body = Body();
  ASSERT_EQ(body.size(), 2u);
}

TEST_F(DriverCasesTest, ABlankDeclarationLeftByAnInterruptedCreationIsRepaired) {
  // What a creation stopped after its first write left: a declaration with only its number,
  // whose blank identity takes the identity key every new declaration is first inserted with.
  area.AreaClear(1);
  // Builds declaration 000001 by hand: cleared area, reset position, parent key "000001" and a new
  // record, inserted through key 1 with nothing else set.
  area.AreaResetPos(1);
  area.AreaSetKeyPadre(1, "000001");
  area.AreaNewRecord(1);
  area.g_iTab = 1;
  std::string pos, key;
  ASSERT_EQ(newind->InsertRec(pos, 1, key), 0);

  WriteExport("IMP-ANA", {Identity(kCf), Identity("09876543210")});
  // The run reports kFilesUsable even with the blank declaration present.
  EXPECT_EQ(Run(), kFilesUsable);
  const std::vector<std::string> body = Body();
  ASSERT_EQ(body.size(), 2u);
  // Both identity lines are marked "X".
  for (const std::string& line : body) EXPECT_EQ(XColumn(line), "X") << line;
  // Two identities give two declarations: the blank record was taken over rather than a third one
  // being created.
  EXPECT_EQ(CountRecords(1), 2);
  ASSERT_TRUE(ReadRecord(1, "000001"));
  area.g_iTab = 1;
  // Key 22 of declaration 000001 now starts with the first identity's 11-character code.
  EXPECT_EQ(engine.Keys.KeyFromRecord(22).substr(0, 11), kCf);
}

TEST_F(DriverCasesTest, ForcedSectionKeepsTheUsersChangesAcrossRuns) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  // Offsets 74 and 98 of the line land at 48 and 96 of table 7, as the checks after each run show.
  WriteExport("IMP-QUAC", {Record(802, kCf).Amount(74, "100").Amount(98, "50")});
  Run();
  // The first run writes the company's COLORDATA register for declaration 000001.
  ASSERT_TRUE(fs::exists(install_.companyDir / "COLORDATA000001.XML"));

  // In the tax program the user types 150 over the first figure and ticks "Forza dati".
  ASSERT_TRUE(ReadRecord(7, "000001"));
  Rs(7).CampoDouble(48, 3, false, 150);
  Rs(7).CampoString(46, 1, false, "X");
  area.g_iTab = 7;
  ASSERT_EQ(utitab->TabUpdate(), 0);

  Again();
  WriteExport("IMP-QUAC", {Record(802, kCf).Amount(74, "200").Amount(98, "300")});
  Run();
  ASSERT_TRUE(ReadRecord(7, "000001"));
  // With the mark set, 48 keeps the user's 150 although the line brings 200, while 96 takes the
  // new 300 and the mark stays.
  EXPECT_DOUBLE_EQ(Rs(7).CampoDouble(48, 3, false), 150);
  EXPECT_DOUBLE_EQ(Rs(7).CampoDouble(96, 3, false), 300);
  EXPECT_EQ(Rs(7).CampoString(46, 1, false), "X");

  // Without the mark the next transfer takes every figure.
  Rs(7).CampoString(46, 1, false, "");
  area.g_iTab = 7;
  ASSERT_EQ(utitab->TabUpdate(), 0);
  Again();
  WriteExport("IMP-QUAC", {Record(802, kCf).Amount(74, "400").Amount(98, "500")});
  Run();
  ASSERT_TRUE(ReadRecord(7, "000001"));
  // Without the mark, both new figures, 400 and 500, are taken.
  EXPECT_DOUBLE_EQ(Rs(7).CampoDouble(48, 3, false), 400);
  EXPECT_DOUBLE_EQ(Rs(7).CampoDouble(96, 3, false), 500);
}

TEST_F(DriverCasesTest, DifferentTaxationChoiceGivesOutcome90) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  WriteExport("IMP-QUAC", {Record(802, kCf)});
  Run();
  ASSERT_TRUE(ReadRecord(7, "000001"));
  // Stores 2 at 436; the next line brings 1 at 364 and 70 at 366.
  Rs(7).CampoInteger(436, 2);
  area.g_iTab = 7;
  ASSERT_EQ(utitab->TabUpdate(), 0);
  Again();
  WriteExport("IMP-QUAC", {Record(802, kCf).Put(364, "1").Amount(366, "70")});
  Run();
  const std::vector<std::string> body = Body();
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(XColumn(body[0]), "X");
  // The mismatch is reported on the record's line, which still carries "X".
  EXPECT_EQ(Outcome(body[0]), "|Campo/i tassazione <> da quello/i gia' presente/i          |");
  ASSERT_TRUE(ReadRecord(7, "000001"));
  // The amount 70 lands at 440, while 436 keeps the stored 2.
  EXPECT_DOUBLE_EQ(Rs(7).CampoDouble(440, 3, false), 70);
  EXPECT_EQ(Rs(7).CampoInteger(436), 2);
}

// One route case: kind, accounting and flagS go into the identity, file and table give the single
// record, and outcome is the expected start of its report line.
struct RouteCase {
  const char* name;
  char kind, accounting;
  std::string flagS;
  const char* file;
  int16_t table;
  std::string outcome;  // "" = no line
};

class DriverRouteTest : public DriverCasesTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(DriverRouteTest, RouteDecidesTheLine) {
  const RouteCase& c = GetParam();
  WriteExport("IMP-ANA", {Identity(kCf, c.kind, c.accounting, c.flagS)});
  WriteExport(c.file, {Record(c.table, kCf, "01012023", "31122023", c.flagS)});
  Run();
  const std::vector<std::string> body = Body();
  // The identity always gives a line; the record adds one at index 1 unless outcome is empty.
  ASSERT_EQ(body.size(), c.outcome.empty() ? 1u : 2u);
  if (!c.outcome.empty()) {
    EXPECT_EQ(Outcome(body[1]).substr(0, c.outcome.size()), c.outcome) << body[1];
  }
}

// Kind 1 is refused by IMP-QUAM and IMP-ACE but taken by IMP-QUAC. SP-ORD and SP-SEMPL each refuse
// the other accounting value. Sp-only files give no line for kind 0, and ALTRI-DT skips kind 0 but
// takes kind 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverRouteTest,
    ::testing::Values(
        RouteCase{"scOnlyRefusesKind1", '1', '0', " ", "IMP-QUAM", 811, "|Tipo contribuente <> da Redditi SC"},
        RouteCase{"notSpTakesKind1", '1', '0', " ", "IMP-QUAC", 802, "|   "},
        RouteCase{"spOrdRefusesSimplified", '2', '1', "X", "SP-ORD", 825, "|Contabilita' semplificata"},
        RouteCase{"spSemplRefusesOrdinary", '2', '0', "X", "SP-SEMPL", 827, "|Contabilita' ordinaria"},
        RouteCase{"spOrdTakesOrdinary", '2', '0', "X", "SP-ORD", 825, "|   "},
        RouteCase{"spOrdSkipsSc", '0', '0', " ", "SP-ORD", 825, ""},
        RouteCase{"scOrSpTakesSp", '2', '0', "X", "IMP-ALTS", 804, "|   "},
        RouteCase{"spOnlySkipsSc", '0', '0', " ", "IRAP-SP", 833, ""},
        RouteCase{"scOrSpRefusesKind1", '1', '0', " ", "IMP-ACE", 816, "|Tipo contribuente <> da Redditi SC"},
        RouteCase{"altriDtSkipsKind0", '0', '0', " ", "ALTRI-DT", 839, ""},
        RouteCase{"altriDtKind3", '3', '0', " ", "ALTRI-DT", 839, "|   "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverCasesTest, TaxpayerXmlIsCopiedIntoTheCompanyFolder) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  // The file is named by the 11-character code padded to 17 characters with underscores:
  // "01234567890" plus six '_'.
  std::ofstream(root_ / "export" / "01234567890______.XML") << "<X/>";
  Run();
  EXPECT_TRUE(fs::exists(install_.companyDir / "01234567890______.XML"));
}

TEST_F(DriverCasesTest, FiscalCodeNeverLeadsTheXmlCopyOutOfTheCompanyFolder) {
  const std::string code = "../EVIL";
  // Same naming as above: "../EVIL" plus ten spaces, seven plus ten characters, with the spaces
  // turned to '_'.
  const std::string name = ReplaceChar((code + std::string(10, ' ')), ' ', '_') + ".XML";
  WriteExport("IMP-ANA", {Identity(code)});
  std::ofstream(root_ / "export" / name) << "<X/>";  // lands at root_/EVIL....XML
  // substr(3) drops "../", naming the file as it lies at the root.
  ASSERT_TRUE(fs::exists(root_ / name.substr(3)));
  Run();
  EXPECT_EQ(Body().size(), 1u);
  // The copy must land neither in the archive folder nor under any company-folder name containing
  // EVIL.
  EXPECT_FALSE(fs::exists(install_.archiviDir / name.substr(3)));
  for (const auto& entry : fs::directory_iterator(install_.companyDir))
    EXPECT_EQ(entry.path().filename().string().find("EVIL"), std::string::npos);
}

}  // namespace
}  // namespace ctb::testdrv

namespace ctb::testdrv {
namespace {

TEST_F(DriverCasesTest, IrapBlockWritesTable40AndReportsNegativeAmounts) {
  WriteExport("IMP-ANA", {Identity(kCf, '2', '0', "X")});
  WriteExport("IRAP-SP", {Record(833, kCf, "01012023", "31122023", "X").Amount(76, "-5").Amount(100, "7")});
  // FieldDescription names field 9 of record 833, the name the negative-amount message quotes.
  modules->FieldDescription = [](int16_t table, int16_t field) {
    return table == 833 && field == 9 ? std::string("Valore della produzione") : std::string();
  };
  // Rebuilt so the new driver is built with the FieldDescription just set.
  driver = std::make_unique<TransferDriver>(*modules);
  Run();
  const std::vector<std::string> body = Body();
  // Identity line, a warning line and the record's line: 3.
  ASSERT_EQ(body.size(), 3u);
  // Offsets 51-68 hold the file label and the X column. The warning line has a blank there, the
  // record line "X".
  EXPECT_EQ(body[1].substr(51, 18), "IRAP SP         | ");
  std::string text = "|Campo 'Valore della produzione' negativo.";
  // The message is padded to 60 characters before the closing "|".
  text.resize(60, ' ');
  EXPECT_EQ(Outcome(body[1]), text + "|");
  EXPECT_EQ(body[2].substr(51, 18), "IRAP SP         |X");
  ASSERT_TRUE(ReadRecord(40, "000001"));
  // The -5 from offset 76 is stored as is at 3826 of table 40, and 48 gets 2.
  EXPECT_DOUBLE_EQ(Rs(40).CampoDouble(3826, 0, false), -5);
  EXPECT_EQ(Rs(40).CampoInteger(48), 2);
  ASSERT_TRUE(ReadRecord(88, "000001"));
  EXPECT_EQ(Rs(88).CampoString(184, 1, false), "X");
  EXPECT_EQ(Rs(88).CampoString(480, 1, false), "X");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file((install_.companyDir / "COLORDATA000001.XML").c_str()));
  // The COLORDATA register carries the same 2 as IP009 under TAB040.
  EXPECT_STREQ(doc.child("ROOT").child("TAB040").child("IP009").text().get(), "2");
}

TEST_F(DriverCasesTest, ScIrapIsNotForSpDeclarations) {
  WriteExport("IMP-ANA", {Identity(kCf, '2', '0', "X")});
  WriteExport("IRAP-SC", {Record(832, kCf, "01012023", "31122023", "X").Amount(76, "5")});
  Run();
  // The SC IRAP file gives no line for an Sp declaration and writes no table 40.
  EXPECT_EQ(Body().size(), 1u);
  EXPECT_FALSE(ReadRecord(40, "000001"));
}

}  // namespace
}  // namespace ctb::testdrv

namespace ctb::testdrv {
namespace {

TEST_F(DriverCasesTest, EachDeclarationReceivesItsOwnSections) {
  const std::string other = "RSSMRA80A01H501U";
  WriteExport("IMP-ANA", {Identity(kCf), Identity(other)});
  // The two files list records in different identity orders; each record still reaches its own
  // declaration, 000001 for kCf and 000002 for the other code.
  WriteExport("IMP-QUAC", {Record(802, other).Amount(74, "222"), Record(802, kCf).Amount(74, "111")});
  WriteExport("IMP-QUAD", {Record(803, kCf).Amount(74, "11"), Record(803, other).Amount(74, "22")});
  Run();
  // Two identity lines plus four record lines.
  EXPECT_EQ(Body().size(), 6u);
  ASSERT_TRUE(ReadRecord(7, "000001"));
  EXPECT_DOUBLE_EQ(Rs(7).CampoDouble(48, 3, false), 111);
  ASSERT_TRUE(ReadRecord(7, "000002"));
  EXPECT_DOUBLE_EQ(Rs(7).CampoDouble(48, 3, false), 222);
  ASSERT_TRUE(ReadRecord(8, "000001"));
  EXPECT_DOUBLE_EQ(Rs(8).CampoDouble(44, 3, false), 11);
  ASSERT_TRUE(ReadRecord(8, "000002"));
  EXPECT_DOUBLE_EQ(Rs(8).CampoDouble(44, 3, false), 22);
  EXPECT_EQ(CountRecords(7), 2);
  // One record of table 88 per declaration.
  EXPECT_EQ(CountRecords(88), 2);
}

}  // namespace
}  // namespace ctb::testdrv

namespace ctb::testdrv {
namespace {

TEST_F(DriverCasesTest, RedditiScLineFeedsItsFourTables) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  ExportRecord tc = Record(837, kCf);
  // Offset 4900 gets 11 spaces then "1234", stored as 1234 at 46 of table 3. "1" at 5772 and "
  // 100" at 5774 become " 1" and 100 in table 73.
  tc.Put(4900, std::string(11, ' ') + "1234").Put(5772, "1").Put(5774, "   100");
  WriteExport("QUAT-SC", {tc});
  WriteExport("IMP-ALTO", {Record(829, kCf).Amount(74, "55")});
  Run();
  const std::vector<std::string> body = Body();
  // One identity line plus one each for QUAT-SC and IMP-ALTO.
  ASSERT_EQ(body.size(), 3u);
  EXPECT_EQ(XColumn(body[1]), "X");
  ASSERT_TRUE(ReadRecord(3, "000001"));
  EXPECT_DOUBLE_EQ(Rs(3).CampoDouble(46, 3, false), 1234);
  ASSERT_TRUE(ReadRecord(73, "000001"));
  EXPECT_EQ(Rs(73).CampoString(52, 2, true), " 1");
  EXPECT_DOUBLE_EQ(Rs(73).CampoDouble(56, 3, false), 100);
  EXPECT_TRUE(ReadRecord(72, "000001"));  // the parent of table 73
  ASSERT_TRUE(ReadRecord(302, "000001"));
  // The IMP-ALTO amount 55 lands at 50 of table 302.
  EXPECT_DOUBLE_EQ(Rs(302).CampoDouble(50, 3, false), 55);
  ASSERT_TRUE(ReadRecord(88, "000001"));
  EXPECT_EQ(Rs(88).CampoString(182, 1, false), "X");
}

}  // namespace
}  // namespace ctb::testdrv

namespace ctb::testdrv {
namespace {

TEST_F(DriverCasesTest, ListSectionsAddOneRowPerLine) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  WriteExport("IMP-IS", {Record(841, kCf).Put(74, "SEZIONE X").Amount(106, "10"),
                         Record(841, kCf).Put(74, "SEZIONE Y").Amount(106, "20")});
  WriteExport("IMP-EROG", {Record(842, kCf).Put(74, "12345678901").Amount(96, "30")});
  Run();
  // One identity line plus two IS lines and one EROG line.
  EXPECT_EQ(Body().size(), 4u);
  // One row per list line: two in 290 and one in 103.
  EXPECT_EQ(CountRecords(290), 2);
  EXPECT_EQ(CountRecords(103), 1);
  EXPECT_TRUE(ReadRecord(40, "000001"));  // parent of the IS rows
  EXPECT_TRUE(ReadRecord(31, "000001"));  // parent of the donation rows
  ASSERT_TRUE(ReadRecord(88, "000001"));
  EXPECT_EQ(Rs(88).CampoString(184, 1, false), "X");
  EXPECT_EQ(Rs(88).CampoString(188, 1, false), "X");
}

}  // namespace
}  // namespace ctb::testdrv
