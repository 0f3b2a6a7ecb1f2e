/*
 * Formats transfer flags and zero-padded numbers.
 */
#include "transfer/TransferText.h"

#include <cstdio>

#include "platform/Cp1252.h"

namespace ctb {

std::string FlagX(const std::string& text) { return UpperCp1252(text) == "X" ? "X" : ""; }

std::string SixDigits(long number) {
  char buf[32];
  // The width is a minimum: 1234567 stays seven digits, and -5 becomes "-00005".
  std::snprintf(buf, sizeof buf, "%06ld", number);
  return buf;
}

}  // namespace ctb
