/*
 * Tests the per-table record areas of Lib_AREA on two descriptor sets, IMP and TCO, that the
 * fixture writes to disk, loads, and turns into one area for each table in
 * INITCLSAREE_::kAreaTables. The tests cover area lookup and its buffer-slot cache, new records
 * built from key 1, and the progressive, parent and custom key parts. They also cover whole-record
 * and mid access with their length rules, positions, change flags, fields read and written by
 * number in their stored form, and options set on every area. A FakeForced context then drives the
 * forced-data merge, which runs when AreaIsUpd is asked.
 */
#include "records/Lib_AREA.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <pugixml.hpp>

#include "platform/Qpro.h"
#include "records/INITCLSAREE_.h"
#include "records/RecordModules.h"
#include "tests/fixtures/descr/DescrFixture.h"

namespace ctb {
namespace {

using testfix::Env;
using testfix::FixField;
using testfix::FixFile;
using testfix::FixTable;

// Table 1: 100 characters, key 1 = 10 characters at column 2 (file 1).
// Table 7: 60 characters on file 3, DEF 6: key 1 = parent (6) + custom (3) + progressive (5);
//          key 2 = 4 characters at column 51. Fields 1..6 of every kind.
// Table 14: variable-length (TXT "Y"). Every other table of the area set: 20 characters.
class AreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<FixTable> imp, tco;
    for (int16_t t : INITCLSAREE_::kAreaTables) {
      // Tables above 800 go to the TCO set on file 10 with 30 characters; the others go to IMP on
      // file 2.
      FixTable row = testfix::Tab(t, t > 800 ? 10 : 2, 0, t > 800 ? 30 : 20);
      if (t == 1) row = testfix::Tab(1, 1, 0, 100);
      if (t == 7) row = testfix::Tab(7, 3, 1, 60, " 6");
      // Marks table 14 as variable-length, so AreaSetValue never complains about its length.
      if (t == 14) row.txt = "y";
      (t > 800 ? tco : imp).push_back(row);
    }
    // File 3's key 1 has segments of 6, 3 and 5 characters at columns 1, 7 and 10, giving 14
    // characters from column 1; key 2 is 4 characters at column 51.
    testfix::WriteSet(env, "IMP",
                      {FixFile{1, 100, {{{2, 10}}}}, FixFile{2, 20, {{{1, 4}}}},
                       FixFile{3, 60, {{{1, 6}, {7, 3}, {10, 5}}, {{51, 4}}}}},
                      imp);
    testfix::WriteSet(env, "TCO", {FixFile{10, 30, {{{1, 3}}}}}, tco);
    // Each row is {mask, field, type, length, decimals, offset}, so table 7 has text at 30, type
    // 106 at 40, type 8 with 3 decimals at 44, type 9 at 60, type 7 at 68 and type 11 at 76.
    env.Write("VET_IMP.TAB", testfix::VetBytes({{15, 1, 1, 5, 0, 30},
                                                {15, 2, 106, 2, 0, 40},
                                                {15, 3, 8, 8, 3, 44},
                                                {15, 4, 9, 4, 0, 60},
                                                {15, 5, 7, 4, 3, 68},
                                                {15, 6, 11, 8, 0, 76}}));
    // Each ILI row is {table, first descriptor, count}: table 7 owns descriptors 0 to 5.
    env.Write("ILI_IMP.TAB", testfix::IliBytes({{7, 0, 6}}));
    env.Write("VET_TCO.TAB", testfix::VetBytes({{15, 1, 1, 3, 0, 0}}));
    // Table 802 is the only TCO table with a field, which is why Numcampi(802) is 1.
    env.Write("ILI_TCO.TAB", testfix::IliBytes({{802, 0, 1}}));
    ASSERT_TRUE(LoadRecordSets(vet, confind, "C:", testfix::kBasePath));
    // Only key 1 is answered, from the keys map for the current g_iTab; map::operator[] inserts an
    // empty entry for a table not set, so an unset table gets an empty key.
    areas.SetFormKey([this](int16_t iKey) { return iKey == 1 ? keys[areas.g_iTab] : std::string(); });
    areas.AreasCreate();
    // Creating the areas must raise no message box; any box fails setup with its text.
    ASSERT_TRUE(env.box.boxes.empty()) << env.LastBox();
  }

