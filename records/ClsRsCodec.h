// The value rules of the record area: text fitting, NUL handling, leading numbers, the
// rounding of reals on reading, 8-decimal comparison and the date orders.
#pragma once
#include <string>
#include <string_view>

namespace ctb {

// NUL characters turned into blanks.
std::string NulToBlank(std::string s);

// Left-justified in iLen characters: blank-padded or cut.
std::string FitText(std::string s, int iLen);

// The number a text starts with: leading blanks skipped, then an optional sign, digits, a
// point as decimal separator and an optional exponent, up to the first other character.
// A text without a leading number gives 0 ("0,50" gives 0).
double LeadingNumber(std::string_view s);

// The reading rule of single and double fields. A value that is not whole (at iDigits
// significant digits: 15 for a double, 7 for a single) is cut toward zero when iDec <= 0, else cut at iDec - 1 decimals
// after adding one tenth of the last kept unit (1.239 -> 1.24, 1.2345 -> 1.23 with iDec 3); the result is then taken at
// 8 decimals. The arithmetic is done on the decimal digits, so 1.239 comes up as written, whatever its binary form.
double RoundReading(double x, int iDec, int iDigits = 15);

// x formatted with at most 8 decimals and read back.
double RoundTo8(double x);

// Plain decimal text of a number as the system prints it: at most iDigits significant digits,
// point as separator, no trailing zeros ("12.5", "-0.25", "7").
std::string NumberText(double x, int iDigits = 15);

// Dates of 8, 6 and 4 characters: shown day first (DDMMYYYY, DDMMYY, MMYY), stored year first
// (YYYYMMDD, YYMMDD, YYMM). Other lengths are returned unchanged. Inputs have the field length.
std::string DateToStored(const std::string& sShown);
std::string DateToShown(const std::string& sStored);

// The basic type of a field type code: codes 51-99, 101-199 and over 200 lose 50, 100 and
// 200; 50, 100 and 200 become 0.
int TypeBase(int iTipo);

}  // namespace ctb
