/*
 * Tests the fields derived before a write of a table-1 record and the declaration key built from
 * the same record. RecordEngine bundles the record area, the deriving code and the taxpayer type
 * it reads. Each test fills table 1's area through the area's field writers, runs PreWriteDerive
 * or DeclarationKey, and reads the results back by position.
 */
#include "records/GETASEC_.h"

#include <gtest/gtest.h>

#include "platform/Qpro.h"
#include "records/ClsRs.h"
#include "tests/fixtures/recops/RecordOpsFixture.h"

namespace ctb {
namespace {

using recops::RecordEngine;

class DerivedFieldsTest : public ::testing::Test {
 protected:
  // Every test starts with table 1 current and its area cleared, with all area options off.
  DerivedFieldsTest() {
    e.area.AreaSetOptionsAll(false, false);
    e.area.AreaClear(1);
    e.area.g_iTab = 1;
  }
  ClsRs& rs() { return *e.area.AreaOf(1); }
  RecordEngine e;
};

// Position 116 receives the 16-character field from 248, blank-padded, followed by the
// one-character flag from 150.
TEST_F(DerivedFieldsTest, FiscalCodeAndSFlagAt116) {
  rs().CampoString(248, 16, false, "01234567890");
  rs().CampoString(150, 1, false, "X");
  e.derive.PreWriteDerive();
  EXPECT_EQ(rs().CampoString(116, 17, false), "01234567890     X");
}

// For taxpayer type 3 the search name joins the two name fields at 398 and 438 with one blank. It
// is padded to 40, and the name at 714 is ignored.
TEST_F(DerivedFieldsTest, SearchNameOfTaxpayerType3JoinsTheTwoNames) {
  e.tipoContribuente = 3;
  rs().CampoString(398, 20, false, "ROSSI");
  rs().CampoString(438, 20, false, "MARIO");
  rs().CampoString(714, 60, false, "IGNORED");
  e.derive.PreWriteDerive();
  EXPECT_EQ(rs().CampoString(36, 40, false), "ROSSI MARIO" + std::string(29, ' '));
}

TEST_F(DerivedFieldsTest, SearchNameOfOtherTypesIsTheFirst40CharactersOfTheName) {
  e.tipoContribuente = 0;
  const std::string name = "SOCIETA' DI ESEMPIO A RESPONSABILITA' LIMITATA SEMPLIFICATA";
  rs().CampoString(714, 60, false, name);
  e.derive.PreWriteDerive();
  EXPECT_EQ(rs().CampoString(36, 40, false), name.substr(0, 40));
}

// With table 7 current nothing is derived, so neither area gets a value.
TEST_F(DerivedFieldsTest, OtherTablesAreLeftAlone) {
  e.area.AreaClear(7);
  e.area.g_iTab = 7;
  e.derive.PreWriteDerive();
  EXPECT_EQ(e.area.AreaGetValue(7), "");
  EXPECT_EQ(e.area.AreaGetValue(1), "");
}

// Text parts of a cleared record read as blanks, while the integer parts keep their NUL bytes. The
// 51 bytes are 17 of text, five integers, one character, two dates, one character and three
// integers.
TEST_F(DerivedFieldsTest, DeclarationKeyOfAClearedArea) {
  const std::string key = e.derive.DeclarationKey();
  ASSERT_EQ(key.size(), 51u);
  EXPECT_EQ(key.substr(0, 17), std::string(17, ' '));
  EXPECT_EQ(key.substr(17, 10), std::string(10, '\0'));
  EXPECT_EQ(key.substr(27, 1), " ");
  EXPECT_EQ(key.substr(45, 6), std::string(6, '\0'));
}

TEST_F(DerivedFieldsTest, DeclarationKeyTakesEachPartFromItsPlace) {
  rs().CampoString(248, 16, false, "RSSMRA80A01H501U");
  rs().CampoString(150, 1, false, "1");
  rs().CampoInteger(184, 2023);
  rs().CampoInteger(176, 10);
  rs().CampoInteger(198, 16);
  rs().CampoInteger(202, 17);
  rs().CampoInteger(192, 14);
  rs().CampoString(196, 1, false, "A");
  rs().CampoDate(206, 8, "01012023");
  rs().CampoDate(222, 8, "31122023");
  rs().CampoString(238, 1, false, "S");
  rs().CampoInteger(240, 240);
  rs().CampoInteger(188, 188);
  rs().CampoInteger(180, 180);
  // The dates enter the key in stored year-first order.
  const std::string expected = std::string("RSSMRA80A01H501U1") + MKI(2023) + MKI(10) + MKI(16) +
                               MKI(17) + MKI(14) + "A" + "20230101" + "20231231" + "S" +
                               MKI(240) + MKI(188) + MKI(180);
  EXPECT_EQ(e.derive.DeclarationKey(), expected);
}

TEST(DateToKey, ReordersDayFirstToYearFirst) {
  EXPECT_EQ(DateToKey("31122023"), "20231231");
  // "0101" is padded to "0101    " before reordering, so the year part is blank.
  EXPECT_EQ(DateToKey("0101"), "    0101");  // a short date is blank-padded first
}

}  // namespace
}  // namespace ctb
