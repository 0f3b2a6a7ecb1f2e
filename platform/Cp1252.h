// Windows-1252 text: files and records hold single-byte Windows-1252; the terminal and XML
// files speak UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace ctb {

// UTF-8 to Windows-1252; a character the code page lacks becomes '?'. Invalid UTF-8 bytes are
// taken as Windows-1252 bytes already.
std::string Utf8ToCp1252(std::string_view utf8);

// Windows-1252 to UTF-8; the five undefined bytes map to U+FFFD.
std::string Cp1252ToUtf8(std::string_view cp1252);

// Upper case of one Windows-1252 byte and of a text (accented letters included).
char UpperCp1252(char c);
std::string UpperCp1252(std::string_view s);

}  // namespace ctb
