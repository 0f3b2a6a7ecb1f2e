// The list sections on a real installation: a repeated transfer replaces the rows it wrote and
// keeps the rows typed in by hand; the VF rows, the ACE records and the lease-back items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "platform/Qpro.h"
#include "tests/driver/DriverFixture.h"

namespace ctb::testdrv {
namespace {

// The taxpayer code that every identity and record in this file is written for. kDecl is the
// declaration number that each test's single identity ends up under, and the key prefix used by
// the hand rows and ReadRecord lookups.
const std::string kCf = "01234567890";
const std::string kDecl = "000001";

// Lines of at least 130 characters yield their outcome column from offset 69 on. Shorter lines
// come back whole, so a comparison on them fails instead of substr throwing.
std::string Outcome(const std::string& line) { return line.size() >= 130 ? line.substr(69) : line; }

class ListSectionsTest : public DriverFixture {
 protected:
  // A row typed in by hand: key 1 of `table` under declaration 000001 (parent and own code,
  // and progressive `prog` when the table numbers its rows), the integer `mark` at markPos.
  void InsertHandRow(int16_t table, const std::string& parentCode, const std::string& prog, int markPos,
                     int16_t mark) {
    // Starts from a zero-filled image of the table's full record length, so only the key and the
    // mark are set.
    std::string image(static_cast<size_t>(Length(table)), '\0');
    char code[8];
    // Own table code as three digits: 290 gives "290", 58 gives "058".
    std::snprintf(code, sizeof code, "%03d", static_cast<int>(table));
    // Key 1 is declaration, parent code, own code and progressive. For the IS case, "000001" +
    // "040" + "290" + "0050" gives "0000010402900050"; tables without a progressive pass "".
    const std::string key = kDecl + parentCode + code + prog;
    // The key occupies the image from offset 12 on.
    image.replace(12, key.size(), key);
    area.AreaSetValue(table, image);
    // The mark is set on the loaded record, after the image is in place.
    Rs(table).CampoInteger(markPos, mark);
    // InsertRec acts on the table selected by g_iTab, so g_iTab is set just before the insert.
    area.g_iTab = table;
    std::string pos, out;
    // An ASSERT in a void helper returns only from the helper; the calling test records the fatal
    // failure and keeps running.
    ASSERT_EQ(newind->InsertRec(pos, 1, out), 0);
  }
  // The integers at markPos of every stored row of `table`, in key order.
  std::vector<int> Marks(int16_t table, int markPos) {
    std::vector<int> marks;
    area.g_iTab = table;
    // EmptyPos starts the walk before the first key. GetFirst and GetNext return 0 while a row is
    // found, so the loop stops at the first nonzero status.
    std::string pos = Lib_AREA::EmptyPos(), key;
    for (int16_t st = newind->GetFirst(pos, 1, key); st == 0; st = newind->GetNext(pos, 1, key, key))
      marks.push_back(Rs(table).CampoInteger(markPos));
    return marks;
  }
  void Again() {
    // Recreates the report, so Body() after the next run holds only that run's lines.
    ASSERT_TRUE(report.Create(kReport));
    // Empties the export folder, so the next run reads only files written after this call. A
    // second run therefore gets no identity line unless the test writes IMP-ANA again.
    for (const auto& entry : fs::directory_iterator(root_ / "export")) fs::remove(entry.path());
    driver = std::make_unique<TransferDriver>(*modules);  // a new run: nothing cleared yet
  }
  // Two lines of a list file, each with its own text and an amount.
  std::vector<ExportRecord> Lines(int16_t source, const std::string& flagS) {
    // Amount offset per source: 841 gives 106, 842 gives 96, 831 gives 90. Any other source, such
    // as 828 for IMP-ALTR, gets 0 and its lines carry no amount.
    const int amountPos = source == 841 ? 106 : source == 842 ? 96 : source == 831 ? 90 : 0;
    std::vector<ExportRecord> lines;
    for (const char* text : {"11111111", "22222222"}) {
      // Each line is dated over 2023 and carries the case's flagS, the same flag the identity is
      // written with.
      ExportRecord r = Record(source, kCf, "01012023", "31122023", flagS).Put(74, text);
      if (amountPos != 0) r.Amount(amountPos, "10");
      lines.push_back(r);
    }
    return lines;
  }
};

// One list table for the repeated-transfer test. It names the export file and source record
// feeding the table, the parent code and progressive that form the hand row's key, and the offset
// where transfer rows and the hand row carry their marks.
struct RepeatCase {
  const char* name;
  const char* file;
  int16_t source;
  int16_t table;
  const char* parentCode;
  const char* handProg;  // progressive of the hand row ("" for tables without one)
  int markPos;
  int transferMark;  // what the transfer stamps on its rows
  int16_t handMark;  // what the hand row carries
  // kind goes to the identity; flagS goes to the identity and to every line. The Sp cases pair "X"
  // with kind '2'.
  char kind;
  std::string flagS;
};

class RepeatedTransferTest : public ListSectionsTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatedTransferTest, SecondRunReplacesTheTransferredRowsAndKeepsHandRows) {
  const RepeatCase& c = GetParam();
  // The identity is written first so the list lines find their declaration.
  WriteExport("IMP-ANA", {Identity(kCf, c.kind, '0', c.flagS)});
  WriteExport(c.file, Lines(c.source, c.flagS));
  Run();
  ASSERT_EQ(Body().size(), 3u);
  EXPECT_EQ(Outcome(Body()[1]).substr(0, 4), "|   ");
  // Both rows of the first run carry the transfer's mark; for IS that is two rows with 2 at offset
  // 120.
  EXPECT_EQ(Marks(c.table, c.markPos), std::vector<int>(2, c.transferMark));