  Env env;
  Lib_CONFIND confind{env.utiwin, env.box, env.paths};
  Lib_GETVET vet{env.utiwin, env.box, env.paths};
  // Declared after confind and vet because its constructor takes references to them, and members
  // are built in declaration order.
  Lib_AREA areas{env.utiwin, confind, vet};
  std::map<int16_t, std::string> keys;  // key 1 that FormKey answers per table
};

TEST_F(AreaTest, CreatesEveryAreaOfTheSet) {
  for (int16_t t : INITCLSAREE_::kAreaTables) {
    ClsRs* rs = areas.AreaOf(t);
    // Every table of the set has an area carrying its own number, starting in buffer slot 1.
    ASSERT_NE(rs, nullptr) << t;
    EXPECT_EQ(rs->NumTabella(), t);
    EXPECT_EQ(rs->NumBuffer(), 1);
  }
  EXPECT_EQ(areas.AreaOf(1)->RecordLength(), 100);
  EXPECT_EQ(areas.AreaOf(7)->Numcampi(), 6);
  EXPECT_EQ(areas.AreaOf(802)->Numcampi(), 1);
  EXPECT_EQ(areas.AreaOf(801)->RecordLength(), 30);
  EXPECT_EQ(areas.AreaGetBuffer(), 1);
  EXPECT_TRUE(env.box.boxes.empty());

  // Table 2 has no area, so the lookup returns null and shows the out-of-range message, and
  // reading its value gives an empty string.
  EXPECT_EQ(areas.AreaOf(2), nullptr);  // not in the set
  EXPECT_EQ(env.LastBox(), "Indice fuori limite: AREA indice 2");
  EXPECT_EQ(areas.AreaGetValue(2), "");
}

TEST_F(AreaTest, LookupFollowsTheCurrentBufferSlot) {
  // AreaOf keeps the last area fetched; asking again for the same table returns it untouched,
  // while fetching another table first makes the next fetch reset the slot to the current one.
  ClsRs* rs7 = areas.AreaOf(7);
  // Moves every area, and the system slot, to slot 3.
  areas.AreaSetBufferAll(3);
  EXPECT_EQ(areas.AreaGetBuffer(), 3);
  EXPECT_EQ(rs7->NumBuffer(), 3);
  rs7->NumBuffer(1);                  // somebody moved the cached area
  EXPECT_EQ(areas.AreaOf(7), rs7);    // cached: the slot is set only when the system slot moved
  areas.AreaSetBufferAll(1);
  EXPECT_EQ(areas.AreaOf(7)->NumBuffer(), 1);
  // Fetched right after itself, table 1 keeps the slot 2 set by hand; after table 7 is fetched in
  // between, table 1 is reset to slot 1.
  areas.AreaOf(1)->NumBuffer(2);
  EXPECT_EQ(areas.AreaOf(1)->NumBuffer(), 2);  // cache hit keeps it
  EXPECT_EQ(areas.AreaOf(7)->NumBuffer(), 1);
  EXPECT_EQ(areas.AreaOf(1)->NumBuffer(), 1);  // fetched again: set to the current slot
}

