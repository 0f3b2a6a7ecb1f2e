/*
 * Stateless value helpers for the record area: each works on a copy or a view and returns a new
 * value, so call order does not matter. The reading rule does its rounding on the decimal digit
 * text of a value instead of on binary arithmetic, and RoundTo8 gives the final 8-decimal form
 * that the double comparisons also use.
 */
#include "records/ClsRsCodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ctb {

std::string NulToBlank(std::string s) {
  for (char& c : s)
    if (c == '\0') c = ' ';
  return s;
}

std::string FitText(std::string s, int iLen) {
  // A zero or negative length gives an empty text.
  s.resize(iLen > 0 ? static_cast<size_t>(iLen) : 0, ' ');
  return s;
}

double LeadingNumber(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  const size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // A sign or a lone point without digits gives 0, while ".5" counts as 0.5.
  if (digits == 0) return 0;
  // An exponent counts only when digits follow it.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
      // "1e" stays 1 because the exponent needs a digit; "  -1.5e3x" gives -1500.
      i = j;
    }
  }
  const std::string number(s.substr(start, i - start));
  double v = std::strtod(number.c_str(), nullptr);
  // An overflowing text such as "1e999" yields 0.
  return std::isfinite(v) ? v : 0;
}

namespace {

// Adds one to a text of decimal digits.
void IncrementDigits(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  // All nines carry into a new leading digit: "99" becomes "100".
  digits.insert(digits.begin(), '1');
}

}  // namespace

double RoundReading(double x, int iDec, int iDigits) {
  if (!std::isfinite(x) || x == 0) return x;
  // |x| as iDigits significant digits d0.d1d2... and a decimal exponent.
  iDigits = std::clamp(iDigits, 1, 17);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*e", iDigits - 1, std::fabs(x));
  std::string digits;
  digits += buf[0];
  if (iDigits > 1) digits.append(buf + 2, iDigits - 1);
  // The %e text is one digit, a point, iDigits - 1 digits and then "e", so the exponent starts at
  // iDigits + 2.
  const int exponent = std::atoi(buf + (iDigits > 1 ? iDigits + 2 : 2));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int len = static_cast<int>(digits.size());

  // 1.239 with iDec 3 has digits "1239" and exponent 0, so keep is 2 and intDigits is 3; scaled
  // becomes "123", the cut digit is 9, and the result is "124", giving 1.24.
  if (len - 1 - exponent > 0) {  // not a whole number
    const int keep = iDec > 0 ? iDec - 1 : 0;        // decimals kept
    const int intDigits = exponent + 1 + keep;        // integer digits of |x| * 10^keep
    std::string scaled;
    char firstCut = '0';
    if (intDigits <= 0) {
      scaled = "0";
      // 0.0099 with iDec 3 gives intDigits 0 and cut digit 9, so "0" becomes "1", is padded to
      // "001" and read as 0.01.
      if (intDigits == 0) firstCut = digits[0];
    } else {
      scaled = digits.substr(0, std::min(intDigits, len));
      if (intDigits > len) scaled.append(intDigits - len, '0');
      if (intDigits < len) firstCut = digits[intDigits];
    }
    // Adding 0.1 before cutting brings up exactly the values whose first cut digit is 9.
    if (iDec > 0 && firstCut == '9') IncrementDigits(scaled);
    if (keep > 0) {
      if (static_cast<int>(scaled.size()) <= keep)
        scaled.insert(0, keep + 1 - scaled.size(), '0');
      scaled.insert(scaled.size() - keep, ".");
    }
    const double cut = std::strtod(scaled.c_str(), nullptr);
    x = x < 0 ? -cut : cut;
  }
  return RoundTo8(x);
}

double RoundTo8(double x) {
  if (!std::isfinite(x)) return x;
  char buf[400];
  // Fixed notation at 8 decimals; the buffer holds the widest double, 309 integer digits plus sign
  // and decimals.
  auto res = std::to_chars(buf, buf + sizeof buf - 1, x, std::chars_format::fixed, 8);
  if (res.ec != std::errc()) return x;
  *res.ptr = '\0';
  return std::strtod(buf, nullptr);
}

std::string NumberText(double x, int iDigits) {
  if (x == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", iDigits, x);
  std::string s(buf);
  // 1e20 prints as "1e+20" and is given as "1E+20".
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

std::string DateToStored(const std::string& s) {
  switch (s.size()) {
    case 8: return s.substr(4, 4) + s.substr(2, 2) + s.substr(0, 2);
    case 6: return s.substr(4, 2) + s.substr(2, 2) + s.substr(0, 2);
    case 4: return s.substr(2, 2) + s.substr(0, 2);
    default: return s;
  }
}

std::string DateToShown(const std::string& s) {
  switch (s.size()) {
    case 8: return s.substr(6, 2) + s.substr(4, 2) + s.substr(0, 4);
    case 6: return s.substr(4, 2) + s.substr(2, 2) + s.substr(0, 2);
    case 4: return s.substr(2, 2) + s.substr(0, 2);
    default: return s;
  }
}

int TypeBase(int iTipo) {
  if (iTipo == 50 || iTipo == 100 || iTipo == 200) return 0;
  // The offset comes off once, so 150 and 250 both give 50.
  if (iTipo > 200) return iTipo - 200;
  if (iTipo > 100) return iTipo - 100;
  if (iTipo > 50) return iTipo - 50;
  return iTipo;
}

}  // namespace ctb
