// Small text rules of the transfer shared by the driver and the sections.
#pragma once
#include <string>

namespace ctb {

// "X" when the upper-cased text is "X", else "".
std::string FlagX(const std::string& text);

// Six digits with leading zeros ("000123").
std::string SixDigits(long number);

}  // namespace ctb
