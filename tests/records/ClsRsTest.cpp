/*
 * Tests the record area bound to the fixture's store. Text, binary numbers, rounded reals, dates
 * and memos are read and written by position. Each writer compares with the current field before
 * writing and only ever sets the update and insert flags. Whole-record Value reads and writes fit
 * the record length and carry an optional variable tail. Separate buffer slots keep their own
 * image, flags, position and keys. Writes past the record and calls on an unbound area do nothing.
 */
#include "records/ClsRs.h"

#include <functional>

#include "platform/Qpro.h"
#include "tests/records/ClsRsTestFixture.h"

namespace ctb::test {
namespace {

// Four NULs are the empty record position, equal to ClsRs::kEmptyPos.
const std::string kNul4(4, '\0');

using ClsRsTest = ClsRsFixture;

// The fixture binds table 7 with 20 fields and no length field. A zero-filled record reads blanks
// as text and as a date, and zero as a number.
TEST_F(ClsRsTest, FreshAreaIsEmptyAndUnchanged) {
  EXPECT_FALSE(rs_.AreaUpd());
  EXPECT_FALSE(rs_.AreaIns());
  EXPECT_EQ(rs_.BtrRecIdx(), kNul4);
  EXPECT_EQ(rs_.BtrRecIdx(), ClsRs::kEmptyPos);
  EXPECT_EQ(rs_.KeyPadre(), "");
  EXPECT_EQ(rs_.KeyCustom(), "");
  EXPECT_EQ(rs_.KeyMov(), "");
  EXPECT_EQ(rs_.NumBuffer(), 1);
  EXPECT_EQ(rs_.NumTabella(), 7);
  EXPECT_EQ(rs_.Numcampi(), 20);
  EXPECT_EQ(rs_.Value(), "");
  EXPECT_EQ(rs_.LenBuffer(), 0);
  EXPECT_EQ(rs_.CampoString(10, 6, false), "      ");  // cleared record reads blanks
  EXPECT_EQ(rs_.CampoInteger(10), 0);
  EXPECT_EQ(rs_.CampoDouble(10, 3, false), 0.0);
  EXPECT_EQ(rs_.CampoDate(10, 8), "        ");
}

// Init keeps whatever the store already holds. A store shorter than the record is padded with NULs
// up to the given length.
TEST_F(ClsRsTest, InitBindsWithoutClearing) {
  std::string store = "HELLO";
  store.resize(20, '\0');
  ClsRs rs(msg_);
  rs.Init(&store, 20, 3, 4, 0);
  EXPECT_EQ(rs.CampoString(0, 5, false), "HELLO");
  EXPECT_EQ(rs.Value(), "");  // bound, but the slot is empty until a Value write

  std::string shortStore = "AB";
  rs.Init(&shortStore, 10, 3, 4, 0);
  EXPECT_EQ(shortStore, std::string("AB") + std::string(8, '\0'));
}

// The position is fitted to four characters, cut or padded with blanks; the key parts come back as
// given.
TEST_F(ClsRsTest, KeyPartsAndPosition) {
  rs_.KeyPadre("000123");
  rs_.KeyCustom("C");
  rs_.KeyMov("00007");
  EXPECT_EQ(rs_.KeyPadre(), "000123");
  EXPECT_EQ(rs_.KeyCustom(), "C");
  EXPECT_EQ(rs_.KeyMov(), "00007");
  rs_.BtrRecIdx("ABCDEF");
  EXPECT_EQ(rs_.BtrRecIdx(), "ABCD");
  rs_.BtrRecIdx("AB");
  EXPECT_EQ(rs_.BtrRecIdx(), "AB  ");
  rs_.BtrRecIdx(kNul4);
  EXPECT_EQ(rs_.BtrRecIdx(), kNul4);
}

// NULs in the text become blanks, leading blanks are kept, and the text is padded or cut to the
// field length. At halves the position, so position 74 starts at offset 37.
TEST_F(ClsRsTest, TextWriteIsLeftJustifiedAndCut) {
  const struct {
    std::string written, stored;
  } cases[] = {
      {"ABC", "ABC  "}, {"ABCDEFG", "ABCDE"}, {std::string("A\0B", 3), "A B  "}, {"  X", "  X  "},
  };
  for (const auto& c : cases) {
    rs_.CampoString(74, 5, false, c.written);
    EXPECT_EQ(At(74, 5), c.stored) << c.written;
    EXPECT_EQ(rs_.CampoString(74, 5, false), c.stored);
  }
  rs_.CampoString(74, 5, false, "ABC");
  EXPECT_EQ(store_.substr(37, 5), "ABC  ");  // iPrg 74 is record column 38
}

// Blanks compare equal to NULs. Empty or blank text into a zero-filled field therefore changes
// nothing and sets no flag. Over real text it writes blanks and sets both flags.
TEST_F(ClsRsTest, EmptyTextIntoZeroFilledFieldStoresNothing) {
  rs_.CampoString(20, 5, false, "");
  EXPECT_FALSE(rs_.AreaUpd());
  EXPECT_EQ(At(20, 5), std::string(5, '\0'));
  rs_.CampoString(20, 5, false, "     ");
  EXPECT_FALSE(rs_.AreaUpd());
  EXPECT_EQ(At(20, 5), std::string(5, '\0'));

  Put(20, "ABC");
  rs_.CampoString(20, 5, false, "");
  EXPECT_TRUE(rs_.AreaUpd());
  EXPECT_TRUE(rs_.AreaIns());
  EXPECT_EQ(At(20, 5), "     ");
}

// The Windows-1252 accented letters are upper-cased too. Only string and combo-string reads are
// affected; the store and GetDato keep the original case.
TEST_F(ClsRsTest, UcaseStringUpperCasesOnReadOnly) {
  rs_.CampoString(0, 6, false, "abc\xe0\xe9x");  // Windows-1252 à é
  EXPECT_EQ(rs_.CampoString(0, 6, false), "abc\xe0\xe9x");
  rs_.UcaseString(true);
  EXPECT_TRUE(rs_.UcaseString());
  EXPECT_EQ(rs_.CampoString(0, 6, false), "ABC\xc0\xc9X");
  EXPECT_EQ(rs_.CampoComboString(1, 0, 6, false), "ABC\xc0\xc9X");
  EXPECT_EQ(At(0, 6), "abc\xe0\xe9x");
  EXPECT_EQ(rs_.GetDato(0, 1, 6), "abc\xe0\xe9x");  // GetDato never upper-cases
  EXPECT_EQ(rs_.CampoString(40, 3, false), "   ");
}

// With both NoWriteZero and the ASCII-number flag set, text whose leading number is zero is stored
// as blanks. So "000" and "0,50" blank a field holding 123, and zero over a NUL field changes
// nothing. If either flag is off, the text is stored as written.
TEST_F(ClsRsTest, NoWriteZeroBlanksZeroAsciiNumbers) {
  const std::string nul5(5, '\0');
  const struct {
    bool noWriteZero, numAscii;
    std::string current, written, stored;
    bool changed;
  } cases[] = {
      {true, true, "123  ", "000", "     ", true},
      {true, true, nul5, "0,00", nul5, false},
      {true, true, nul5, "0", nul5, false},
      {true, true, nul5, "  -0.0", nul5, false},
      {true, true, "123  ", "0,50", "     ", true},  // 0,50 reads as 0
      {true, true, nul5, "1.5", "1.5  ", true},
      {true, false, "123  ", "000", "000  ", true},
      {false, true, "123  ", "000", "000  ", true},
      {false, true, nul5, "0", "0    ", true},
  };
  for (const auto& c : cases) {
    Put(30, c.current);
    ResetFlags();
    rs_.NoWriteZero(c.noWriteZero);
    rs_.CampoString(30, 5, c.numAscii, c.written);
    EXPECT_EQ(At(30, 5), c.stored) << c.written;
    EXPECT_EQ(rs_.AreaUpd(), c.changed) << c.written;
    EXPECT_EQ(rs_.AreaIns(), c.changed) << c.written;
  }
}

// Compare-before-write for every writer: the first write changes the field, the same value
// again changes nothing (not even the flags), another value changes it again.
struct WriteCase {
  const char* name;
  std::function<void(ClsRs&)> first, same, other;
};

TEST_F(ClsRsTest, EveryWriterComparesBeforeItWrites) {
  // The second call in each case writes a value that reads the same: padding or a NUL where a
  // blank is expected, the same number in another type, or a number as digits. Single and
  // rounded-double fields compare the given value with the field's reading under the rounding
  // rule, so a stored 1.239 matches 1.24. With the all-decimals flag the double comparison holds
  // at eight decimals instead. Memo and type-12 writes compare raw bytes, so NULs, blanks and case
  // differ.
  const WriteCase cases[] = {
      {"string", [](ClsRs& r) { r.CampoString(10, 4, false, "AB"); },
       [](ClsRs& r) { r.CampoString(10, 4, false, std::string("AB\0", 3)); },
       [](ClsRs& r) { r.CampoString(10, 4, false, "AC"); }},
      {"integer", [](ClsRs& r) { r.CampoInteger(10, -5); }, [](ClsRs& r) { r.CampoInteger(10, -5); },
       [](ClsRs& r) { r.CampoInteger(10, 5); }},
      {"long", [](ClsRs& r) { r.CampoLong(10, 70000); }, [](ClsRs& r) { r.CampoLong(10, 70000); },
       [](ClsRs& r) { r.CampoLong(10, -70000); }},
      {"single", [](ClsRs& r) { r.CampoSingle(10, 3, 1.239f); },
       [](ClsRs& r) { r.CampoSingle(10, 3, 1.24f); },  // reads back rounded to 1.24
       [](ClsRs& r) { r.CampoSingle(10, 3, 1.25f); }},
      {"double", [](ClsRs& r) { r.CampoDouble(10, 3, false, 10.5); },
       [](ClsRs& r) { r.CampoDouble(10, 3, false, 10.5); },
       [](ClsRs& r) { r.CampoDouble(10, 3, false, 10.504); }},
      {"double rounded", [](ClsRs& r) { r.CampoDouble(10, 3, false, 1.239); },
       [](ClsRs& r) { r.CampoDouble(10, 3, false, 1.24); },
       [](ClsRs& r) { r.CampoDouble(10, 3, true, 1.24); }},
      {"double 8 decimals", [](ClsRs& r) { r.CampoDouble(10, 3, true, 10.5); },
       [](ClsRs& r) { r.CampoDouble(10, 3, true, 10.500000001); },
       [](ClsRs& r) { r.CampoDouble(10, 3, true, 10.50000001); }},
      {"date", [](ClsRs& r) { r.CampoDate(10, 8, "31122023"); },
       [](ClsRs& r) { r.CampoDate(10, 8, "31122023"); },
       [](ClsRs& r) { r.CampoDate(10, 8, "30122023"); }},
      {"memo", [](ClsRs& r) { r.CampoMemo(10, 3, std::string("A\0B", 3)); },
       [](ClsRs& r) { r.CampoMemo(10, 3, std::string("A\0B", 3)); },
       [](ClsRs& r) { r.CampoMemo(10, 3, "A B"); }},  // memo keeps NULs distinct from blanks
      {"combo string", [](ClsRs& r) { r.CampoComboString(3, 10, 2, false, "X"); },
       [](ClsRs& r) { r.CampoComboString(3, 10, 2, false, "X "); },
       [](ClsRs& r) { r.CampoComboString(3, 10, 2, false, "Y"); }},
      {"combo integer", [](ClsRs& r) { int16_t v = 4; r.CampoComboInteger(3, 10, v); },
       [](ClsRs& r) { int16_t v = 4; r.CampoComboInteger(3, 10, v); },
       [](ClsRs& r) { int16_t v = 3; r.CampoComboInteger(3, 10, v); }},
      {"LetDato text", [](ClsRs& r) { r.LetDato(10, std::string("Q"), 4, 2, 0); },
       [](ClsRs& r) { r.LetDato(10, std::string("Q"), 10, 2, 0); },
       [](ClsRs& r) { r.LetDato(10, std::string("R"), 2, 2, 0); }},
      {"LetDato 6", [](ClsRs& r) { r.LetDato(10, int16_t{9}, 6, 2, 0); },
       [](ClsRs& r) { r.LetDato(10, 9.0, 6, 2, 0); },
       [](ClsRs& r) { r.LetDato(10, int16_t{8}, 6, 2, 0); }},
      {"LetDato 7", [](ClsRs& r) { r.LetDato(10, 2.5f, 7, 4, 3); },
       [](ClsRs& r) { r.LetDato(10, 2.5, 7, 4, 3); },
       [](ClsRs& r) { r.LetDato(10, 2.75f, 7, 4, 3); }},
      {"LetDato 8", [](ClsRs& r) { r.LetDato(10, 1.239, 8, 8, 3); },
       [](ClsRs& r) { r.LetDato(10, 1.239, 8, 8, 3); },
       [](ClsRs& r) { r.LetDato(10, 1.24, 8, 8, 3); }},  // all decimals: 1.24 differs
      {"LetDato 28", [](ClsRs& r) { r.LetDato(10, 1.239, 28, 8, 3); },
       [](ClsRs& r) { r.LetDato(10, 1.24, 28, 8, 3); },  // rounded reading: 1.24 equals
       [](ClsRs& r) { r.LetDato(10, 1.25, 28, 8, 3); }},
      {"LetDato 9", [](ClsRs& r) { r.LetDato(10, int32_t{123456}, 9, 4, 0); },
       [](ClsRs& r) { r.LetDato(10, std::string("123456"), 9, 4, 0); },
       [](ClsRs& r) { r.LetDato(10, int32_t{123457}, 9, 4, 0); }},
      {"LetDato 11", [](ClsRs& r) { r.LetDato(10, std::string("0123"), 11, 4, 0); },
       [](ClsRs& r) { r.LetDato(10, std::string("0123"), 11, 4, 0); },
       [](ClsRs& r) { r.LetDato(10, std::string("0223"), 11, 4, 0); }},
      {"LetDato 12", [](ClsRs& r) { r.LetDato(10, std::string("mm"), 12, 2, 0); },
       [](ClsRs& r) { r.LetDato(10, std::string("mm"), 12, 2, 0); },
       [](ClsRs& r) { r.LetDato(10, std::string("mM"), 12, 2, 0); }},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a zero-filled record, so the first write always changes it.
    store_.assign(kLen, '\0');
    ResetFlags();
    c.first(rs_);
    EXPECT_TRUE(rs_.AreaUpd());
    EXPECT_TRUE(rs_.AreaIns());
    const std::string image = store_;
    EXPECT_NE(image, std::string(kLen, '\0'));

    ResetFlags();
    c.same(rs_);
    EXPECT_FALSE(rs_.AreaUpd());
    EXPECT_FALSE(rs_.AreaIns());
    EXPECT_EQ(store_, image);

    // The flags are not reset here; after the quiet second call they must be set again by the
    // third.
    c.other(rs_);
    EXPECT_TRUE(rs_.AreaUpd());
    EXPECT_TRUE(rs_.AreaIns());
    EXPECT_NE(store_, image);
  }
}

// Writers set flags but never clear them. Rewriting the same value after AreaIns(false) leaves it
// false while AreaUpd stays true.
TEST_F(ClsRsTest, FlagsAreOnlySetNeverClearedByWriters) {
  rs_.CampoInteger(0, 1);
  rs_.AreaIns(false);
  rs_.CampoInteger(0, 1);
  EXPECT_TRUE(rs_.AreaUpd());
  EXPECT_FALSE(rs_.AreaIns());
}

// Integers take two bytes, longs and singles four, and doubles eight, in the images MKI, MKL, MKS
// and MKD build. Doubles are stored unrounded.
TEST_F(ClsRsTest, BinaryFieldsHoldTheirImages) {
  rs_.CampoInteger(74, -2);
  EXPECT_EQ(store_.substr(37, 2), MKI(-2));
  EXPECT_EQ(rs_.CampoInteger(74), -2);
  rs_.CampoLong(4, -123456789);
  EXPECT_EQ(At(4, 4), MKL(-123456789));
  EXPECT_EQ(rs_.CampoLong(4), -123456789);
  rs_.CampoSingle(20, 3, 1.5f);
  EXPECT_EQ(At(20, 4), MKS(1.5f));
  rs_.CampoDouble(40, 3, false, 1234.567);
  EXPECT_EQ(At(40, 8), MKD(1234.567));  // stored unrounded
  EXPECT_DOUBLE_EQ(rs_.CampoDouble(40, 3, true), 1234.567);
}

// As in the codec test, iDec 0 drops the fraction: 10.5 reads 10 and -10.5 at iDec 1 reads -10.
// The all-decimals flag reads the stored value unrounded.
TEST_F(ClsRsTest, RealsReadThroughTheRoundingRule) {
  const struct {
    double stored;
    int iDec;
    bool all;
    double read;
  } cases[] = {
      {1234.567, 3, false, 1234.56}, {1234.569, 3, false, 1234.57}, {-7.9, 0, false, -7},
      {1234.567, 3, true, 1234.567}, {1.239, 3, false, 1.24},       {1.2345, 3, false, 1.23},
      {10.5, 0, false, 10},          {-10.5, 1, false, -10},        {0.123456789, 3, true, 0.123456789},
  };
  for (const auto& c : cases) {
    Put(8, MKD(c.stored));
    EXPECT_DOUBLE_EQ(rs_.CampoDouble(8, c.iDec, c.all), c.read) << c.stored << " iDec " << c.iDec;
  }
  const struct {
    float stored;
    int iDec;
    float read;
  } singles[] = {{1.239f, 3, 1.24f}, {1.2345f, 3, 1.23f}, {-7.9f, 0, -7.0f}, {2.5f, 3, 2.5f},
                  {1234.569f, 3, 1234.57f}, {0.7f, 1, 0.0f}, {0.9f, 1, 1.0f}};
  for (const auto& c : singles) {
    Put(8, MKS(c.stored));
    EXPECT_FLOAT_EQ(rs_.CampoSingle(8, c.iDec), c.read) << c.stored;
  }
}

// The given value is stored as it is, even though it reads back rounded at iDec 3 as 10.5.
TEST_F(ClsRsTest, DoubleWriteStoresTheValueAsGiven) {
  Put(8, MKD(10.5));
  rs_.CampoDouble(8, 3, false, 10.504);
  EXPECT_TRUE(rs_.AreaUpd());
  EXPECT_EQ(At(8, 8), MKD(10.504));
  EXPECT_DOUBLE_EQ(rs_.CampoDouble(8, 3, false), 10.5);
}

// A short date is blank-padded before reordering, so "3112" in eight characters stores "    1231"
// and reads "3112    ". A long one is cut, and NULs become blanks. GetDato with type 11 gives the
// same shown form.
TEST_F(ClsRsTest, DatesAreStoredYearFirst) {
  const struct {
    int iLen;
    std::string written, stored, read;
  } cases[] = {
      {8, "31122023", "20231231", "31122023"},
      {6, "311223", "231231", "311223"},
      {4, "1223", "2312", "1223"},
      {5, "ABCDE", "ABCDE", "ABCDE"},
      {8, "3112", "    1231", "3112    "},
      {8, "311220231", "20231231", "31122023"},
      {4, std::string("12\0\0", 4), "  12", "12  "},
  };
  for (const auto& c : cases) {
    store_.assign(kLen, '\0');
    rs_.CampoDate(50, c.iLen, c.written);
    EXPECT_EQ(At(50, c.iLen), c.stored) << c.written;
    EXPECT_EQ(rs_.CampoDate(50, c.iLen), c.read) << c.written;
    EXPECT_EQ(rs_.GetDato(50, 11, c.iLen), c.read) << c.written;
  }
  store_.assign(kLen, '\0');
  ResetFlags();
  rs_.CampoDate(50, 8, "");
  EXPECT_FALSE(rs_.AreaUpd());
  EXPECT_EQ(At(50, 8), std::string(8, '\0'));
}

// A memo keeps its NULs, but a shorter one is padded with blanks over the old tail.
TEST_F(ClsRsTest, MemoIsStoredAsItIs) {
  const std::string text("a\0b c", 5);
  rs_.CampoMemo(0, 5, text);
  EXPECT_EQ(At(0, 5), text);
  EXPECT_EQ(rs_.CampoMemo(0, 5), text);
  EXPECT_EQ(rs_.GetDato(0, 12, 5), text);
  rs_.CampoMemo(0, 5, "xy");  // a short memo does not leave the old tail behind
  EXPECT_EQ(At(0, 5), "xy   ");
}

// Text types 1, 2, 4 and 10 turn NULs into blanks, while 12 gives the raw bytes. The binary types
// give their fixed-size images, whatever the length argument. Type 11 gives the shown date, and
// types 3 and 99 give an empty string.
TEST_F(ClsRsTest, GetDatoByTypeCode) {
  Put(0, std::string("ab\0", 3));
  Put(20, MKD(1.239));
  Put(40, MKS(2.5f));
  Put(60, MKI(300));
  Put(80, MKL(-9));
  Put(100, "20231231");
  const struct {
    int iPrg, iTipo, iLen;
    std::string expected;
  } cases[] = {
      {0, 1, 3, "ab "},     {0, 2, 3, "ab "},     {0, 4, 3, "ab "},         {0, 10, 3, "ab "},
      {0, 12, 3, std::string("ab\0", 3)},         {20, 8, 0, MKD(1.239)},   {20, 28, 0, MKD(1.239)},
      {40, 7, 0, MKS(2.5f)}, {60, 6, 0, MKI(300)}, {80, 9, 0, MKL(-9)},     {100, 11, 8, "31122023"},
      {0, 99, 3, ""},       {0, 3, 3, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rs_.GetDato(c.iPrg, c.iTipo, c.iLen), c.expected) << "type " << c.iTipo;
}

// Type 6 rounds halves to the even integer. Text is read by its leading number. A value outside
// the binary type's range, or an unknown type code, leaves the field zero-filled. A number written
// to a text type is stored as its text.
TEST_F(ClsRsTest, LetDatoByTypeCode) {
  const struct {
    Dato value;
    int iTipo, iLen, iDec;
    std::string stored;  // raw characters at the position
  } cases[] = {
      {std::string("ab"), 1, 3, 0, "ab "},
      {std::string("ab"), 2, 3, 0, "ab "},
      {std::string("ab"), 4, 3, 0, "ab "},
      {std::string("ab"), 10, 3, 0, "ab "},
      {int16_t{300}, 6, 2, 0, MKI(300)},
      {12.5, 6, 2, 0, MKI(12)},  // halves go to the even neighbour
      {13.5, 6, 2, 0, MKI(14)},
      {std::string("42abc"), 6, 2, 0, MKI(42)},
      {40000.0, 6, 2, 0, std::string(2, '\0')},  // out of range: nothing written
      {1.5f, 7, 4, 3, MKS(1.5f)},
      {1.239, 8, 8, 3, MKD(1.239)},
      {1.239, 28, 8, 3, MKD(1.239)},
      {int32_t{70000}, 9, 4, 0, MKL(70000)},
      {5e9, 9, 4, 0, std::string(4, '\0')},
      {std::string("31122023"), 11, 8, 0, "20231231"},
      {std::string("m\0m", 3), 12, 3, 0, std::string("m\0m", 3)},
      {int32_t{7}, 1, 3, 0, "7  "},  // a number written as text
      {std::string("zz"), 99, 2, 0, std::string(2, '\0')},  // unknown code: nothing
  };
  for (const auto& c : cases) {
    store_.assign(kLen, '\0');
    rs_.LetDato(60, c.value, c.iTipo, c.iLen, c.iDec);
    EXPECT_EQ(At(60, static_cast<int>(c.stored.size())), c.stored) << "type " << c.iTipo;
  }
}

// A field write changes the image but not the recorded length.
TEST_F(ClsRsTest, ValueReadsAndWritesTheWholeRecord) {
  const std::string record = std::string("I") + std::string(kLen - 1, 'x');
  rs_.Value(record);
  EXPECT_EQ(rs_.Value(), record);
  EXPECT_EQ(rs_.LenBuffer(), kLen);
  EXPECT_EQ(store_, record);

  rs_.CampoString(2, 3, false, "abc");  // a field write keeps the length
  EXPECT_EQ(rs_.LenBuffer(), kLen);
  EXPECT_EQ(rs_.Value().substr(0, 5), "Iabcx");

  // Emptying a non-empty slot zero-fills the image, but emptying an already empty slot leaves the
  // image alone, as the next test shows.
  rs_.Value("");  // empties the slot and zero-fills the image
  EXPECT_EQ(rs_.Value(), "");
  EXPECT_EQ(rs_.LenBuffer(), 0);
  EXPECT_EQ(store_, std::string(kLen, '\0'));
}

// Field writes on an empty slot reach the image but do not fill the slot, so Value stays empty.
TEST_F(ClsRsTest, FieldsWrittenOnAnEmptySlotLeaveItEmpty) {
  rs_.CampoString(0, 3, false, "abc");
  EXPECT_EQ(rs_.Value(), "");
  EXPECT_EQ(rs_.LenBuffer(), 0);
  EXPECT_EQ(rs_.CampoString(0, 3, false), "abc");
  rs_.Value("");  // empty into an empty slot: nothing happens, the field stays
  EXPECT_EQ(rs_.CampoString(0, 3, false), "abc");
}

TEST_F(ClsRsTest, ValueNeverTouchesFlagsPositionOrKeys) {
  rs_.AreaUpd(true);
  rs_.BtrRecIdx("POS1");
  rs_.KeyPadre("K");
  rs_.Value(std::string(kLen, 'r'));
  rs_.Value("");
  EXPECT_TRUE(rs_.AreaUpd());
  EXPECT_FALSE(rs_.AreaIns());
  EXPECT_EQ(rs_.BtrRecIdx(), "POS1");
  EXPECT_EQ(rs_.KeyPadre(), "K");
}

// A short value records its own length and zero-fills the rest of the image; a long one is cut to
// the record.
TEST_F(ClsRsTest, ValueOfTheWrongLengthIsFittedToTheRecord) {
  rs_.Value(std::string(kLen, 'r'));
  rs_.Value("short");
  EXPECT_EQ(rs_.LenBuffer(), 5);
  EXPECT_EQ(store_, "short" + std::string(kLen - 5, '\0'));
  rs_.Value(std::string(kLen + 10, 'L'));
  EXPECT_EQ(store_, std::string(kLen, 'L'));
  EXPECT_EQ(rs_.Value(), std::string(kLen, 'L'));
}

// The fifth Init argument is the position of the long that holds the tail length. Position 8 is
// offset 4, column 5. Value keeps exactly that many bytes after the record and drops the rest, so
// 20 plus 3 gives 23. Setting the tail or LenDoc changes the buffer length or the long. Emptying
// the slot clears the tail.
TEST_F(ClsRsTest, LengthFieldCarriesAVariableTail) {
  std::string store(20, '\0');
  ClsRs rs(msg_);
  rs.Init(&store, 20, 9, 3, 8);  // the long at column 5 holds the tail length
  std::string record = std::string(20, 'a');
  record.replace(4, 4, MKL(3));
  rs.Value(record + "XYZ" + "ignored");
  EXPECT_EQ(rs.LenDoc(), 3);
  EXPECT_EQ(rs.VarField(), "XYZ");
  EXPECT_EQ(rs.LenBuffer(), 23);
  EXPECT_EQ(rs.Value(), record + "XYZ");
  rs.VarField("Q");
  EXPECT_EQ(rs.LenBuffer(), 21);
  rs.LenDoc(5);
  EXPECT_EQ(rs.CampoLong(8), 5);
  EXPECT_TRUE(rs.AreaUpd());
  rs.Value("");
  EXPECT_EQ(rs.VarField(), "");
  EXPECT_EQ(rs.LenBuffer(), 0);
}

// With no length field, LenDoc reads 0 whatever is stored and writing it does nothing. A longer
// value keeps no tail, yet the buffer length counts all the given bytes.
TEST_F(ClsRsTest, WithoutLengthFieldLenDocIsZero) {
  Put(0, MKL(12));
  EXPECT_EQ(rs_.LenDoc(), 0);
  rs_.LenDoc(5);
  EXPECT_EQ(At(0, 4), MKL(12));
  EXPECT_FALSE(rs_.AreaUpd());
  rs_.Value(std::string(kLen, 'v') + "tail");
  EXPECT_EQ(rs_.VarField(), "");
  EXPECT_EQ(rs_.LenBuffer(), kLen + 4);
}

// Switching slot grows the store to hold that slot's image at offset (slot-1)*kLen. Each slot
// keeps its own flags, position, keys and Value. Slots run from 1 to 8, and 0 or 9 leave the
// current slot unchanged.
TEST_F(ClsRsTest, BufferSlotsKeepTheirOwnState) {
  rs_.Value(std::string(kLen, '1'));
  rs_.AreaUpd(true);
  rs_.BtrRecIdx("ONE ");
  rs_.KeyPadre("P1");

  rs_.NumBuffer(2);
  EXPECT_EQ(rs_.NumBuffer(), 2);
  ASSERT_EQ(store_.size(), 2u * kLen);  // room made for the second image
  EXPECT_FALSE(rs_.AreaUpd());
  EXPECT_EQ(rs_.BtrRecIdx(), kNul4);
  EXPECT_EQ(rs_.KeyPadre(), "");
  EXPECT_EQ(rs_.Value(), "");
  rs_.Value(std::string(kLen, '2'));
  rs_.CampoString(0, 1, false, "X");
  EXPECT_TRUE(rs_.AreaIns());
  EXPECT_EQ(store_.substr(kLen, 2), "X2");

  rs_.NumBuffer(0);  // out of range: ignored
  rs_.NumBuffer(9);
  EXPECT_EQ(rs_.NumBuffer(), 2);

  rs_.NumBuffer(1);
  EXPECT_EQ(rs_.Value(), std::string(kLen, '1'));
  EXPECT_TRUE(rs_.AreaUpd());
  EXPECT_FALSE(rs_.AreaIns());
  EXPECT_EQ(rs_.BtrRecIdx(), "ONE ");
  EXPECT_EQ(rs_.KeyPadre(), "P1");

  rs_.NumBuffer(8);
  EXPECT_EQ(store_.size(), 8u * kLen);
}

// A field that starts beyond the record, runs past its end or has a negative position is never
// written. Reading it gives blanks, zero or NUL bytes instead.
TEST_F(ClsRsTest, FieldsOutsideTheRecordAreNeverTouched) {
  const std::string before = store_;
  rs_.CampoString(2 * kLen - 2, 5, false, "ABCDE");
  rs_.CampoInteger(2 * kLen, 1);
  rs_.CampoDouble(-2, 3, false, 1.0);
  rs_.CampoMemo(2 * kLen - 2, 3, "abc");
  EXPECT_EQ(store_, before);
  EXPECT_FALSE(rs_.AreaUpd());
  EXPECT_EQ(rs_.CampoString(2 * kLen - 2, 3, false), "   ");
  EXPECT_EQ(rs_.CampoInteger(2 * kLen), 0);
  EXPECT_EQ(rs_.GetDato(2 * kLen, 8, 8), std::string(8, '\0'));
}

// Without Init every read is blank or zero and every write, including Value and NumBuffer, has no
// effect.
TEST_F(ClsRsTest, UnboundAreaReadsBlankAndWritesNothing) {
  ClsRs rs(msg_);
  EXPECT_EQ(rs.CampoString(0, 3, false), "   ");
  rs.CampoString(0, 3, false, "abc");
  rs.Value("abc");
  rs.NumBuffer(3);
  EXPECT_FALSE(rs.AreaUpd());
  EXPECT_EQ(rs.Value(), "");
  EXPECT_EQ(rs.LenBuffer(), 0);
}

}  // namespace
}  // namespace ctb::test
