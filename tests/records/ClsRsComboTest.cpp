/*
 * Tests how the record area checks values written to combo fields against lists from a combo
 * source. Wrong values are replaced by the list's first value. Messages 90072 and 90073 of the
 * fixture's catalogue go to the recording box only when the debug switch answers true. FakeCombos
 * supplies a table tree and the lists. The fixture's area is rebound per table, and each case
 * clears the store and the box first. A last test checks FindComboList's search over keys sorted
 * as table and field numbers in three digits each.
 */
#include <algorithm>
#include <map>

#include "platform/Qpro.h"
#include "records/ClsRs.h"
#include "records/ClsRsCombo.h"
#include "tests/records/ClsRsTestFixture.h"

namespace ctb::test {
namespace {

// A table tree of tables 7 (checked) and 8 (SKIPCMBVALUE "y"); table 9 has no entry.
class FakeCombos : public ComboSource {
 public:
  // A table counts as present in the tree only when it has an entry in skip, so table 9 is absent
  // although it has a list.
  bool HasTable(int16_t iTab) const override { return skip.count(iTab) != 0; }
  std::string SkipComboValue(int16_t iTab) const override {
    auto it = skip.find(iTab);
    return it == skip.end() ? "" : it->second;
  }
  const std::vector<ComboList>& ComboLists() const override { return lists; }

  // Table 7 maps to an empty skip value and table 8 to "y"; SkipComboValue gives "" for any other
  // table.
  std::map<int16_t, std::string> skip{{7, ""}, {8, "y"}};
  // Keys join the table and field numbers in three digits each. The shown messages trim the
  // trailing blanks of the name and the descriptions. The sixth member is the DisableCheck text
  // and the last the allowed values, binary images for the type-106 field.
  std::vector<ComboList> lists{
      {"007012", "CAMPO  ", "Descr campo  ", "Tabella Sette  ", 1, "0", {"A", "B"}},
      {"007013", "LIBERO", "Libero", "Tabella Sette", 1, "1", {"A", "B"}},
      {"007014", "NUMERO", "Numero", "Tabella Sette", 106, "0", {MKI(1), MKI(5)}},
      {"007015", "VUOTO", "Vuoto", "Tabella Sette", 1, "0", {}},
      {"007016", "LUNGO", "Lungo", "Tabella Sette", 1, "0", {"AB ", "CD", "XY  Z"}},
      {"008012", "ALTRO", "Altro", "Tabella Otto", 1, "0", {"A"}},
      {"009012", "NOTREE", "No tree", "Tabella Nove", 1, "0", {"A"}},
  };
};

class ClsRsComboTest : public ClsRsFixture {
 protected:
  void SetUp() override {
    ClsRsFixture::SetUp();
    rs_.SetComboSource(&combos_);
    // The switch counts each call, so tests can prove when the area asks it.
    rs_.SetDebugSwitch([this] {
      ++debugAsked_;
      return debug_;
    });
  }
  // An area of table iTab sharing the fixture's catalogue, source and switch.
  void Rebind(int16_t iTab) { rs_.Init(&store_, kLen, iTab, 20, 0); }
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const auto& b : box_.boxes) texts.push_back(b.text);
    return texts;
  }

  FakeCombos combos_;
  bool debug_ = true;
  int debugAsked_ = 0;
};

