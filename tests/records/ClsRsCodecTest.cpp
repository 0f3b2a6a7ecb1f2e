/*
 * Tests the free conversion helpers used by the record area: rounded reading of stored reals,
 * eight-decimal rounding, reading a leading number, fitting text, turning dates between shown and
 * stored order, plain number text and the type-code base. Each test runs a table of cases through
 * one helper and reports the failing input.
 */
#include "records/ClsRsCodec.h"

#include <gtest/gtest.h>

namespace ctb {
namespace {

struct RoundCase {
  double stored;
  int iDec;
  double expected;
};

// The cases show the rule. The result keeps iDec-1 decimals and rises by one in the last kept
// place only when the digit at decimal iDec is 9. So 1234.569 gives 1234.57, while 1234.567 and
// 2.675 are cut. Sign does not change the rule. With iDec 0 or less the fraction is dropped toward
// zero, so -7.9 gives -7. With iDec 12 the result still has eight decimals.
TEST(ClsRsCodecTest, RoundReadingFollowsTheDecimalRule) {
  const RoundCase cases[] = {
      {1234.567, 3, 1234.56},  {1234.569, 3, 1234.57},  {1.239, 3, 1.24},
      {1.2345, 3, 1.23},       {-1.239, 3, -1.24},      {-1.2345, 3, -1.23},
      {-7.9, 0, -7},           {7.9, 0, 7},             {7.9, -2, 7},
      {7.9, 1, 8},             {7.85, 1, 7},            {0.999, 3, 1},
      {0.994, 3, 0.99},        {0.05, 2, 0},            {0.09, 2, 0.1},
      {12, 3, 12},             {-12, 0, -12},           {0, 3, 0},
      {99.99, 2, 100},         {1e-20, 3, 0},           {0.123456789, 12, 0.12345679},
      {2.675, 3, 2.67},        {1.005, 3, 1},           {4.35, 2, 4.3},
      // Wholeness is judged at 15 significant digits: these print as whole numbers.
      {6.9999999999999991, 0, 7}, {0.29 * 100, 0, 29},
      {123456789012.348, 3, 123456789012.34}, {123456789012.349, 3, 123456789012.35},
  };
  for (const RoundCase& c : cases)
    EXPECT_DOUBLE_EQ(RoundReading(c.stored, c.iDec), c.expected)
        << "stored " << c.stored << " iDec " << c.iDec;
}

// The third argument, 7, judges a single by its seven significant digits, so the binary error of
// the float does not decide the rounding.
TEST(ClsRsCodecTest, SinglesAreJudgedByTheirOwnDigits) {
  // 1.239f is 1.23899996... in binary; as a single its text is 1.239, which comes up.
  EXPECT_DOUBLE_EQ(RoundReading(1.239f, 3, 7), 1.24);
  EXPECT_DOUBLE_EQ(RoundReading(1.2345f, 3, 7), 1.23);
  EXPECT_DOUBLE_EQ(RoundReading(3.0f, 0, 7), 3);
  EXPECT_DOUBLE_EQ(RoundReading(-7.9f, 0, 7), -7);
}

// Rounds to eight decimals: 10.500000001 falls back to 10.5, 10.500000006 rises to 10.50000001,
// and 1e300 comes back unchanged.
TEST(ClsRsCodecTest, RoundTo8KeepsEightDecimals) {
  EXPECT_DOUBLE_EQ(RoundTo8(10.5), 10.5);
  EXPECT_DOUBLE_EQ(RoundTo8(10.500000001), 10.5);
  EXPECT_DOUBLE_EQ(RoundTo8(10.500000006), 10.50000001);
  EXPECT_DOUBLE_EQ(RoundTo8(-0.123456789), -0.12345679);
  EXPECT_DOUBLE_EQ(RoundTo8(1e300), 1e300);
}

// Blanks before the number are skipped but a tab is not. A comma ends the number, so "0,50" reads
// 0. An exponent without digits is ignored, so "1e" reads 1. Text without a number reads 0.
TEST(ClsRsCodecTest, LeadingNumberReadsTheStartOfTheText) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},        {"   ", 0},       {"0,50", 0},     {"12,50", 12},   {"  -3.5x", -3.5},
      {"+7", 7},      {".5", 0.5},      {"abc", 0},      {"1e2", 100},    {"1e", 1},
      {"000", 0},     {"- 5", 0},       {"0.00", 0},     {"123  ", 123},  {"\t5", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << c.text;
}

TEST(ClsRsCodecTest, TextFitting) {
  EXPECT_EQ(FitText("ABC", 5), "ABC  ");
  EXPECT_EQ(FitText("ABCDEFG", 5), "ABCDE");
  EXPECT_EQ(FitText("ABC", 0), "");
  EXPECT_EQ(NulToBlank(std::string("A\0B\0", 4)), "A B ");
}

// Each case is checked both ways, so the two functions must undo each other. Eight characters swap
// day-month-year to year-month-day, six do the same with a two-digit year, and four swap the two
// pairs. Any other length passes through unchanged.
TEST(ClsRsCodecTest, DatesTurnBetweenShownAndStored) {
  const struct {
    const char* shown;
    const char* stored;
  } cases[] = {
      {"31122023", "20231231"}, {"311223", "231231"}, {"1223", "2312"},
      {"ABCDE", "ABCDE"},       {"", ""},             {"        ", "        "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateToStored(c.shown), c.stored) << c.shown;
    EXPECT_EQ(DateToShown(c.stored), c.shown) << c.stored;
  }
}

TEST(ClsRsCodecTest, NumberTextIsPlain) {
  EXPECT_EQ(NumberText(12.5), "12.5");
  EXPECT_EQ(NumberText(-0.25), "-0.25");
  EXPECT_EQ(NumberText(7), "7");
  EXPECT_EQ(NumberText(0), "0");
  EXPECT_EQ(NumberText(1.1f, 7), "1.1");
}

// Every case matches the remainder after dividing by 50: 56 gives 6, 228 gives 28, and 50, 100 and
// 200 give 0.
TEST(ClsRsCodecTest, TypeBaseDropsTheHundreds) {
  const int cases[][2] = {{1, 1}, {6, 6}, {28, 28}, {50, 0}, {56, 6}, {100, 0},
                          {101, 1}, {106, 6}, {200, 0}, {206, 6}, {228, 28}};
  for (const auto& c : cases) EXPECT_EQ(TypeBase(c[0]), c[1]) << c[0];
}

}  // namespace
}  // namespace ctb