  // The hand row is stored under the same declaration and parent, between the two runs.
  InsertHandRow(c.table, c.parentCode, c.handProg, c.markPos, c.handMark);
  Again();
  WriteExport(c.file, Lines(c.source, c.flagS));
  Run();
  // No identity file is exported this time, so only the two list lines are reported.
  ASSERT_EQ(Body().size(), 2u);
  std::vector<int> marks = Marks(c.table, c.markPos);
  // Sorted because the hand row's progressive can sit anywhere among the transferred rows in key
  // order.
  std::sort(marks.begin(), marks.end());
  // Three rows must remain: the hand row plus two transferred ones, so the first run's two were
  // replaced rather than added to. The IS case expects {0, 2, 2}.
  std::vector<int> expected = {c.handMark, c.transferMark, c.transferMark};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(marks, expected);
}

// Cases cover IS in both modes, donations (EROG), ALTR and the VF rows of tables 58 and 213. EROG
// and the VF tables number no rows, so their hand keys end after the own code. The lambda turns
// each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Lists, RepeatedTransferTest,
    ::testing::Values(
        RepeatCase{"IS", "IMP-IS", 841, 290, "040", "0050", 120, 2, 0, '0', " "},
        // A row carrying 1 is not one a transfer writes (it writes 2): it stays.
        RepeatCase{"ISMarkedOne", "IMP-IS", 841, 290, "040", "0050", 120, 2, 1, '0', " "},
        RepeatCase{"IsInSpMode", "IMP-IS", 841, 290, "040", "0050", 120, 2, 0, '2', "X"},
        RepeatCase{"EROG", "IMP-EROG", 842, 103, "031", "", 86, 1, 0, '0', " "},
        RepeatCase{"ALTR", "IMP-ALTR", 828, 137, "072", "0050", 378, 1, 0, '0', " "},
        RepeatCase{"VfSc", "IMP-QUVF", 831, 58, "055", "", 152, 2, 0, '0', " "},
        RepeatCase{"VfSp", "IMP-QUVF", 831, 213, "210", "", 152, 2, 0, '2', "X"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListSectionsTest, VfLinesAddRowsUnderTheMainRecord) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  // The first line carries two text and amount pairs (74/90 and 114/130), the second only one
  // pair. Table 58 ends with two rows holding 7 and 150 at offset 72.
  WriteExport("IMP-QUVF",
              {Record(831, kCf).Put(74, "12345678").Amount(90, "150").Put(114, "87654321").Amount(130, "-20"),
               Record(831, kCf).Put(74, "00000002").Amount(90, "7")});
  Run();
  // One line for the identity and one per VF line.
  ASSERT_EQ(Body().size(), 3u);
  EXPECT_TRUE(ReadRecord(55, kDecl));  // the parent, inserted empty for the rows
  std::vector<double> amounts;
  area.g_iTab = 58;
  std::string pos = Lib_AREA::EmptyPos(), key;
  // Walks table 58 in key order, as Marks does, collecting each row's amount.
  for (int16_t st = newind->GetFirst(pos, 1, key); st == 0; st = newind->GetNext(pos, 1, key, key))
    amounts.push_back(Rs(58).CampoDouble(72, 0, false));
  // Sorted so the check does not depend on the key order of the two rows.
  std::sort(amounts.begin(), amounts.end());
  EXPECT_EQ(amounts, (std::vector<double>{7, 150}));
  ASSERT_TRUE(ReadRecord(88, kDecl));
  EXPECT_EQ(Rs(88).CampoString(176, 1, false), "X");
}

TEST_F(ListSectionsTest, SpVfRowStampsItsExistingParent) {
  WriteExport("IMP-ANA", {Identity(kCf, '2', '0', "X")});
  WriteExport("IMP-ACE", {Record(816, kCf, "01012023", "31122023", "X").Amount(74, "5")});
  Run();
  ASSERT_TRUE(ReadRecord(210, kDecl));
  // Clears offset 1606 of the parent and stores it, so the 2 found after the second run must come
  // from the VF line.
  Rs(210).CampoInteger(1606, 0);
  area.g_iTab = 210;
  // TabUpdate rewrites the current record of the table selected by g_iTab; the test requires
  // status 0.
  ASSERT_EQ(utitab->TabUpdate(), 0);

  Again();
  WriteExport("IMP-QUVF", {Record(831, kCf, "01012023", "31122023", "X").Amount(90, "9")});
  Run();
  // Only the VF line is reported, since no identity is exported again.
  ASSERT_EQ(Body().size(), 1u);
  EXPECT_EQ(CountRecords(213), 1);
  ASSERT_TRUE(ReadRecord(210, kDecl));
  EXPECT_EQ(Rs(210).CampoInteger(1606), 2);
  // The 5 that the first run's ACE line wrote at 1230 is still there: the stamp leaves the
  // parent's figures as they were.
  EXPECT_DOUBLE_EQ(Rs(210).CampoDouble(1230, 0, false), 5);
  ASSERT_TRUE(ReadRecord(88, kDecl));
  EXPECT_EQ(Rs(88).CampoString(186, 1, false), "X");
}

TEST_F(ListSectionsTest, AceDetailAloneInsertsAnEmptyMainRecordFirst) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  // Amounts at 100 and 196 only, nothing at 74. Record 55 is inserted with 0 at 6566, while detail
  // 57 takes 40 at 64 and 8 at 128.
  WriteExport("IMP-ACE", {Record(816, kCf).Amount(100, "40").Amount(196, "8")});
  Run();
  ASSERT_EQ(Body().size(), 2u);
  EXPECT_EQ(Outcome(Body()[1]).substr(0, 4), "|   ");
  ASSERT_TRUE(ReadRecord(55, kDecl));
  EXPECT_DOUBLE_EQ(Rs(55).CampoDouble(6566, 0, false), 0);
  ASSERT_TRUE(ReadRecord(57, kDecl));
  EXPECT_DOUBLE_EQ(Rs(57).CampoDouble(64, 0, false), 40);
  EXPECT_DOUBLE_EQ(Rs(57).CampoDouble(128, 0, false), 8);
  ASSERT_TRUE(ReadRecord(88, kDecl));
  EXPECT_EQ(Rs(88).CampoString(176, 1, false), "X");
}

