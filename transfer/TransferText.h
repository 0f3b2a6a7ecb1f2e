// Small text rules of the transfer shared by the driver and the sections.
#pragma once
#include <string>

namespace ctb {

// "X" when the upper-cased text is "X", else "".
std::string FlagX(const std::string& text);

// ddmmyyyy -> yyyymmdd (characters 5-8, 3-4, 1-2); a shorter text is blank-padded first.
std::string DateToKey(const std::string& ddmmyyyy);

// Blanks cut at both ends.
std::string TrimText(const std::string& text);

// Six digits with leading zeros ("000123").
std::string SixDigits(long number);

}  // namespace ctb
