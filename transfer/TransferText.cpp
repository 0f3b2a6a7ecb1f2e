#include "transfer/TransferText.h"

#include <cstdio>

#include "platform/Cp1252.h"

namespace ctb {

std::string FlagX(const std::string& text) { return UpperCp1252(text) == "X" ? "X" : ""; }

std::string DateToKey(const std::string& ddmmyyyy) {
  std::string d = ddmmyyyy;
  d.resize(8, ' ');
  return d.substr(4, 4) + d.substr(2, 2) + d.substr(0, 2);
}

std::string TrimText(const std::string& text) {
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

std::string SixDigits(long number) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%06ld", number);
  return buf;
}

}  // namespace ctb
