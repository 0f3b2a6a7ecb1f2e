// Text helpers shared by the two back ends of the database component.
#pragma once
#include <cctype>
#include <string>

#include "platform/SqlIdentifier.h"

namespace ctb {

// The text with its ASCII letters in upper case (names of descriptors, tables and fields).
inline std::string UpperAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The text without its leading and trailing blanks.
inline std::string TrimBlanks(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace ctb
