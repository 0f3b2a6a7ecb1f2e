// The declaration header through the driver on a kit installation: what a new declaration
// gets in tables 1 and 88, and what an update may change.
#include "sections/FRONTE_.h"

#include <gtest/gtest.h>

#include "tests/driver/DriverFixture.h"

namespace ctb::testdrv {
namespace {

// Eleven characters long. The tests expect it padded with spaces to 16 characters at position 248
// of table 1, and to 17 characters at position 116.
const std::string kCf = "01234567890";

// Adds one step to the driver fixture so that a test can run the driver a second time on the same
// installation.
class FronteTest : public DriverFixture {
 protected:
  // Creates the report again and deletes every file in the export folder. After this, the export
  // written before the second Run is the only one the driver finds.
  void Again() {
    ASSERT_TRUE(report.Create(kReport));
    for (const auto& entry : fs::directory_iterator(root_ / "export")) fs::remove(entry.path());
  }
};

// One taxpayer kind, with the header values that a new declaration of that kind must get.
struct KindCase {
  const char* name;
  // A digit character. Combo 22 of table 1 must hold its numeric value, so '2' gives 2.
  char kind;
  std::string flagS;
  bool excludesSp;  // 2762 "X"
  int16_t accountingKinds;  // combos 92 and 93
};

class FronteKindTest : public FronteTest, public ::testing::WithParamInterface<KindCase> {};

// Creates a new declaration from one export and checks table 88 and table 1. Some values are the
// same for every kind. Others follow the kind, the S flag or the expected counts.
TEST_P(FronteKindTest, NewDeclarationFollowsTheTaxpayerKind) {
  const KindCase& c = GetParam();
  WriteExport("IMP-ANA", {Identity(kCf, c.kind, '0', c.flagS).Put(100, "2")});
  Run();
  ASSERT_TRUE(ReadRecord(88, "000001"));
  EXPECT_EQ(Rs(88).CampoString(2762, 1, false), c.excludesSp ? "X" : " ");
  EXPECT_EQ(Rs(88).CampoString(288, 3, true), "001");
  EXPECT_EQ(Rs(88).CampoString(282, 3, true), "002");
  EXPECT_EQ(Rs(88).CampoString(42, 8, true), "14032025");
  EXPECT_EQ(Rs(88).CampoString(58, 6, true), "093005");
  EXPECT_EQ(Rs(88).CampoString(70, 5, false), "MARIO");
  EXPECT_EQ(Rs(88).CampoString(2738, 6, true), "202301");
  EXPECT_EQ(Rs(88).CampoString(2750, 6, true), "202406");
  // The position is streamed into the message, so a failure names the field that failed.
  for (int pos : {382, 298, 332, 2866, 2942}) EXPECT_EQ(Rs(88).CampoString(pos, 1, false), "X") << pos;
  // Position 346 is marked for every kind except '0'. Position 340 is marked only for kind '3'.
  EXPECT_EQ(Rs(88).CampoString(346, 1, false), c.kind != '0' ? "X" : " ");
  EXPECT_EQ(Rs(88).CampoString(340, 1, false), c.kind == '3' ? "X" : " ");
  ASSERT_TRUE(ReadRecord(1, "000001"));
  EXPECT_EQ(Rs(1).CampoString(2308, 1, false), c.excludesSp ? "X" : " ");
  EXPECT_EQ(Rs(1).CampoComboInteger(22, 244), c.kind - '0');
  EXPECT_EQ(Rs(1).CampoComboInteger(92, 1688), c.accountingKinds);
  EXPECT_EQ(Rs(1).CampoComboInteger(93, 1692), c.accountingKinds);
  // The S flag keeps combo 28 at 4 whatever the source says.
  EXPECT_EQ(Rs(1).CampoComboInteger(28, 390), c.flagS == "X" ? 4 : 2);
  EXPECT_EQ(Rs(1).CampoString(248, 16, false), "01234567890     ");
  EXPECT_EQ(Rs(1).CampoString(116, 17, false), "01234567890      ");  // derived before the write
}

// kind2WithS is the only kind above '0' with excludesSp false. The name lambda turns each case
// name into the test suffix.
INSTANTIATE_TEST_SUITE_P(Cases, FronteKindTest,
                         ::testing::Values(KindCase{"sc", '0', " ", false, 0}, KindCase{"kind1", '1', " ", true, 1},
                                           KindCase{"kind2", '2', " ", true, 1},
                                           KindCase{"kind2WithS", '2', "X", false, 1},
                                           KindCase{"kind3", '3', " ", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The lookup text shows the one letter at 1016 with a space before it. The two characters at 1802
// of table 1 stay blank.
TEST_F(FronteTest, OneLetterProvinceIsLookedUpRightJustified) {
  WriteExport("IMP-ANA", {Identity(kCf).Put(1016, "X")});
  Run();
  ASSERT_FALSE(lookups.empty());
  EXPECT_EQ(lookups[0], "T181Province.PK_CodiceProvincia= X->T181_CodRegNum");
  ASSERT_TRUE(ReadRecord(1, "000001"));
  EXPECT_EQ(Rs(1).CampoString(1802, 2, true), "  ");
}

// The first run stores a Rome address. The second, with a user set, changes the address, the
// province, 96 and 1230. Only combo 101 of table 1 and combo 331 of table 88 follow the new
// export.
TEST_F(FronteTest, UpdateWithUserChangesOnlyAccountingKindAndControlChoice) {
  WriteExport("IMP-ANA", {Identity(kCf).Put(870, "X").Put(872, "VIA ROMA 1").Put(1016, "RM")});
  Run();
  Again();
  run.UserNumber = 7;  // ConUtente "1"
  WriteExport("IMP-ANA", {Identity(kCf, '0', '0')
                              .Put(870, "X").Put(872, "VIA MILANO 2").Put(1016, "MI")
                              .Put(96, "1").Put(1230, "1")});
  Run();
  ASSERT_TRUE(ReadRecord(1, "000001"));
  // Ten characters hold the stored "VIA ROMA 1" unchanged.
  EXPECT_EQ(Rs(1).CampoString(902, 10, false), "VIA ROMA 1");
  EXPECT_EQ(Rs(1).CampoComboInteger(101, 1936), 1);
  ASSERT_TRUE(ReadRecord(88, "000001"));
  EXPECT_EQ(Rs(88).CampoComboInteger(331, 3232), 1);
}

// The first run fills region 1950 from "RM". The second run, with no user and flag 870 set, takes
// the new address and a blank province.
TEST_F(FronteTest, UpdateWithoutUserRefreshesFlaggedAddressAndRegion) {
  WriteExport("IMP-ANA", {Identity(kCf).Put(870, "X").Put(872, "VIA ROMA 1").Put(1016, "RM")});
  Run();
  ASSERT_TRUE(ReadRecord(1, "000001"));
  EXPECT_EQ(Rs(1).CampoString(1950, 5, false), "LAZIO");
  Again();
  // A user number of zero selects the update path without a user.
  run.UserNumber = 0;
  WriteExport("IMP-ANA", {Identity(kCf).Put(870, "X").Put(872, "VIA MILANO 2").Put(1016, "  ")});
  Run();
  ASSERT_TRUE(ReadRecord(1, "000001"));
  EXPECT_EQ(Rs(1).CampoString(902, 12, false), "VIA MILANO 2");
  // Both provinces blank with an address flag set: the region is cleared.
  EXPECT_EQ(Rs(1).CampoString(1950, 5, false), "     ");
}

// Neither run puts flag 870, so the blank province of the second export leaves the region found
// for "RM".
TEST_F(FronteTest, UpdateWithoutAddressFlagsLeavesTheRegion) {
  WriteExport("IMP-ANA", {Identity(kCf).Put(1016, "RM")});
  Run();
  Again();
  run.UserNumber = 0;
  WriteExport("IMP-ANA", {Identity(kCf)});
  Run();
  ASSERT_TRUE(ReadRecord(1, "000001"));
  EXPECT_EQ(Rs(1).CampoString(1950, 5, false), "LAZIO");
}

}  // namespace
}  // namespace ctb::testdrv
