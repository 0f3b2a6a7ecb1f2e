/*
 * Lays a value into a "#" print mask. FormatMask picks the form: a mask containing "/" is filled
 * character by character through FillDateMask, and any other mask goes to FormatNumber.
 * FormatNumber parses the value strictly and takes its decimal count from the mask. It then prints
 * the number, turns the point into a comma, and right-aligns the result in the mask's width.
 */
#include "report/FormatMask.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/TextTrim.h"

namespace ctb {
namespace {

// Example: value "0102" with mask "##/##/####" fills positions 9, 8, 7 and 6 with "2", "0", "1"
// and "0". The four "#" left over become spaces, giving "  /  /0102".
std::string FillDateMask(std::string_view value, std::string_view mask) {
  std::string out(mask);
  size_t next = value.size();  // characters are taken from the value's end
  for (size_t i = out.size(); i-- > 0;) {
    if (out[i] != '#') continue;
    out[i] = next > 0 ? value[--next] : ' ';
  }
  return out;
}

// Strict number: optional sign, digits, at most one decimal comma or point, more digits.
std::optional<double> ParseNumber(std::string_view text) {
  std::string plain;
  bool digits = false, separator = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A sign is accepted only as the first character. A later "-" or "+" rejects the whole value.
    if ((c == '-' || c == '+') && i == 0) {
      plain += c;
    } else if (c >= '0' && c <= '9') {
      plain += c;
      digits = true;
    } else if ((c == ',' || c == '.') && !separator) {
      plain += '.';
      separator = true;
    } else {
      return std::nullopt;
    }
  }
  // Text with no digits, such as "-" or "," alone, is not a number.
  if (!digits) return std::nullopt;
  return std::strtod(plain.c_str(), nullptr);
}

// Example: "#.###,##" has two "#" after its comma, so it gives 2 decimals. A mask with no comma
// gives 0.
int DecimalsOf(std::string_view mask) {
  size_t comma = mask.find(',');
  if (comma == std::string_view::npos) return 0;
  int count = 0;
  for (char c : mask.substr(comma + 1))
    if (c == '#') ++count;
  return count;
}

std::string FormatNumber(std::string_view value, std::string_view mask) {
  std::optional<double> number = ParseNumber(TrimView(value));
  if (!number) return std::string(mask.size(), ' ');
  int decimals = DecimalsOf(mask);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, *number);
  std::string text = buffer;
  // Example: "-0,004" with mask "###,##" prints "-0.00", which loses its sign here. It then shows
  // as "  0,00".
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
    text.erase(0, 1);  // a value rounded to zero shows no sign
  for (char& c : text)
    if (c == '.') c = ',';
  if (text.size() > mask.size()) return std::string(mask.size(), '*');
  return std::string(mask.size() - text.size(), ' ') + text;
}

}  // namespace

std::string FormatMask(std::string_view value, std::string_view mask) {
  // Only the date form uses the left-trimmed value. Trailing spaces therefore take mask positions
  // in a date, while FormatNumber trims both ends itself.
  std::string_view trimmed = TrimLeftView(value);
  if (trimmed.empty()) return std::string(mask.size(), ' ');
  if (mask.find('/') != std::string_view::npos) return FillDateMask(trimmed, mask);
  return FormatNumber(value, mask);
}

}  // namespace ctb