TEST_F(ListSectionsTest, AceMainAndDetailAreWrittenOnceAndUpdatedByTheNextRun) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  // Amounts at 74, 220 and 124, with "1" at 98. The first run gives record 55 1000 at 6566 and 30
  // at 9686, with one record each in 55 and 57.
  WriteExport("IMP-ACE", {Record(816, kCf).Amount(74, "1000").Put(98, "1").Amount(220, "30").Amount(124, "60")});
  Run();
  EXPECT_EQ(CountRecords(55), 1);
  EXPECT_EQ(CountRecords(57), 1);
  ASSERT_TRUE(ReadRecord(55, kDecl));
  EXPECT_DOUBLE_EQ(Rs(55).CampoDouble(6566, 0, false), 1000);
  EXPECT_DOUBLE_EQ(Rs(55).CampoDouble(9686, 0, false), 30);

  Again();
  // The second run changes 74 to 2000 and 124 to 65. Both records are updated in place, still one
  // each, and 65 is read back at offset 80 of table 57.
  WriteExport("IMP-ACE", {Record(816, kCf).Amount(74, "2000").Put(98, "1").Amount(220, "30").Amount(124, "65")});
  Run();
  EXPECT_EQ(CountRecords(55), 1);
  EXPECT_EQ(CountRecords(57), 1);
  ASSERT_TRUE(ReadRecord(55, kDecl));
  EXPECT_DOUBLE_EQ(Rs(55).CampoDouble(6566, 0, false), 2000);
  ASSERT_TRUE(ReadRecord(57, kDecl));
  EXPECT_DOUBLE_EQ(Rs(57).CampoDouble(80, 0, false), 65);
}

