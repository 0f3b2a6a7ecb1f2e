#include "sections/SectionTransfer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "sections/SectionMaps.h"
#include "tests/sections/SectionFixture.h"

namespace ctb::testsec {
namespace {

const SectionTarget kTargetC{7, 46, 142};

class SectionCTest : public SectionFixture {
 protected:
  void RunC(const std::string& opzione5 = "0") {
    SectionCall call;
    call.Opzione5 = opzione5;
    call.TaxFieldsDiffer = &taxFlag;
    reg.LoadForcedRegister(true);
    state.Active = true;
    engine.TransferSingle(kMapTrasfC, kTargetC, call);
    state.Active = false;
  }
  // A stored record of table 7 built by a first transfer of the current source.
  void StoreFirst() {
    RunC();
    areas.AreaSetValue(88, std::string(kLen88, ' '));
    io.inserts = io.updates = 0;
  }
  int Registered(int16_t table, int16_t field) {
    char t[16], f[16];
    std::snprintf(t, sizeof t, "TAB%03d", table);
    std::snprintf(f, sizeof f, "IP%03d", field);
    return static_cast<int>(std::distance(reg.Working().child("ROOT").child(t).children(f).begin(),
                                          reg.Working().child("ROOT").child(t).children(f).end()));
  }

  int16_t taxFlag = 7;
};

TEST_F(SectionCTest, NewRecordTakesFiguresDefaultsAndMarks) {
  Amount(74, "1234.56");
  Amount(220, "-10");
  Amount(366, "99");  // extended group, off with field 5 other than "1"
  RunC();

  EXPECT_EQ(io.inserts, 1);
  EXPECT_DOUBLE_EQ(Stored7(48), 1234.56);
  EXPECT_DOUBLE_EQ(Stored7(64), -10);  // new record: the flagged group applies
  EXPECT_DOUBLE_EQ(Stored7(440), 0);
  for (int pos : {436, 456, 476, 496, 516}) EXPECT_EQ(StoredInt7(pos), 4) << pos;
  EXPECT_EQ(taxFlag, 0);
  EXPECT_EQ(Control(142), "X");
  EXPECT_EQ(Control(480), "X");
  EXPECT_EQ(Control(298), "X");
  EXPECT_EQ(Control(296), " ");
  for (int f : {9, 10, 12, 27, 28, 34, 36, 38, 40, 42}) EXPECT_EQ(Registered(7, f), 1) << f;
  EXPECT_EQ(Registered(7, 35), 0);
  // The area and the snapshots are reset for the next section.
  EXPECT_EQ(areas.AreaGetValue(7), "");
  EXPECT_TRUE(state.SectionSnapshots.empty());
  EXPECT_FALSE(state.Forza);
}

TEST_F(SectionCTest, ZeroAmountsStillCreateTheRecordThroughTheDefaults) {
  RunC();
  EXPECT_EQ(io.inserts, 1);
  EXPECT_EQ(StoredInt7(436), 4);
}

TEST_F(SectionCTest, UnchangedFiguresWriteNothingButRegister) {
  Amount(74, "500");
  StoreFirst();
  RunC();
  EXPECT_EQ(io.inserts + io.updates, 0);
  EXPECT_EQ(Control(142), " ");
  EXPECT_EQ(Control(480), " ");
  EXPECT_EQ(Registered(7, 9), 1);
}

TEST_F(SectionCTest, FlaggedGroupOnExistingRecordFollowsTheSourceFlag) {
  Amount(220, "10");
  StoreFirst();
  Amount(220, "20");
  RunC();  // flag at 218 blank: the stored figure stays
  EXPECT_DOUBLE_EQ(Stored7(64), 10);
  Put(218, "x");
  RunC();
  EXPECT_DOUBLE_EQ(Stored7(64), 20);
  EXPECT_EQ(io.updates, 1);
}

struct ExtCase {
  const char* name;
  std::string opzione5;
  bool flag378;
  bool extended;  // ExtA amounts written
};

class SectionCExtTest : public SectionCTest, public ::testing::WithParamInterface<ExtCase> {};

TEST_P(SectionCExtTest, ExtendedGroupNeedsOptionAndNoFlag378) {
  const ExtCase& c = GetParam();
  Amount(366, "77");
  state.Flag378 = c.flag378;
  RunC(c.opzione5);
  EXPECT_DOUBLE_EQ(Stored7(440), c.extended ? 77 : 0);
  EXPECT_EQ(taxFlag, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SectionCExtTest,
                         ::testing::Values(ExtCase{"on", "1", false, true}, ExtCase{"flag378", "1", true, false},
                                           ExtCase{"optionOff", "0", false, false},
                                           ExtCase{"optionBlank", "", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SectionCTest, TaxationChoiceDifferenceIsReportedAndAmountsStillWritten) {
  StoreFirst();
  // The user chose 2 for the first choice field; the export says 1.
  std::string rec = io.stored[7];
  ClsRs& rs = *areas.AreaOf(7);
  rs.Value(rec);
  rs.CampoInteger(436, 2);
  io.stored[7] = rs.Value();
  areas.AreaClear(7);

  Put(364, "1");
  Amount(366, "88");
  RunC("1");
  EXPECT_EQ(taxFlag, -1);
  EXPECT_EQ(StoredInt7(436), 2);  // the choice itself is not changed
  EXPECT_DOUBLE_EQ(Stored7(440), 88);
}

TEST_F(SectionCTest, SameChoiceLeavesTheFlagAtZero) {
  StoreFirst();
  Put(364, "4");
  Put(390, "4");
  Put(416, "4");
  Put(442, "4");
  RunC("1");
  EXPECT_EQ(taxFlag, 0);
}

TEST_F(SectionCTest, ForcedRecordKeepsHandChangesAndTakesTheRest) {
  // First transfer: 100 into field 9, 50 into field 12; the register remembers both.
  Amount(74, "100");
  Amount(98, "50");
  StoreFirst();
  ASSERT_TRUE(reg.SaveForcedRegister());

  // The user changes field 9 to 150 by hand and ticks "Forza dati" (mark at 46).
  ClsRs& rs = *areas.AreaOf(7);
  rs.Value(io.stored[7]);
  rs.CampoDouble(48, 3, false, 150);
  rs.CampoString(46, 1, false, "X");
  io.stored[7] = rs.Value();
  areas.AreaClear(7);

  // Second transfer with new figures for both.
  Amount(74, "200");
  Amount(98, "300");
  RunC();
  EXPECT_TRUE(state.Forzati);
  EXPECT_EQ(io.updates, 1);
  EXPECT_DOUBLE_EQ(Stored7(48), 150);  // kept: changed by hand since the last transfer
  EXPECT_DOUBLE_EQ(Stored7(96), 300);  // taken: the user left it as transferred
}

TEST_F(SectionCTest, UnmarkedRecordTakesEveryNewFigure) {
  Amount(74, "100");
  StoreFirst();
  ASSERT_TRUE(reg.SaveForcedRegister());
  ClsRs& rs = *areas.AreaOf(7);
  rs.Value(io.stored[7]);
  rs.CampoDouble(48, 3, false, 150);
  io.stored[7] = rs.Value();
  areas.AreaClear(7);
  Amount(74, "200");
  RunC();
  EXPECT_DOUBLE_EQ(Stored7(48), 200);
}

}  // namespace
}  // namespace ctb::testsec
