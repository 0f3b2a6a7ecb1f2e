/*
 * Tests the row writers of Lib_UTITAB and the buffer routines on the RecordEngine fixture, mostly
 * on table 7, whose key is table 1's KeyPadre "000123". The helpers run a section the way the
 * sections do: StartSection clears the area and reads key 1 equal, and EndSection inserts or
 * updates only when the area changed. The writers depend on the area's position and change flag
 * and on the form's BufState. The buffer tests cover BufLoadForm and BufLoadKey, which read or
 * create records, and BufWriteField, BufReadField and BufStoreField, which convert a field by its
 * type and report overflow and wrong field numbers.
 */
#include "records/Lib_UTITAB.h"

#include <gtest/gtest.h>

#include "platform/Qpro.h"
#include "records/ClsRs.h"
#include "records/Lib_GETBUF.h"
#include "tests/fixtures/recops/RecordOpsFixture.h"

namespace ctb {
namespace {

using recops::RecordEngine;

class RowWritersTest : public ::testing::Test {
 protected:
  // Every table under table 1 gets "000123" as its parent part, so new records start "I000123".
  RowWritersTest() { e.area.AreaSetKeyPadre(1, "000123"); }

  // Starts a section on table 7 as the sections do; answers bNotFound.
  int16_t StartSection() {
    // Clearing, unpositioning and resetting the flag first makes GetKeyEqual read from the file
    // and lets the writes that follow be the only change.
    e.area.AreaClear(7);
    e.area.AreaResetPos(7);
    e.area.AreaResetUpd(7);
    e.area.g_iTab = 7;
    int16_t notFound = -1;
    e.getkey->GetKeyEqual(1, notFound);
    return notFound;
  }
  // Ends it: writes the area when it changed.
  void EndSection(int16_t notFound) {
    // An unchanged area writes nothing.
    if (!e.area.AreaIsUpd(7)) return;
    e.area.g_iTab = 7;
    // A record not found is inserted; a record read is updated in place.
    if (notFound == 1)
      e.utitab->TabInsert();
    else
      e.utitab->TabUpdate();
  }
  int CountRows(int16_t t) {
    e.area.g_iTab = t;
    std::string pos, key;
    int n = 0;
    // Walks key 1 from the first record until GetNext stops answering 0.
    for (int16_t s = e.newind->GetFirst(pos, 1, key); s == 0; s = e.newind->GetNext(pos, 1, key, key)) ++n;
    return n;
  }
  ClsRs& rs7() { return *e.area.AreaOf(7); }