TEST_F(ListSectionsTest, SpAceDetailAloneRewritesTheMainRecordWithItsStamp) {
  WriteExport("IMP-ANA", {Identity(kCf, '2', '0', "X")});
  WriteExport("IMP-ACE", {Record(816, kCf, "01012023", "31122023", "X").Amount(74, "5")});
  Run();
  ASSERT_TRUE(ReadRecord(210, kDecl));
  // The first run stamps 2 at 1606. It is reset to 0 and stored, so the check after the second run
  // shows the stamp written again.
  EXPECT_EQ(Rs(210).CampoInteger(1606), 2);
  Rs(210).CampoInteger(1606, 0);
  area.g_iTab = 210;
  ASSERT_EQ(utitab->TabUpdate(), 0);

  Again();
  // The second line adds 12 at offset 100, which lands at 64 of table 214.
  WriteExport("IMP-ACE", {Record(816, kCf, "01012023", "31122023", "X").Amount(74, "5").Amount(100, "12")});
  Run();
  // A single line, because no identity is exported again.
  ASSERT_EQ(Body().size(), 1u);
  ASSERT_TRUE(ReadRecord(210, kDecl));
  EXPECT_EQ(Rs(210).CampoInteger(1606), 2);
  ASSERT_TRUE(ReadRecord(214, kDecl));
  EXPECT_DOUBLE_EQ(Rs(214).CampoDouble(64, 0, false), 12);
  ASSERT_TRUE(ReadRecord(88, kDecl));
  EXPECT_EQ(Rs(88).CampoString(186, 1, false), "X");
}

// ---- Lease-back items (IMP-ALTC) -----------------------------------------------------------