TEST_F(AreaTest, NewRecordHoldsOnlyKeyOne) {
  // Key 1 of table 1 is 10 characters at column 2, so the record is "I", the key, and 89 zero
  // bytes, 100 in all.
  keys[1] = "0000000123";
  areas.g_iTab = 88;
  areas.AreaNewRecord(1);
  // AreaNewRecord also makes the table current, overwriting the 88.
  EXPECT_EQ(areas.g_iTab, 1);
  EXPECT_EQ(areas.AreaGetValue(1), "I0000000123" + std::string(89, '\0'));
  EXPECT_EQ(areas.AreaGetLen(1), 100);
  EXPECT_FALSE(areas.AreaIsUpd(1));
  // A new record is neither marked changed nor positioned.
  EXPECT_FALSE(areas.AreaHasPos(1));

  // Key 1 of table 7 spans three segments: 14 characters from column 1.
  keys[7] = "00012301400003";
  areas.AreaNewRecord(7);
  // Key 1 of table 7 starts at column 1, so it covers the leading "I" and column 15 stays zero.
  EXPECT_EQ(areas.AreaGetMid(7, 1, 15), std::string("00012301400003") + '\0');

  // Another key starts from the record as it is and writes sKey over its first segment.
  areas.AreaSetMid(7, 20, 3, "XYZ");
  // The 6-character value is cut to key 2's 4 characters at column 51; column 55 stays zero and
  // the "XYZ" at column 20 survives.
  areas.AreaNewRecordKey(7, 2, "ABCDEF");
  EXPECT_EQ(areas.AreaGetMid(7, 51, 5), std::string("ABCD") + '\0');
  EXPECT_EQ(areas.AreaGetMid(7, 20, 3), "XYZ");
  EXPECT_EQ(areas.AreaGetMid(7, 1, 1), "0");  // not restarted from "I"

  // Key 1 through AreaNewRecordKey uses FormKey, not sKey.
  keys[7] = "99999999999999";
  areas.AreaNewRecordKey(7, 1, "ignored");
  EXPECT_EQ(areas.AreaGetMid(7, 1, 14), "99999999999999");

  // A key without descriptors is not written.
  areas.AreaClear(7);
  // Key 5 has no descriptor: the cleared area comes back as 60 zero bytes with no key in it and no
  // message.
  areas.AreaNewRecordKey(7, 5, "QQQQ");
  EXPECT_EQ(areas.AreaGetValue(7), std::string(60, '\0'));
  EXPECT_TRUE(env.box.boxes.empty()) << env.LastBox();
}

TEST_F(AreaTest, KeyParts) {
  // The progressive is the last segment of key 1, 5 characters for table 7, so 7 is zero-padded to
  // "00007".
  areas.AreaSetKeyMov(7, 7);
  EXPECT_EQ(areas.AreaGetKeyMov(7), "00007");
  // A number wider than the segment is kept whole rather than cut.
  areas.AreaSetKeyMov(7, 1234567);
  EXPECT_EQ(areas.AreaGetKeyMov(7), "1234567");
  areas.AreaSetKeyMov(1, 3);  // last segment of key 1 of table 1: 10 characters
  EXPECT_EQ(areas.AreaGetKeyMov(1), "0000000003");
  areas.AreaSetKeyPadre(7, "000123");
  areas.AreaSetKeyCustom(7, "014");
  EXPECT_EQ(areas.AreaGetKeyPadre(7), "000123");
  EXPECT_EQ(areas.AreaGetKeyCustom(7), "014");
  // Parent and custom parts are kept apart from the record image, so clearing the record leaves
  // them.
  areas.AreaClear(7);  // key parts survive a clear
  EXPECT_EQ(areas.AreaGetKeyPadre(7), "000123");
}

