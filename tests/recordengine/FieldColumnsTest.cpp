// Typed columns take the record's figures: amounts rounded to the field's decimals in decimal
// digits (never the binary approximation of a double), dates only when they are dates.
#include "recordengine/FieldColumns.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ctb {
namespace {

std::string DoubleImage(double v) {
  std::string image(8, '\0');
  std::memcpy(image.data(), &v, 8);
  return image;
}

TEST(FieldColumns, ValuesAreTheFiguresOfTheImage) {
  struct Case {
    FieldColumnShape shape;
    std::string image;
    std::optional<std::string> value;
    std::string sqlType;
  };
  const Case cases[] = {
      {{8, 0, 8, 3}, DoubleImage(38456.84), "38456.84", "numeric(24,2)"},
      {{8, 0, 8, 3}, DoubleImage(7562.44), "7562.44", "numeric(24,2)"},
      {{8, 0, 8, 3}, DoubleImage(-0.001), "0.00", "numeric(24,2)"},  // no "-0.00"
      {{8, 0, 8, 3}, DoubleImage(-12.5), "-12.50", "numeric(24,2)"},
      {{28, 0, 8, 0}, DoubleImage(1234.0), "1234", "numeric(24,0)"},
      {{8, 0, 8, 0}, DoubleImage(0.1), "0.1", "numeric"},  // every decimal kept, shortest digits
      {{8, 0, 8, 3}, DoubleImage(1e30), std::nullopt, "numeric(24,2)"},  // beyond the column
      {{8, 0, 8, 3}, std::string(8, '\xff'), std::nullopt, "numeric(24,2)"},  // not a number
      {{8, 4, 8, 3}, DoubleImage(1.0), std::nullopt, "numeric(24,2)"},  // the image is shorter
      {{6, 0, 2, 0}, std::string("\xfe\xff", 2), "-2", "integer"},
      {{11, 0, 8, 0}, "20231231", "2023-12-31", "date"},
      {{11, 0, 8, 0}, "20240229", "2024-02-29", "date"},
      {{11, 0, 8, 0}, "20230229", std::nullopt, "date"},
      {{11, 0, 8, 0}, "00000101", std::nullopt, "date"},
      {{11, 0, 8, 0}, "        ", std::nullopt, "date"},
      {{11, 0, 8, 0}, std::string(8, '\0'), std::nullopt, "date"},
      {{11, 0, 6, 0}, "231231", "231231", "text"},  // no century: a text
      {{1, 0, 6, 0}, "ABC\0  ", "ABC", "text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sqlType + " " + c.image);
    EXPECT_EQ(FieldColumnValue(c.shape, c.image), c.value);
    EXPECT_EQ(FieldColumnSqlType(c.shape), c.sqlType);
  }
}

}  // namespace
}  // namespace ctb