class LeaseBackTest : public ListSectionsTest {
 protected:
  // One IMP-ALTC line for kCf: code at 74, text at 82, a fixed text at 94, amount at 214, fixed
  // values at 238 and 246, taxation code at 250, and extAmount at both 252 and 276.
  ExportRecord Item(const std::string& code, const std::string& text, const std::string& amount,
                    const std::string& taxCode = "4", const std::string& extAmount = "0") {
    return Record(822, kCf)
        .Put(74, code)
        .Put(82, text)
        .Put(94, "CAPANNONE")
        .Amount(214, amount)
        .Put(238, "2019")
        .Put(246, "10")
        .Put(250, taxCode)
        .Amount(252, extAmount)
        .Amount(276, extAmount);
  }
  // A table 30 row as read back: code at 48, six-character text at 52, amounts at 68 and 248,
  // taxation at 332 and stamp at 336.
  struct Row {
    int code;
    std::string text;
    double amount, amount248;
    int taxation, stamp;
  };
  std::vector<Row> Rows() {
    std::vector<Row> rows;
    area.g_iTab = 30;
    std::string pos = Lib_AREA::EmptyPos(), key;
    // Same key-1 walk as Marks, over table 30.
    for (int16_t st = newind->GetFirst(pos, 1, key); st == 0; st = newind->GetNext(pos, 1, key, key)) {
      ClsRs& r = Rs(30);
      rows.push_back(Row{r.CampoInteger(48), r.CampoString(52, 6, false), r.CampoDouble(68, 3, false),
                         r.CampoDouble(248, 3, false), r.CampoInteger(332), r.CampoInteger(336)});
    }
    return rows;
  }
};

TEST_F(LeaseBackTest, NewItemCreatesTheParentAndAFullRow) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  // Taxed 1 with extended figure 70. The new row stores 500 and 70, but taxation 4, and stamp 1 at
  // 336.
  WriteExport("IMP-ALTC", {Item("12", "123456", "500", "1", "70")});
  Run();
  ASSERT_EQ(Body().size(), 2u);
  EXPECT_EQ(Outcome(Body()[1]).substr(0, 4), "|   ");
  // The parent record 29 is inserted for the new row.
  ASSERT_TRUE(ReadRecord(29, kDecl));
  EXPECT_EQ(Rs(29).CampoInteger(46), 0);  // Redditi SC
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].code, 12);
  EXPECT_EQ(rows[0].text, "123456");
  EXPECT_DOUBLE_EQ(rows[0].amount, 500);
  EXPECT_DOUBLE_EQ(rows[0].amount248, 70);
  EXPECT_EQ(rows[0].taxation, 4);  // a new item is always taxed by code 4
  EXPECT_EQ(rows[0].stamp, 1);
  ASSERT_TRUE(ReadRecord(88, kDecl));
  EXPECT_EQ(Rs(88).CampoString(144, 1, false), "X");
}

TEST_F(LeaseBackTest, KnownItemUpdatesOnlyItsAmountWithoutTheExtendedFigures) {
  // With Opzione5 "0", the second line (taxed 1, with 90 and 800) changes only the amount: 248
  // keeps 70 and taxation stays 4.
  run.Opzione5 = "0";
  WriteExport("IMP-ANA", {Identity(kCf)});
  WriteExport("IMP-ALTC", {Item("12", "123456", "500", "4", "70")});
  Run();
  Again();
  WriteExport("IMP-ALTC", {Item("12", "123456", "800", "1", "90")});
  Run();
  // Only the item line is reported, since the identity is not exported again.
  ASSERT_EQ(Body().size(), 1u);
  EXPECT_EQ(Outcome(Body()[0]).substr(0, 4), "|   ");  // no taxation check without the option
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(rows[0].amount, 800);
  EXPECT_DOUBLE_EQ(rows[0].amount248, 70);
  EXPECT_EQ(rows[0].taxation, 4);
}

