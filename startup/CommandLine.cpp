/*
 * Reads the fields of the suite's command line: SplitCommandLine cuts the text, and each other
 * function turns one field into a drive, a source location, a company number or a numeric value.
 * None of them reports an error; unusable input gives a default value instead.
 */
#include "startup/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/Cp1252.h"

namespace ctb {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void SplitCommandLine(int& count, std::vector<std::string>& fields, int maxFields,
                      const std::string& text) {
  // Every field is reset to empty before splitting, and field 0 is never written.
  fields.assign(static_cast<size_t>(std::max(maxFields, 0)) + 1, std::string());
  count = 1;
  if (maxFields < 1) return;
  if (UpperCp1252(text) == "-EMBEDDING") return;
  for (char c : text) {
    if (c != ' ') {
      fields[static_cast<size_t>(count)] += c;
    } else if (count == maxFields) {
      break;
    } else {
      ++count;
    }
  }
}

std::string DriveOf(const std::string& field) { return field.substr(0, 1) + ":"; }

SourceLocation ParseSourceLocation(const std::string& field) {
  std::string text = field;
  for (char& c : text)
    if (c == '~') c = ' ';
  SourceLocation where;
  where.Drive = text.substr(0, 1);
  size_t slash = text.find('\\');
  where.Folder = slash == std::string::npos ? "\\" : text.substr(slash);
  // Folder is never empty at this point, so back() is valid; e.g. "D\X" gives drive "D" and folder
  // "\X\".
  if (where.Folder.back() != '\\') where.Folder += '\\';
  return where;
}

std::string CompanyArchiveNumber(const std::string& field) {
  if (field.empty()) return "00001";
  long value = 0;
  for (char c : field) {
    if (!IsDigit(c)) return "00001";
    value = value * 10 + (c - '0');
    // Checked after every digit, so a long digit string stops early; "0" or "000" also falls back
    // to "00001" below.
    if (value > 99999) return "00001";
  }
  if (value < 1) return "00001";
  std::string digits = std::to_string(value);
  return std::string(5 - digits.size(), '0') + digits;
}

std::optional<int16_t> LeadingNumber16(const std::string& field) {
  long value = 0;
  for (char c : field) {
    // Stops at the first non-digit, e.g. "12ab" gives 12 and "ab" gives 0, while "40000" gives
    // nullopt.
    if (!IsDigit(c)) break;
    value = value * 10 + (c - '0');
    if (value > 32767) return std::nullopt;
  }
  return static_cast<int16_t>(value);
}

double NumericValue(const std::string& field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  std::string number;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) number += field[i++];
  while (i < field.size() && IsDigit(field[i])) number += field[i++];
  if (i < field.size() && field[i] == '.') {
    number += field[i++];
    while (i < field.size() && IsDigit(field[i])) number += field[i++];
  }
  // Only the assembled prefix is converted, e.g. " -3.5x" becomes "-3.5" and gives -3.5.
  return std::strtod(number.c_str(), nullptr);  // "" or "-" read as 0
}

bool LockDeclarations(int16_t userNumber, const std::string& field9) {
  // E.g. field 9 "1" with user 5 gives false; user 0, or field 9 "2", gives true.
  return !(NumericValue(field9) == 1.0 && userNumber != 0);
}

}  // namespace ctb
