/*
 * Tests key building for the current table g_iTab on the RecordEngine fixture. FormKey joins
 * parent, custom and progressive parts, with special rules for some files. Further tests cut parts
 * out of a key value or the record, read by equal key with GetKeyEqual, and find the next
 * progressive with NextKeyMov. Table 14 is a movement table under parent table 3 with custom part
 * "014"; table 7 is under table 1.
 */
#include "records/Lib_FORMKEY.h"

#include <gtest/gtest.h>

#include "records/Lib_GETKEY.h"
#include "tests/fixtures/recops/RecordOpsFixture.h"

namespace ctb {
namespace {

using recops::RecordEngine;

class KeysTest : public ::testing::Test {
 protected:
  // A row of table 14 (parent 3, custom 014) with the given parent key and progressive.
  void InsertMovement(const std::string& parent, int32_t progressive) {
    // Table 3 is 14's parent, so its KeyPadre supplies the parent part; Insert answers 0 on
    // success.
    e.area.AreaSetKeyPadre(3, parent);
    e.area.AreaSetKeyMov(14, progressive);
    e.area.g_iTab = 14;
    e.NewRecord(14);
    ASSERT_EQ(e.Insert(14), 0);
  }

  RecordEngine e;
};

TEST_F(KeysTest, FormKeyJoinsParentCustomAndProgressiveParts) {
  e.area.AreaSetKeyPadre(3, "00001");
  e.area.AreaSetKeyMov(14, 3);
  e.area.g_iTab = 14;
  // "00001" + "014" + "00003" makes the 13-character key.
  EXPECT_EQ(e.keys.FormKey(1), "0000101400003");
  // FormKey also copies the parent and custom parts into table 14's own key parts.
  EXPECT_EQ(e.area.AreaGetKeyPadre(14), "00001");
  EXPECT_EQ(e.area.AreaGetKeyCustom(14), "014");
  EXPECT_EQ(e.keys.FormKey(2), "") << "only key 1 of an ordinary file is built";
}

TEST_F(KeysTest, TheParentsPartsAsTheyAreAtTheCall) {
  e.area.AreaSetKeyPadre(1, "000123");
  e.area.g_iTab = 7;
  // Table 7 takes its parent part from table 1's KeyPadre as it stands at each call, so a change
  // shows in the next key.
  EXPECT_EQ(e.keys.FormKeyParent(), "000123");
  EXPECT_EQ(e.keys.FormKey(1), "000123");
  e.area.AreaSetKeyPadre(1, "000124");
  EXPECT_EQ(e.keys.FormKey(1), "000124");
  e.area.g_iTab = 3;
  e.area.AreaSetKeyPadre(3, "00042");
  EXPECT_EQ(e.keys.FormKeyParent(), "") << "a table without parent";
  EXPECT_EQ(e.keys.FormKey(1), "00042") << "keeps the KeyPadre it was given";
}

// Tables 1, 15, 16 and 17 sit on files whose key 1 is not built from parts; each expectation
// checks the rule its message names.
TEST_F(KeysTest, SpecialFileIndexes) {
  e.area.AreaSetKeyPadre(1, "000555");
  e.area.g_iTab = 1;
  EXPECT_EQ(e.keys.FormKey(1), "000555") << "file 1: the declaration's KeyPadre";
  EXPECT_EQ(e.keys.FormKey(2), "000555");
  e.area.g_iTab = 15;
  EXPECT_EQ(e.keys.FormKey(1), "015") << "files 21 and 31: the table number";
  e.area.g_iTab = 16;
  EXPECT_EQ(e.keys.FormKey(1), "071") << "file 74";
  e.area.g_iTab = 17;
  e.area.AreaSetKeyPadre(17, "000777");
  EXPECT_EQ(e.keys.FormKey(1), "000777") << "files 13 and 30: the table's own KeyPadre";
}

TEST_F(KeysTest, PartsOfAKeyValue) {
  e.area.g_iTab = 14;
  // The group is the parent plus custom part, 5 + 3 = 8 characters, and the progressive is the
  // last 5.
  EXPECT_EQ(e.keys.KeyParentSegs(), "01");
  EXPECT_EQ(e.keys.KeyGroup("0000101400003"), "00001014");
  EXPECT_EQ(e.keys.KeyMovPart("0000101400003"), "00003");
  EXPECT_EQ(e.keys.KeyGroup("0000"), "0000") << "a short key gives what it has";
  e.area.g_iTab = 8;
  EXPECT_EQ(e.keys.KeyGroup("00012300007"), "000123") << "DEF 4: no custom part";
  int16_t len = 0, count = 0;
  // Table 14's progressive part is 5 characters wide and the count reported is 3.
  e.keys.KeyMovInfo(14, len, count);
  EXPECT_EQ(len, 5);
  EXPECT_EQ(count, 3);
}

TEST_F(KeysTest, KeysCutOutOfTheRecord) {
  e.area.AreaSetKeyPadre(3, "00009");
  e.area.AreaSetKeyMov(14, 12);
  // KeyFromRecord reads the key back from the record NewRecord built, not from the key parts.
  e.NewRecord(14);
  e.area.g_iTab = 14;
  EXPECT_EQ(e.keys.KeyFromRecord(1), "0000901400012");
  EXPECT_EQ(e.keys.KeyParentFromRecord(), "00009");
}

TEST_F(KeysTest, GetKeyEqualReadsTheStoredRecordOrBuildsANewOne) {
  e.area.AreaSetKeyPadre(1, "000123");
  e.NewRecord(7);
  e.area.AreaOf(7)->CampoString(14, 10, false, "STORED");
  ASSERT_EQ(e.Insert(7), 0);

  // Cleared and unpositioned, the area is read again from the file by key 1.
  e.area.AreaClear(7);
  e.area.AreaResetPos(7);
  e.area.g_iTab = 7;
  int16_t notFound = -1;
  e.getkey->GetKeyEqual(1, notFound);
  EXPECT_EQ(notFound, 0);
  EXPECT_TRUE(e.area.AreaHasPos(7));
  // The stored text comes back padded to the field's 10 characters.
  EXPECT_EQ(e.area.AreaOf(7)->CampoString(14, 10, false), "STORED    ");

  // An area that already has a position is taken as read.
  e.area.AreaOf(7)->CampoString(14, 10, false, "CHANGED");
  e.getkey->GetKeyEqual(1, notFound);
  EXPECT_EQ(notFound, 0);
  EXPECT_EQ(e.area.AreaOf(7)->CampoString(14, 10, false), "CHANGED   ");

  // No record exists under parent "000999": notFound is 1, and the area holds a new, unchanged
  // record starting "I000999".
  e.area.AreaSetKeyPadre(1, "000999");
  e.area.AreaClear(7);
  e.area.AreaResetPos(7);
  e.area.g_iTab = 7;
  e.getkey->GetKeyEqual(1, notFound);
  EXPECT_EQ(notFound, 1);
  EXPECT_FALSE(e.area.AreaHasPos(7));
  EXPECT_FALSE(e.area.AreaOf(7)->AreaUpd());
  EXPECT_EQ(e.area.AreaGetValue(7).substr(0, 7), "I000999");
}

TEST_F(KeysTest, GetKeyEqualTreatsADifferentKeyReadAsNotFound) {
  // Upper-case segment: the key read comes back in capitals and differs from the one asked.
  e.area.AreaSetKeyPadre(1, "000123");
  e.NewRecord(1);
  ASSERT_EQ(e.Insert(1), 0);
  e.area.AreaSetKeyPadre(1, "000123");
  e.area.AreaClear(1);
  e.area.g_iTab = 1;
  int16_t notFound = -1;
  e.getkey->GetKeyEqual(1, notFound);
  EXPECT_EQ(notFound, 0);
  e.area.AreaResetPos(1);
  // A 5-character parent finds a record whose key differs from the one asked, which counts as not
  // found.
  e.area.AreaSetKeyPadre(1, "00012");  // a partial key: not the record asked for
  e.getkey->GetKeyEqual(1, notFound);
  EXPECT_EQ(notFound, 1);
}

TEST_F(KeysTest, NextKeyMovIsOneAboveTheHighestOfTheGroup) {
  InsertMovement("00001", 1);
  InsertMovement("00001", 2);
  InsertMovement("00001", 5);
  InsertMovement("00003", 8);
  e.area.AreaSetKeyPadre(3, "00001");
  e.area.g_iTab = 14;
  // Group "00001" has progressives 1, 2 and 5, so the next is 6; the row of group "00003" is
  // ignored.
  e.getkey->NextKeyMov(14);
  EXPECT_EQ(e.area.AreaGetKeyMov(14), "00006");
  e.area.AreaSetKeyPadre(3, "00002");
  e.area.g_iTab = 14;
  e.getkey->NextKeyMov(14);
  EXPECT_EQ(e.area.AreaGetKeyMov(14), "00001") << "a group without rows in a non-empty file";
}

TEST_F(KeysTest, NextKeyMovInAnEmptyFileStartsAtOne) {
  e.area.AreaSetKeyPadre(3, "00001");
  e.area.g_iTab = 14;
  e.getkey->NextKeyMov(14);
  EXPECT_EQ(e.area.AreaGetKeyMov(14), "00001");
  EXPECT_EQ(e.box.boxes.size(), 0u);
}

}  // namespace
}  // namespace ctb