TEST_F(LeaseBackTest, ExtendedGroupUpdatesTheFiguresAndReportsAnotherTaxation) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  WriteExport("IMP-ALTC", {Item("12", "123456", "500", "4", "70")});
  Run();
  Again();
  // Two lines for the same item in one run. The first, taxed 1, is reported as a taxation
  // mismatch; the second, taxed 4, gets a blank outcome and leaves 95 at 248.
  WriteExport("IMP-ALTC", {Item("12", "123456", "500", "1", "90"), Item("12", "123456", "500", "4", "95")});
  Run();
  const std::vector<std::string> body = Body();
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(Outcome(body[0]), "|Campo/i tassazione <> da quello/i gia' presente/i          |");
  EXPECT_EQ(Outcome(body[1]).substr(0, 4), "|   ");
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(rows[0].amount248, 95);
  EXPECT_EQ(rows[0].taxation, 4);  // compared, never changed
}

TEST_F(LeaseBackTest, OtherCodeOrTextIsAnotherItem) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  // Items differ by code (12 vs 13) or by text (123456 vs 123457). The fourth repeats the first,
  // so three rows remain and 550 replaces 500, totalling 550 + 600 + 700 = 1850.
  WriteExport("IMP-ALTC", {Item("12", "123456", "500"), Item("13", "123456", "600"), Item("12", "123457", "700"),
                           Item("12", "123456", "550")});
  Run();
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  double total = 0;
  for (const Row& r : rows) total += r.amount;
  EXPECT_DOUBLE_EQ(total, 550 + 600 + 700);
  // All three rows share one parent record.
  EXPECT_EQ(CountRecords(29), 1);
}

TEST_F(LeaseBackTest, ItemWithoutTextIsFoundAgain) {
  WriteExport("IMP-ANA", {Identity(kCf)});
  // An item with empty text and one with "000000" end as one row, with the second line's 600
  // replacing 500.
  WriteExport("IMP-ALTC", {Item("12", "", "500"), Item("12", "000000", "600")});
  Run();
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(rows[0].amount, 600);
}

}  // namespace
}  // namespace ctb::testdrv

namespace ctb::testdrv {
namespace {

// An IS list longer than table 290 can number (its rows take progressives 0001-9999): every
// line stands for one row of its own, so the rows that fit are stored and each line past the
// last number is reported as such and counted once among the run's failures; the rest of the
// declaration's unit is kept.
TEST_F(ListSectionsTest, AListLongerThanItsTableCanNumberKeepsTheRowsThatFit) {
  // 10050 lines against 9999 numbers leaves 51 lines past the last progressive.
  constexpr size_t kLines = 10050, kRows = 9999;
  WriteExport("IMP-ANA", {Identity(kCf)});
  // Every line is the same record, yet 9999 rows are stored, so identical lines do not merge into
  // one row.
  WriteExport("IMP-IS", std::vector<ExportRecord>(kLines, Record(841, kCf).Put(74, "11111111").Amount(106, "10")));
  Run();
  const std::vector<std::string> body = Body();
  // One identity line plus one per list line: 1 + 10050.
  ASSERT_EQ(body.size(), 1 + kLines);
  size_t transferred = 0, full = 0;
  // Index 0 is the identity line, so counting starts at 1.
  for (size_t i = 1; i < body.size(); ++i) {
    if (Outcome(body[i]) == "|                                                           |") ++transferred;
    if (Outcome(body[i]) == "|Elenco pieno: riga oltre il massimo, non trasferita        |") ++full;
  }
  EXPECT_EQ(transferred, kRows);
  EXPECT_EQ(full, kLines - kRows);
  EXPECT_EQ(CountRecords(290), static_cast<int>(kRows));
  // Only the 51 overflow lines count among the run's failures.
  EXPECT_EQ(run.Failures.size(), kLines - kRows);
  ASSERT_TRUE(ReadRecord(88, kDecl));
  EXPECT_EQ(Rs(88).CampoString(184, 1, false), "X");
}

}  // namespace
}  // namespace ctb::testdrv
