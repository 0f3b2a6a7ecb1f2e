#include "platform/Qpro.h"

#include <gtest/gtest.h>

namespace ctb {

TEST(Qpro, ImagesRoundTripLittleEndian) {
  EXPECT_EQ(MKI(1), std::string("\x01\x00", 2));
  EXPECT_EQ(MKI(-2), std::string("\xFE\xFF", 2));
  EXPECT_EQ(CVI(MKI(-12345)), -12345);
  EXPECT_EQ(CVL(MKL(-7654321)), -7654321);
  EXPECT_EQ(CVS(MKS(1.5f)), 1.5f);
  EXPECT_EQ(CVD(MKD(-1234.56)), -1234.56);
  EXPECT_EQ(CVD(std::string(8, '\0')), 0.0);
  EXPECT_EQ(CVI("\x05"), 5);  // short input reads as NUL-padded
}

TEST(Qpro, CSNullCountsBlankAndZeroTextsAsEmpty) {
  EXPECT_TRUE(CSNull(""));
  EXPECT_TRUE(CSNull("    "));
  EXPECT_TRUE(CSNull(std::string(4, '\0')));
  EXPECT_TRUE(CSNull("00000000"));
  EXPECT_FALSE(CSNull("000001"));
  EXPECT_FALSE(CSNull(" A "));
}

}  // namespace ctb
