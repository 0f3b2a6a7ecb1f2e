// Text helpers shared by the two back ends of the database component.
#pragma once
#include <cctype>
#include <string>

#include "platform/TextTrim.h"  // TrimBlanks

namespace ctb {

// The text with its ASCII letters in upper case (names of descriptors, tables and fields).
inline std::string UpperAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A table or column name as an SQL identifier: in double quotes, each quote doubled.
inline std::string QuoteIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace ctb
