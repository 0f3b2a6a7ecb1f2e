/*
 * Checks that FlagX accepts only a lone x in either case and that SixDigits zero-pads.
 */
#include "transfer/TransferText.h"

#include <gtest/gtest.h>

namespace ctb {
namespace {

TEST(TransferTextTest, FlagXAndSixDigits) {
  EXPECT_EQ(FlagX("x"), "X");
  EXPECT_EQ(FlagX("X"), "X");
  EXPECT_EQ(FlagX(" X"), "");
  EXPECT_EQ(FlagX(""), "");
  EXPECT_EQ(SixDigits(12), "000012");
}

}  // namespace
}  // namespace ctb