  RecordEngine e;
};

TEST_F(RowWritersTest, ARecordThatReceivedOnlyTheValuesItHadIsNotCreated) {
  const int16_t notFound = StartSection();
  ASSERT_EQ(notFound, 1);
  rs7().CampoString(14, 10, false, "");
  rs7().CampoInteger(40, 0);
  rs7().CampoDouble(44, 3, false, 0.0);
  rs7().CampoString(14, 10, true, "0,00");  // a zero ASCII amount with NoWriteZero
  // Every value written equals what the zero-filled new record already held, so the area is
  // unchanged and nothing is inserted.
  EndSection(notFound);
  EXPECT_EQ(CountRows(7), 0);
}

TEST_F(RowWritersTest, AfterTabInsertTabUpdateRewritesTheSameRecord) {
  int16_t notFound = StartSection();
  rs7().CampoString(14, 10, false, "FIRST");
  EndSection(notFound);
  // The insert leaves the area positioned and clears its change flag, so TabUpdate can rewrite
  // that record.
  ASSERT_TRUE(e.area.AreaHasPos(7));
  EXPECT_FALSE(e.area.AreaIsUpd(7));
  rs7().CampoString(14, 10, false, "SECOND");
  e.area.g_iTab = 7;
  EXPECT_EQ(e.utitab->TabUpdate(), 0);
  EXPECT_EQ(CountRows(7), 1);
  notFound = StartSection();
  EXPECT_EQ(notFound, 0);
  EXPECT_EQ(rs7().CampoString(14, 10, false), "SECOND    ");
  EXPECT_EQ(e.box.boxes.size(), 0u);
}

TEST_F(RowWritersTest, BufState4WritesNothingAndKeepsTheChangeFlag) {
  // Under BufState 4, TabInsert and TabUpdate answer 0 but write nothing and leave the change flag
  // set.
  e.frm.BufState(4);
  StartSection();
  rs7().CampoString(14, 10, false, "X");
  e.area.g_iTab = 7;
  EXPECT_EQ(e.utitab->TabInsert(), 0);
  EXPECT_TRUE(e.area.AreaIsUpd(7));
  EXPECT_EQ(e.utitab->TabUpdate(), 0);
  EXPECT_TRUE(e.area.AreaIsUpd(7));
  e.frm.BufState(0);
  EXPECT_EQ(CountRows(7), 0);
}

TEST_F(RowWritersTest, UpdateWithoutPositionIsSilentOnlyWhenTheAreaChanged) {
  e.NewRecord(7);
  e.area.g_iTab = 7;
  e.utitab->TabUpdate();
  // A new, unpositioned record shows 90005 on update; after a change the same update is silent and
  // still writes nothing.
  EXPECT_EQ(e.Shown(90005), 1);
  rs7().CampoString(14, 10, false, "X");
  e.area.g_iTab = 7;
  e.utitab->TabUpdate();
  EXPECT_EQ(e.Shown(90005), 1);
  EXPECT_EQ(CountRows(7), 0);
}

TEST_F(RowWritersTest, AChangedKeyGroupIsReportedAndTheOldRecordRewritten) {
  int16_t notFound = StartSection();
  rs7().CampoString(14, 10, false, "A");
  EndSection(notFound);
  // The key built now differs from the group read, so 90001 is shown for table 7 and the record
  // read is rewritten: still one row.
  e.area.AreaSetKeyPadre(1, "000999");  // the declaration changed since the read
  rs7().CampoString(14, 10, false, "B");
  e.area.g_iTab = 7;
  e.utitab->TabUpdate();
  EXPECT_EQ(e.Shown(90001), 1);
  EXPECT_EQ(e.LastText(), "M90001|7||");
  EXPECT_EQ(CountRows(7), 1);
}

TEST_F(RowWritersTest, TabWriteFormWritesOnlyWhenSomethingChanged) {
  e.frm.BufState(2);
  e.frm.AddColTabDb("007");
  StartSection();
  e.area.g_iTab = 7;
  e.utitab->TabInsert();  // the stored record, with position
  e.area.AreaResetUpd(7);
  // Nothing changed since the insert: no write and no message.
  e.utitab->TabWriteForm();
  EXPECT_EQ(e.box.boxes.size(), 0u);
  rs7().CampoString(14, 10, false, "CHANGED");
  e.utitab->TabWriteForm();
  EXPECT_FALSE(e.area.AreaIsUpd(7));
  StartSection();
  EXPECT_EQ(rs7().CampoString(14, 10, false), "CHANGED   ");
}

TEST_F(RowWritersTest, TabWriteFormInsertsNewRowsUnderBufState1) {
  e.frm.BufState(1);
  e.frm.AddColTabDb("007");
  // Under BufState 1 the load only builds a new record; the insert comes from TabWriteForm once a
  // field has changed.
  e.getbuf->BufLoadForm();
  EXPECT_EQ(e.area.AreaGetValue(7).substr(0, 7), "I000123");
  e.utitab->TabWriteForm();
  EXPECT_EQ(CountRows(7), 0) << "nothing changed";
  rs7().CampoString(14, 10, false, "NEW");
  e.utitab->TabWriteForm();
  EXPECT_EQ(CountRows(7), 1);
}

TEST_F(RowWritersTest, PreWriteDeriveRunsBeforeTheDeclarationIsWritten) {
  e.area.g_iTab = 1;
  e.NewRecord(1);
  // Inserting table 1 derives the 17 characters at offset 116 from the 16 at 248 followed by the
  // one at 150, as the read-back shows.
  e.area.AreaOf(1)->CampoString(248, 16, false, "RSSMRA80A01H501U");
  e.area.AreaOf(1)->CampoString(150, 1, false, "S");
  e.area.g_iTab = 1;
  ASSERT_EQ(e.utitab->TabInsert(), 0);
  e.area.AreaClear(1);
  e.area.g_iTab = 1;
  std::string pos, key;
  ASSERT_EQ(e.newind->GetEqual(pos, 1, "000123", key), 0);
  EXPECT_EQ(e.area.AreaOf(1)->CampoString(116, 17, false), "RSSMRA80A01H501US");
}

TEST_F(RowWritersTest, WriteLockPrgInsertsUnderTheNextFreeNumber) {
  std::string upperKey;
  // With WriteLockPrg(-1), TabInsert hands the insert to this callback with an upper key: parent
  // "000123" followed by five nines.
  e.utitab->SetInsertUnderLock([&upperKey](const std::string& k) {
    upperKey = k;
    return int16_t{0};
  });
  e.frm.WriteLockPrg(-1);
  e.area.AreaSetKeyMov(8, 3);
  e.NewRecord(8);
  e.area.g_iTab = 8;
  EXPECT_EQ(e.utitab->TabInsert(), 0);
  EXPECT_EQ(upperKey, "00012399999");
  EXPECT_EQ(CountRows(8), 0) << "the lock service inserts, not the plain insert";
}

// ---- Buffer access ------------------------------------------------------------------------

class BuffersTest : public RowWritersTest {};

TEST_F(BuffersTest, BufLoadFormWithState2CreatesAMissingRecordAtOnce) {
  e.frm.BufState(2);
  e.frm.AddColTabDb("007");
  e.area.AreaClear(7);
  e.area.AreaResetPos(7);
  // Under BufState 2 a missing record is inserted at load time and the area is positioned on it.
  e.getbuf->BufLoadForm();
  EXPECT_EQ(CountRows(7), 1) << "created before any field is written";
  EXPECT_TRUE(e.area.AreaHasPos(7));
  // The next load finds it and reads it.
  e.area.AreaResetPos(7);
  e.area.AreaClear(7);
  e.getbuf->BufLoadForm();
  EXPECT_TRUE(e.area.AreaHasPos(7));
  EXPECT_EQ(e.area.AreaGetValue(7).substr(0, 7), "I000123");
  EXPECT_EQ(CountRows(7), 1);
}

TEST_F(BuffersTest, BufLoadFormOfMovementRowsComparesKeyGroups) {
  e.frm.BufState(2);
  e.frm.AddColTabDb("008");
  e.area.AreaSetKeyMov(8, 1);
  e.area.AreaResetPos(8);
  e.getbuf->BufLoadForm();
  EXPECT_EQ(CountRows(8), 1);
  e.area.AreaResetPos(8);
  e.area.AreaClear(8);
  e.area.AreaSetKeyMov(8, 0);
  // Without the parent change, progressive 0 finds the row with progressive 1 as the first at or
  // above, and it is read.
  e.getbuf->BufLoadForm();  // the first row at or above is of the same group: it is read
  EXPECT_TRUE(e.area.AreaHasPos(8));
  EXPECT_EQ(e.area.AreaGetValue(8).substr(0, 12), "I00012300001");
  EXPECT_EQ(CountRows(8), 1);
  e.area.AreaResetPos(8);
  e.area.AreaSetKeyPadre(1, "000124");
  e.getbuf->BufLoadForm();  // no row at or above in this group: a new one is created
  EXPECT_EQ(CountRows(8), 2);
}

TEST_F(BuffersTest, UnknownBufferStateShows90043) {
  e.frm.BufState(3);
  e.getbuf->BufLoadForm();
  // The message carries the unknown state, 3.
  EXPECT_EQ(e.LastText(), "M90043|3||");
}

TEST_F(BuffersTest, BufLoadKeyReadsOnlyWithoutPositionAndClosesWhatItOpened) {
  e.area.g_iTab = 7;
  e.area.AreaResetPos(7);
  // Without a position BufLoadKey reads; a missing record leaves a new one with no position, and
  // the file it opened is closed again.
  e.getbuf->BufLoadKey(7);
  EXPECT_FALSE(e.area.AreaHasPos(7));
  EXPECT_EQ(e.area.AreaGetValue(7).substr(0, 7), "I000123") << "missing: a new record";
  EXPECT_EQ(e.newind->GetPosBlk(5), "") << "the file it opened is closed again";
  StartSection();
  rs7().CampoString(14, 10, false, "KEYED");
  e.area.g_iTab = 7;
  e.utitab->TabInsert();
  e.area.AreaClear(7);
  e.area.AreaResetPos(7);
  e.area.g_iTab = 3;
  // BufLoadKey works on the table given and puts g_iTab back afterwards.
  e.getbuf->BufLoadKey(7);
  EXPECT_EQ(e.area.g_iTab, 3) << "restored";
  EXPECT_TRUE(e.area.AreaHasPos(7));
  EXPECT_EQ(rs7().CampoString(14, 10, false), "KEYED     ");
  e.area.AreaClear(7);
  // A positioned area is not read, so the cleared value stays empty.
  e.getbuf->BufLoadKey(7);
  EXPECT_EQ(e.area.AreaGetValue(7), "") << "an area with a position reads nothing";
}

// A value and text written to a field of table 7, and the number and text expected back.
struct WriteCase {
  int16_t field;
  double value;
  std::string text;
  double readBack;
  std::string readText;
};

TEST_F(BuffersTest, BufWriteFieldAndBufReadFieldByType) {
  // Integer field 2 rounds halves to even: 12.5 gives 12, 13.5 gives 14, -2.5 gives -2. Double
  // field 3 keeps 2 decimals, so 1.239 gives 1.24, and zero reads as empty text.
  const WriteCase cases[] = {
      {2, 12.5, "", 12, "12"},          // integer: halves to even
      {2, 13.5, "", 14, "14"},
      {2, -2.5, "", -2, "-2"},
      {3, 12.5, "", 12.5, "12.5"},      // double, 2 decimals
      {3, -0.25, "", -0.25, "-0.25"},
      {3, 1.239, "", 1.24, "1.24"},
      {3, 0, "", 0, ""},
      {4, 70000.5, "", 70000, "70000"}, // long
      {5, 1.23456, "", 1.23456, "1.23456"},  // double rounded on reading: read as stored
      {6, 0.5, "", 0.5, "0.5"},         // single
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.field);
    e.area.g_iTab = 7;
    // Each write and read works on the current descriptor, so it is selected again before each
    // call.
    e.getvet.GetFieldDesc(7, c.field);
    e.gesbuf.BufWriteField(7, c.field, c.value, c.text);
    EXPECT_DOUBLE_EQ(e.gesbuf.BufGetNum(7, c.field), c.readBack);
    double v = -1;
    std::string t = "x";
    e.getvet.GetFieldDesc(7, c.field);
    e.gesbuf.BufReadField(v, t);
    EXPECT_EQ(t, c.readText);
  }
  EXPECT_EQ(e.box.boxes.size(), 0u);
}

TEST_F(BuffersTest, TextFieldsKeepTheCallersValue) {
  e.NewRecord(7);
  e.area.g_iTab = 7;
  e.getvet.GetFieldDesc(7, 1);
  e.gesbuf.BufWriteField(7, 1, 0, "ABC");
  double v = 42;
  std::string t;
  e.getvet.GetFieldDesc(7, 1);
  e.gesbuf.BufReadField(v, t);
  // Text comes back padded to the field's 10 characters, and the numeric output is left as the
  // caller had it.
  EXPECT_EQ(t, "ABC       ");
  EXPECT_EQ(v, 42);
  // The date is written day first and stored year first at column 47.
  e.getvet.GetFieldDesc(7, 7);  // date, shown day first, stored year first
  e.gesbuf.BufWriteField(7, 7, 0, "31122023");
  EXPECT_EQ(e.area.AreaGetMid(7, 47, 8), "20231231");
}

TEST_F(BuffersTest, OverflowShows90008AndLeavesTheField) {
  e.area.g_iTab = 7;
  e.getvet.GetFieldDesc(7, 2);
  e.gesbuf.BufWriteField(7, 2, 7, "");
  e.area.AreaResetUpd(7);
  e.getvet.GetFieldDesc(7, 2);
  // 40000 does not fit the 2-byte integer field: 90008 names table 7 and field 2, the stored 7
  // stays, and the area stays unchanged.
  e.gesbuf.BufWriteField(7, 2, 40000, "");
  EXPECT_EQ(e.LastText(), "M90008|7|2|");
  EXPECT_EQ(e.gesbuf.BufGetNum(7, 2), 7);
  EXPECT_FALSE(e.area.AreaIsUpd(7));
}

TEST_F(BuffersTest, StoringTheSameFormChangesNothing) {
  e.area.g_iTab = 7;
  e.getvet.GetFieldDesc(7, 2);
  e.gesbuf.BufWriteField(7, 2, 5, "");
  EXPECT_TRUE(e.area.AreaIsUpd(7));
  e.area.AreaResetUpd(7);
  e.getvet.GetFieldDesc(7, 2);
  // Storing bytes identical to the field's stored image leaves the change flag off.
  e.gesbuf.BufStoreField(MKI(5));
  EXPECT_FALSE(e.area.AreaIsUpd(7));
}

TEST_F(BuffersTest, FieldNumberBeyondTheTableShows90004) {
  // The current descriptor belongs to table 1, but g_iTab is table 3, which has no fields: both
  // outputs are zeroed and 90004 names table 3.
  e.getvet.GetFieldDesc(1, 7);  // field 7 made current
  double v = 3;
  std::string t = "x";
  e.area.g_iTab = 3;  // table 3 has no fields
  e.gesbuf.BufReadField(v, t);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(t, "");
  EXPECT_EQ(e.LastText(), "M90004|3||");
}

}  // namespace
}  // namespace ctb