TEST_F(ClsRsComboTest, StringValuesAreCheckedAgainstTheList) {
  const struct {
    int16_t iTab;
    int iIp, iLen;
    std::string written, stored;
    bool debug;
    std::vector<std::string> shown;
  } cases[] = {
      {7, 12, 1, "B", "B", true, {}},
      {7, 12, 1, "A", "A", true, {}},
      {7, 12, 1, "C", "A", true, {"Tabella Sette|007.CAMPO|Descr campo|C"}},
      {7, 12, 1, "C", "A", false, {}},
      {7, 12, 3, "B", "B  ", true, {}},  // equal after padding
      {7, 12, 3, "C", "A  ", true, {"Tabella Sette|007.CAMPO|Descr campo|C  "}},
      {7, 13, 1, "C", "C", true, {}},    // DisableCheck other than "0"
      {7, 15, 1, "C", "C", true, {}},    // a list without values keeps the value
      {7, 16, 2, "AB", "AB", true, {}},  // a longer list value matches when its cut part is blank
      {7, 16, 2, "XY", "AB", true, {"Tabella Sette|007.LUNGO|Lungo|XY"}},
      {7, 99, 1, "C", "C", true, {"Combo assente: tabella 7 campo 99"}},
      {7, 99, 1, "C", "C", false, {}},
      {8, 99, 1, "C", "C", true, {}},    // SKIPCMBVALUE "y" silences 90072
      {8, 12, 1, "C", "A", true, {"Tabella Otto|008.ALTRO|Altro|C"}},
      {9, 12, 1, "C", "C", true, {}},    // no entry in the table tree: passes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.iTab << "/" << c.iIp << " " << c.written);
    store_.assign(kLen, '\0');
    box_.boxes.clear();
    Rebind(c.iTab);
    debug_ = c.debug;
    // Arguments are field number, field position, length, the ASCII-number flag and the value.
    // Reading back through the same call shows the stored form, checked or replaced.
    rs_.CampoComboString(c.iIp, 20, c.iLen, false, c.written);
    EXPECT_EQ(At(20, c.iLen), c.stored);
    EXPECT_EQ(rs_.CampoComboString(c.iIp, 20, c.iLen, false), c.stored);
    // The store was zero-filled and every stored result is non-blank, so each case counts as a
    // change.
    EXPECT_TRUE(rs_.AreaUpd());
    EXPECT_EQ(Shown(), c.shown);
  }
}

TEST_F(ClsRsComboTest, IntegerValuesAreCheckedAndGivenBack) {
  int16_t value = 5;
  rs_.CampoComboInteger(14, 10, value);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(rs_.CampoComboInteger(14, 10), 5);
  EXPECT_TRUE(Shown().empty());

  value = 3;
  rs_.CampoComboInteger(14, 10, value);
  // The integer passed by reference gets the replacement, and the message shows the rejected value
  // as a number.
  EXPECT_EQ(value, 1);  // replaced by the first value
  EXPECT_EQ(At(10, 2), MKI(1));
  EXPECT_EQ(Shown(), std::vector<std::string>{"Tabella Sette|007.NUMERO|Numero|3"});
}

TEST_F(ClsRsComboTest, NoWriteZeroAppliesBeforeTheCheck) {
  rs_.NoWriteZero(true);
  combos_.lists[0].Values = {" ", "1"};
  // With NoWriteZero and the ASCII-number flag, "0" becomes a blank before the check. The blank is
  // in the list and equals the zero-filled field, so nothing is written or flagged.
  rs_.CampoComboString(12, 20, 1, true, "0");
  EXPECT_EQ(At(20, 1), std::string(1, '\0'));  // blank equals the zero-filled field
  EXPECT_FALSE(rs_.AreaUpd());
  EXPECT_TRUE(Shown().empty());
}

TEST_F(ClsRsComboTest, ReplacementIsComparedBeforeWriting) {
  Put(20, "A");
  debug_ = false;
  // The replacement equals what is stored, so the write is skipped and no flag is set.
  rs_.CampoComboString(12, 20, 1, false, "Z");  // replaced by A, which is already there
  EXPECT_EQ(At(20, 1), "A");
  EXPECT_FALSE(rs_.AreaUpd());
}

TEST_F(ClsRsComboTest, WithoutListsEveryValuePasses) {
  combos_.lists.clear();
  rs_.CampoComboString(12, 20, 1, false, "C");
  EXPECT_EQ(At(20, 1), "C");
  // A null source is allowed and, like an empty list set, lets every value through.
  rs_.SetComboSource(nullptr);
  rs_.CampoComboString(12, 20, 1, false, "D");
  EXPECT_EQ(At(20, 1), "D");
  EXPECT_TRUE(Shown().empty());
}

