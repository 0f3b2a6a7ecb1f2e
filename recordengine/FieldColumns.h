// The fields of a record as typed columns: the name a field's column takes ("T001_F005"), its
// SQL type, and its value read out of a record image as the text that SQL type takes. Amounts
// are the figure rounded to the field's decimals, written in decimal digits (a numeric built
// from that text is the figure exactly, never a binary approximation); dates of eight
// characters are ISO dates, nothing when blank or no calendar date; texts are UTF-8 without
// trailing blanks.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ctb {

// Where a field lies in the image and how the field vectors describe it.
struct FieldColumnShape {
  int16_t type = 0;       // field type code (1, 2, 4, 10 text; 6, 9 integers; 7, 8, 28 reals; 11 date)
  std::size_t offset = 0;  // 0-based byte offset in the record
  std::size_t length = 0;  // bytes
  int16_t iDec = 0;        // the vectors' decimals: 0 none given, else decimals + 1
};

// Digits a typed amount column holds in all; a figure beyond them has no typed value.
inline constexpr int kAmountPrecision = 24;

std::string FieldColumnName(int16_t iTab, int16_t iField);
// Types 6, 7, 8, 9 and 28 are numbers; every other type is text.
bool NumericFieldType(int16_t type);
// Decimals of a real field: iDec - 1; -1 when its value keeps every decimal (type 7 or 8 with
// no decimals given).
int FieldDecimals(const FieldColumnShape& shape);
// The column's SQL type: integer, numeric(24,d) or numeric, date, text.
std::string FieldColumnSqlType(const FieldColumnShape& shape);
// The field's value as its column takes it; nothing (NULL) when the image does not hold it,
// the number is not finite or too large, or the date is blank or no date.
std::optional<std::string> FieldColumnValue(const FieldColumnShape& shape, std::string_view image);

}  // namespace ctb
