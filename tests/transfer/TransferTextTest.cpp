#include "transfer/TransferText.h"

#include <gtest/gtest.h>

namespace ctb {
namespace {

TEST(TransferTextTest, FlagXAndDates) {
  EXPECT_EQ(FlagX("x"), "X");
  EXPECT_EQ(FlagX("X"), "X");
  EXPECT_EQ(FlagX(" X"), "");
  EXPECT_EQ(FlagX(""), "");
  EXPECT_EQ(DateToKey("31122023"), "20231231");
  EXPECT_EQ(DateToKey("0101"), "    0101");
  EXPECT_EQ(SixDigits(12), "000012");
  EXPECT_EQ(TrimText("  a b  "), "a b");
}

}  // namespace
}  // namespace ctb