TEST_F(ClsRsComboTest, DebugSwitchIsAskedAtEachCheckThatWouldShow) {
  rs_.CampoComboString(12, 20, 1, false, "B");  // passes: not asked
  EXPECT_EQ(debugAsked_, 0);
  // Only a failing check asks the switch: this call asks and shows, the next asks and stays
  // silent.
  rs_.CampoComboString(12, 20, 1, false, "C");
  debug_ = false;
  rs_.CampoComboString(12, 20, 1, false, "C");
  EXPECT_EQ(debugAsked_, 2);
  EXPECT_EQ(Shown().size(), 1u);

  // An empty switch counts as off, so even the missing-combo message for field 99 is not shown.
  rs_.SetDebugSwitch({});  // no switch: off
  rs_.CampoComboString(99, 20, 1, false, "C");
  EXPECT_TRUE(Shown().size() == 1u);
}

// ComboCheck takes the stored form and returns it or its replacement. It leaves the store and the
// flags untouched.
TEST_F(ClsRsComboTest, CheckAloneServesStoredForms) {
  EXPECT_EQ(rs_.ComboCheck(7, 12, "C"), "A");
  EXPECT_EQ(rs_.ComboCheck(7, 14, MKI(7)), MKI(1));
  EXPECT_EQ(rs_.ComboCheck(7, 14, MKI(5)), MKI(5));
  EXPECT_EQ(store_, std::string(kLen, '\0'));
  EXPECT_FALSE(rs_.AreaUpd());
}

// The only allowed value is set to an image that differs from the case's image, so every case is
// rejected. Type 8 is then shown with eight decimals, while type 28 shows all its digits.
TEST_F(ClsRsComboTest, RejectedBinaryValuesAreShownAsNumbers) {
  const struct {
    int type;
    std::string image, shown;
  } cases[] = {
      {6, MKI(-3), "-3"},
      {7, MKS(2.5f), "2.5"},
      {8, MKD(1.123456789), "1.12345679"},
      {9, MKL(70000), "70000"},
      {28, MKD(1.123456789), "1.123456789"},
  };
  for (const auto& c : cases) {
    box_.boxes.clear();
    combos_.lists[2].FieldType = c.type;
    combos_.lists[2].Values = {std::string(c.image.size(), '\x7f')};
    rs_.ComboCheck(7, 14, c.image);
    EXPECT_EQ(Shown(), std::vector<std::string>{"Tabella Sette|007.NUMERO|Numero|" + c.shown})
        << c.type;
  }
}

// Thirty tables with fields 1, 4, 7 … 28 give 300 sorted keys. Each is found as a pointer into the
// vector. Field 2 falls between keys, and keys below the first, above the last or in an empty
// vector give nullptr.
TEST(ClsRsComboFindTest, BinarySearchFindsEveryKey) {
  std::vector<ComboList> lists;
  for (int t = 1; t <= 30; ++t)
    for (int f = 1; f <= 30; f += 3) {
      char key[8];
      std::snprintf(key, sizeof key, "%03d%03d", t, f);
      lists.push_back({key, "", "", "", 1, "0", {}});
    }
  std::sort(lists.begin(), lists.end(), [](auto& a, auto& b) { return a.Key < b.Key; });
  for (const ComboList& l : lists) EXPECT_EQ(FindComboList(lists, l.Key), &l);
  EXPECT_EQ(FindComboList(lists, "001002"), nullptr);
  EXPECT_EQ(FindComboList(lists, "999999"), nullptr);
  EXPECT_EQ(FindComboList(lists, "000000"), nullptr);
  EXPECT_EQ(FindComboList({}, "001001"), nullptr);
}

}  // namespace
}  // namespace ctb::test
