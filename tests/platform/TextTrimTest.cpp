#include "platform/TextTrim.h"

#include <gtest/gtest.h>

#include <string>

namespace ctb {
namespace {

TEST(TextTrimTest, CutsOnlyTheNamedCharactersAtTheChosenEnds) {
  const std::string_view blankOrNul{" \0", 2};
  struct Case {
    std::string text;
    std::string_view cut;
    std::string both, right, left;
  };
  const Case cases[] = {
      {"  a b  ", kBlank, "a b", "  a b", "a b  "},
      {"", kBlank, "", "", ""},
      {"    ", kBlank, "", "", ""},
      {"\ta\t", kBlank, "\ta\t", "\ta\t", "\ta\t"},  // a tab is no blank unless named
      {" \t a\r\n", kWhiteSpace, "a", " \t a", "a\r\n"},
      {std::string("\0 12 \0", 6), blankOrNul, "12", std::string("\0 12", 4), std::string("12 \0", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TrimBlanks(c.text, c.cut), c.both);
    EXPECT_EQ(TrimView(c.text, c.cut), c.both);
    EXPECT_EQ(TrimRightBlanks(c.text, c.cut), c.right);
    EXPECT_EQ(TrimRightView(c.text, c.cut), c.right);
    EXPECT_EQ(TrimLeftView(c.text, c.cut), c.left);
  }
}

TEST(TextTrimTest, ViewsPointIntoTheirArgument) {
  const std::string text = "  key = value ";
  const std::string_view trimmed = TrimView(text);
  ASSERT_EQ(trimmed, "key = value");
  EXPECT_EQ(trimmed.data(), text.data() + 2);
}

}  // namespace
}  // namespace ctb