TEST_F(AreaTest, WholeRecordAndPositions) {
  const std::string record(60, 'r');
  areas.AreaSetValue(7, record);
  EXPECT_EQ(areas.AreaGetValue(7), record);
  EXPECT_TRUE(env.box.boxes.empty());

  // A 70-character value on a 60-character table shows the length message and keeps the first 60
  // characters.
  areas.AreaSetValue(7, std::string(70, 'x'));  // wrong length: told, stored all the same
  EXPECT_EQ(env.LastBox(), "Lunghezza errata del record della tabella 7");
  EXPECT_EQ(areas.AreaGetValue(7), std::string(60, 'x'));
  // Counts the boxes so far, to prove the next two calls add none.
  const size_t boxes = env.box.boxes.size();
  areas.AreaSetValue(14, "short");  // variable-length table: no message
  areas.AreaSetValue(7, "");        // empty: no message
  EXPECT_EQ(env.box.boxes.size(), boxes);

  // AreaSetValueLen pads with zero bytes up to the length given, or cuts down to it.
  areas.AreaSetValueLen(801, "abc", 30);
  EXPECT_EQ(areas.AreaGetValue(801), "abc" + std::string(27, '\0'));
  areas.AreaSetValueLen(801, std::string(40, 'z'), 30);
  EXPECT_EQ(areas.AreaGetValue(801), std::string(30, 'z'));
  // On a 30-character record, writing 5 characters at column 29 keeps only "AB"; reading 10 from
  // column 27 stops at the end.
  areas.AreaSetMid(801, 29, 5, "ABCDE");  // cut at the record's end
  EXPECT_EQ(areas.AreaGetMid(801, 27, 10), "zzAB");

  areas.AreaSetValue(7, record);
  // A clear empties the value and length; field reads still see the zero-filled image.
  areas.AreaClear(7);
  EXPECT_EQ(areas.AreaGetValue(7), "");
  EXPECT_EQ(areas.AreaGetLen(7), 0);
  EXPECT_EQ(areas.AreaOf(7)->CampoString(30, 5, false), "     ");  // zero-filled image

  EXPECT_FALSE(areas.AreaHasPos(7));
  // With no position the area reports Lib_AREA::EmptyPos().
  EXPECT_EQ(areas.AreaGetPos(7), Lib_AREA::EmptyPos());
  areas.AreaSetPos(7, "\x01\x02\x03\x04");
  // Positions are kept per table, so resetting table 7 leaves table 1's until AreaResetPosAll.
  areas.AreaSetPos(1, "POS1");
  EXPECT_TRUE(areas.AreaHasPos(7));
  EXPECT_EQ(areas.AreaGetPos(7), "\x01\x02\x03\x04");
  areas.AreaResetPos(7);
  EXPECT_FALSE(areas.AreaHasPos(7));
  EXPECT_TRUE(areas.AreaHasPos(1));
  areas.AreaResetPosAll();
  EXPECT_FALSE(areas.AreaHasPos(1));
}

TEST_F(AreaTest, ChangeFlags) {
  EXPECT_FALSE(areas.AreaIsUpd(7));
  areas.AreaSetUpd(7);
  EXPECT_TRUE(areas.AreaIsUpd(7));
  areas.AreaResetUpd(7);
  EXPECT_FALSE(areas.AreaIsUpd(7));
  // The insert flag is separate from the change flag AreaIsUpd reports.
  areas.AreaSetIns(7);
  EXPECT_TRUE(areas.AreaOf(7)->AreaIns());
  EXPECT_FALSE(areas.AreaIsUpd(7));
}

TEST_F(AreaTest, FieldsByNumberInTheirStoredForm) {
  // Starts from a zeroed 60-character record with table 7 current.
  areas.AreaSetValue(7, std::string(60, '\0'));
  areas.g_iTab = 7;
  struct Case {
    int16_t campo;
    int16_t len;
    std::string raw;
  };
  // Raw values in stored form: text, MKI, MKD, MKL and MKS images, and a day-first date.
  const std::vector<Case> cases = {
      {1, 5, "AbC  "}, {2, 2, MKI(-12)}, {3, 8, MKD(1234.567)}, {4, 4, MKL(70000)},
      {5, 4, MKS(2.5f)}, {6, 8, "31122023"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.campo);
    areas.AreaLetField(7, c.campo, c.len, c.raw);
    // AreaGetField gives back the same form, including the day-first date.
    EXPECT_EQ(areas.AreaGetField(7, c.campo, c.len), c.raw);
  }
  ClsRs* rs = areas.AreaOf(7);
  // Read by offset, the stored images decode to the numbers written.
  EXPECT_EQ(rs->CampoInteger(40), -12);
  EXPECT_DOUBLE_EQ(rs->CampoDouble(44, 3, true), 1234.567);  // type 8 keeps every decimal
  EXPECT_EQ(rs->CampoLong(60), 70000);
  EXPECT_EQ(rs->GetDato(76, 12, 8), "20231231");  // dates are stored year first
  // Writing fields by number sets the area's change flag.
  EXPECT_TRUE(rs->AreaUpd());
}

