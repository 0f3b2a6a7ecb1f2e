// Text helpers shared by the two back ends of the database component.
#pragma once
#include <cctype>
#include <string>

#include "platform/TextTrim.h"  // TrimBlanks
#include "platform/SqlIdentifier.h"

namespace ctb {

// The text with its ASCII letters in upper case (names of descriptors, tables and fields).
inline std::string UpperAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace ctb
