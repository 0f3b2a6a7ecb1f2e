/*
 * Reads typed field values out of raw record images, and names and types the SQL columns they go
 * into. FieldColumnValue takes the field's bytes at its offset, cut to what the image holds, and
 * decodes them by type code: little-endian integers, float and double bit patterns turned into
 * decimal text by RealText, eight-digit dates checked against the calendar by IsoDate, and any
 * other bytes as CP1252 text. FieldDecimals is shared by FieldColumnSqlType and FieldColumnValue,
 * so the scale a column declares and the digits written into it agree.
 */
#include "recordengine/FieldColumns.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Cp1252.h"
#include "platform/TextTrim.h"

namespace ctb {
namespace {

// Reads the first n bytes, or fewer if the view is shorter, as a little-endian unsigned number by
// walking from the last byte down. For example, bytes 0x34 0x12 give 0x1234. Callers check the
// length before calling.
uint64_t LittleEndian(std::string_view bytes, std::size_t n) {
  uint64_t v = 0;
  for (std::size_t i = std::min(n, bytes.size()); i-- > 0;) v = (v << 8) | static_cast<uint8_t>(bytes[i]);
  return v;
}

// A real as decimal text: rounded to `decimals` (correctly, from the exact binary value), or
// with every digit needed to read it back when `decimals` is -1.
std::optional<std::string> RealText(double v, int decimals) {
  // Infinities and NaN have no decimal text, so the column gets NULL.
  if (!std::isfinite(v)) return std::nullopt;
  char text[400];
  if (decimals < 0) {
    // Shortest text that reads back to the same double, in fixed notation. The 400-byte buffer is
    // sized for any finite double written this way.
    const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
    if (result.ec != std::errc()) return std::nullopt;
    return std::string(text, result.ptr);
  }
  // Keeps the figure inside numeric(24,d). With 2 decimals the limit is 10^22, so 1e22 and above
  // yield no value.
  if (std::fabs(v) >= std::pow(10.0, kAmountPrecision - decimals)) return std::nullopt;
  // %.*f rounds from the exact binary value. For example, 2.675, stored just below itself, prints
  // as "2.67".
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  std::string s = text;
  // A negative figure that rounds to zero loses its sign. For example, -0.004 with 2 decimals
  // prints "-0.00" and becomes "0.00".
  if (s.find_first_of("123456789") == std::string::npos && s[0] == '-') s.erase(0, 1);  // no "-0.00"
  return s;
}

// "20231231" (year first, as stored) -> "2023-12-31"; nothing when blank or no calendar date.
std::optional<std::string> IsoDate(std::string_view stored) {
  // Exactly eight ASCII digits are required, so blanks or a partial date end here.
  if (stored.size() != 8 || !std::all_of(stored.begin(), stored.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const int year = std::atoi(std::string(stored.substr(0, 4)).c_str());
  const int month = std::atoi(std::string(stored.substr(4, 2)).c_str());
  const int day = std::atoi(std::string(stored.substr(6, 2)).c_str());
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Rejects zeros such as "00000000" and months past 12.
  if (year < 1 || month < 1 || month > 12 || day < 1) return std::nullopt;
  // Gregorian leap rule: "20000229" gives "2000-02-29", while "19000229" gives nothing.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
  return std::string(stored.substr(0, 4)) + "-" + std::string(stored.substr(4, 2)) + "-" +
         std::string(stored.substr(6, 2));
}

// Only type 11 of exactly eight bytes is a date; a type 11 field of any other length is text.
bool IsDateColumn(const FieldColumnShape& shape) { return shape.type == 11 && shape.length == 8; }

}  // namespace

std::string FieldColumnName(int16_t iTab, int16_t iField) {
  char name[16];
  // Numbers are zero-padded to three digits, so table 1, field 5 gives "T001_F005". Sixteen bytes
  // hold even two signed five-digit values.
  std::snprintf(name, sizeof name, "T%03d_F%03d", static_cast<int>(iTab), static_cast<int>(iField));
  return name;
}

bool NumericFieldType(int16_t type) { return type == 6 || type == 7 || type == 8 || type == 9 || type == 28; }

int FieldDecimals(const FieldColumnShape& shape) {
  // iDec stores decimals plus one, so iDec 3 means 2 decimals.
  if (shape.iDec > 0) return shape.iDec - 1;
  return shape.type == 28 ? 0 : -1;  // type 28 is rounded: no decimals given keeps none
}

// Types 6 and 9 fit a SQL integer. Real types get a fixed scale when their decimals are known, and
// a plain numeric when every digit is kept.
std::string FieldColumnSqlType(const FieldColumnShape& shape) {
  switch (shape.type) {
    case 6:
    case 9:
      return "integer";
    case 7:
    case 8:
    case 28: {
      const int decimals = FieldDecimals(shape);
      if (decimals < 0) return "numeric";
      return "numeric(" + std::to_string(kAmountPrecision) + "," + std::to_string(decimals) + ")";
    }
    default:
      return IsDateColumn(shape) ? "date" : "text";
  }
}

std::optional<std::string> FieldColumnValue(const FieldColumnShape& shape, std::string_view image) {
  // An offset past the image's end gives NULL. A field lying partly beyond the end is cut, and the
  // length checks below turn a short number into NULL.
  if (shape.offset >= image.size()) return std::nullopt;
  const std::string_view bytes = image.substr(shape.offset, std::min(shape.length, image.size() - shape.offset));
  switch (shape.type) {
    case 6:
      if (bytes.size() < 2) return std::nullopt;
      // The cast restores the sign: bytes FF FF give -1.
      return std::to_string(static_cast<int16_t>(LittleEndian(bytes, 2)));
    case 9:
      if (bytes.size() < 4) return std::nullopt;
      return std::to_string(static_cast<int32_t>(LittleEndian(bytes, 4)));
    case 7: {
      if (bytes.size() < 4) return std::nullopt;
      const uint32_t bits = static_cast<uint32_t>(LittleEndian(bytes, 4));
      float v;
      // The bit pattern is copied into a float rather than cast, so the stored bits are read as
      // they are.
      std::memcpy(&v, &bits, 4);
      if (FieldDecimals(shape) >= 0) return RealText(v, FieldDecimals(shape));
      char text[80];
      // The float overload prints the shortest text for the float itself, not for its double
      // widening. For example, 0.1f gives "0.1".
      const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
      if (!std::isfinite(v) || result.ec != std::errc()) return std::nullopt;
      return std::string(text, result.ptr);
    }
    case 8:
    case 28: {
      if (bytes.size() < 8) return std::nullopt;
      const uint64_t bits = LittleEndian(bytes, 8);
      double v;
      std::memcpy(&v, &bits, 8);
      // Types 8 and 28 share this path. FieldDecimals makes a type 28 field with no decimals round
      // to whole units, while type 8 keeps every digit.
      return RealText(v, FieldDecimals(shape));
    }
    default: {
      if (IsDateColumn(shape)) return IsoDate(bytes);
      std::string s(bytes);
      // NUL padding becomes blanks so the right trim removes it too. A NUL inside the text becomes
      // a space.
      std::replace(s.begin(), s.end(), '\0', ' ');
      return Cp1252ToUtf8(TrimRightBlanks(s));
    }
  }
}

}  // namespace ctb