TEST_F(AreaTest, OptionsForEveryArea) {
  // The first argument true turns on upper-case reading, so "abcde" at column 30 reads as "ABCDE";
  // the second, false, leaves NoWriteZero off on every area.
  areas.AreaSetOptionsAll(true, false);
  areas.AreaSetValue(7, std::string(29, '\0') + "abcde" + std::string(26, '\0'));
  EXPECT_EQ(areas.AreaOf(7)->CampoString(58, 5, false), "ABCDE");
  EXPECT_FALSE(areas.AreaOf(801)->NoWriteZero());
  // Only the second argument takes effect here, setting NoWriteZero on every area, 801 included.
  areas.AreaSetOptionsAll(false, true);
  EXPECT_TRUE(areas.AreaOf(801)->UcaseString());  // False changes nothing
  EXPECT_TRUE(areas.AreaOf(801)->NoWriteZero());
}

// The forced-data merge with a register and snapshots kept in memory; the field-number reader
// and writer handle text and double fields, as the buffer routines do.
class FakeForced : public ForcedDataContext {
 public:
  // A fake forced-data context: its answers come from the public flags, snapshots and XML document
  // below, and its field routines work on Lib_AREA through the current descriptor of Lib_GETVET.
  FakeForced(Lib_AREA& areas, Lib_GETVET& vet) : areas_(areas), vet_(vet) {}
  bool TransferActive() const override { return active; }
  bool ForzaDati() const override { return forza; }
  void SetDatiForzati() override { datiForzati = true; }
  // Returns false when no snapshot is held for the table; otherwise copies it into sRecord.
  bool SectionSnapshot(int16_t iTab, std::string& sRecord) const override {
    auto it = snapshots.find(iTab);
    if (it == snapshots.end()) return false;
    sRecord = it->second;
    return true;
  }
  // Null when hasRegister is false, which is how a transfer without a register is simulated.
  const pugi::xml_document* RegisterSnapshot() const override { return hasRegister ? &doc : nullptr; }
  // Reads the current descriptor's field of the current table: type base 8 as a double with its
  // decimals, its text in %.8g and empty for zero; any other type as raw text.
  void BufReadField(double& dValue, std::string& sText) override {
    const FieldDesc& d = vet_.Current();
    ClsRs* rs = areas_.AreaOf(areas_.g_iTab);
    if (Lib_GETVET::TypeBase(d.Tipo) == 8) {
      dValue = rs->CampoDouble(d.Prg, d.Dec, false);
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.8g", dValue);
      sText = dValue == 0 ? "" : buf;
    } else {
      sText = rs->GetDato(d.Prg, 1, d.Len);
    }
  }
  // Writes to the table given, through the current descriptor: type base 8 as a double with its
  // decimals, any other type as text.
  void BufWriteField(int16_t iTab, int16_t, double dValue, const std::string& sText) override {
    const FieldDesc& d = vet_.Current();
    ClsRs* rs = areas_.AreaOf(iTab);
    if (Lib_GETVET::TypeBase(d.Tipo) == 8)
      rs->CampoDouble(d.Prg, d.Dec, true, dValue);
    else
      rs->CampoString(d.Prg, d.Len, false, sText);
  }

  // Flags answered by the context; datiForzati records that the merge called SetDatiForzati.
  bool active = true, forza = true, datiForzati = false, hasRegister = true;
  std::map<int16_t, std::string> snapshots;
  pugi::xml_document doc;

 private:
  Lib_AREA& areas_;
  Lib_GETVET& vet_;
};

class AreaForcedTest : public AreaTest {
 protected:
  void SetUp() override {
    AreaTest::SetUp();
    // From here on, AreaIsUpd merges table 7 through forced.
    areas.SetForcedData(&forced);
    // As stored before the transfer: field 1 "AAAAA" (changed by hand from the "CCCCC" that
    // the last transfer wrote), field 3 12.5 (as the last transfer wrote it).
    areas.AreaSetValue(7, std::string(60, '\0'));
    areas.AreaOf(7)->CampoString(30, 5, false, "AAAAA");
    areas.AreaOf(7)->CampoDouble(44, 3, true, 12.5);
    // The record as stored before the transfer, also kept as table 7's section snapshot.
    orig = areas.AreaGetValue(7);
    forced.snapshots[7] = orig;
    // The register holds the last transfer's values: "CCCCC" for field 1 and "12,50", with a
    // decimal comma, for field 3.
    ASSERT_TRUE(forced.doc.load_string(
        "<ROOT><TAB007><IP001 from=\"CTB\">CCCCC</IP001><IP003 from=\"CTB\">12,50</IP003></TAB007>"
        "<TAB070><IP001 from=\"CTB\">x</IP001></TAB070></ROOT>"));
    // Clears the flag set while building the record, so each test starts unchanged.
    areas.AreaResetUpd(7);
    // An unrelated current table, used to check the merge leaves g_iTab as it was.
    areas.g_iTab = 55;
  }
  std::string orig;
  FakeForced forced{areas, vet};
};

TEST_F(AreaForcedTest, HandChangedFieldKeepsTheStoredValue) {
  // Field 1 stored "AAAAA" differs from the register's "CCCCC", so it counts as changed by hand
  // and keeps "AAAAA"; field 3 stored 12.5 equals the register's 12,50, so it takes the new 20.0.
  areas.AreaOf(7)->CampoString(30, 5, false, "BBBBB");  // this transfer's values
  areas.AreaOf(7)->CampoDouble(44, 3, true, 20.0);
  EXPECT_TRUE(areas.AreaIsUpd(7));
  EXPECT_TRUE(forced.datiForzati);
  EXPECT_EQ(areas.AreaOf(7)->CampoString(30, 5, false), "AAAAA");        // kept by hand
  EXPECT_DOUBLE_EQ(areas.AreaOf(7)->CampoDouble(44, 3, true), 20.0);     // 12,50 equals 12.5: new value
  EXPECT_EQ(areas.g_iTab, 55);
}

TEST_F(AreaForcedTest, OnlyAHandChangedDifferenceIsNoChange) {
  // The only new value falls on a hand-changed field, so the merge restores the stored record and
  // the area reports no change.
  areas.AreaOf(7)->CampoString(30, 5, false, "BBBBB");
  EXPECT_TRUE(areas.AreaOf(7)->AreaUpd());
  EXPECT_FALSE(areas.AreaIsUpd(7));
  EXPECT_EQ(areas.AreaGetValue(7), orig);
}

TEST_F(AreaForcedTest, InactiveOrWithoutRegisterLeavesTheRecord) {
  areas.AreaOf(7)->CampoString(30, 5, false, "BBBBB");
  const std::string built = areas.AreaGetValue(7);
  // Variant 0 is an inactive transfer, 1 turns ForzaDati off, 2 has no register; each leaves the
  // built record as it is and reports it changed.
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    forced.active = variant != 0;
    forced.forza = variant != 1;
    forced.hasRegister = variant != 2;
    EXPECT_TRUE(areas.AreaIsUpd(7));
    EXPECT_EQ(areas.AreaGetValue(7), built);
  }
}

TEST(AreaNormalise, RegisterValues) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"12,50", "12.5"}, {" 12,5 ", "12.5"}, {"10,00", "10"}, {"0,00", ""},
      {"-0,25", "-0.25"}, {"100", "100"},    {"1,05", "1.05"}};
  // Decimal commas become points, spaces are trimmed, trailing decimal zeros are dropped, and zero
  // becomes empty text.
  for (const auto& [in, out] : cases) EXPECT_EQ(Lib_AREA::NormaliseRegisterText(in), out) << in;
}

}  // namespace
}  // namespace ctb
