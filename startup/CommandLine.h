// The command line another program of the suite starts ctb2imp with: nine fields separated
// by single spaces, and the rules that read them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ctb {

inline constexpr int kCommandLineFields = 9;

// Splits `text` into fields(1..maxFields) (fields[0] unused; the vector has maxFields+1
// entries). `count` gets the index of the last field begun. Every space ends a field, so two
// spaces give an empty field; the rest of the line after the last field is ignored;
// "-EMBEDDING" (any case) leaves every field empty. (The program always passes the text of
// its arguments; an empty text gives empty fields.)
void SplitCommandLine(int& count, std::vector<std::string>& fields, int maxFields,
                      const std::string& text);

// A drive as the fields give it: the field's first character followed by ":" (":" alone for
// an empty field).
std::string DriveOf(const std::string& field);

// Where the export files lie (field 3): "~" stands for a space; the drive is the first
// character, the folder runs from the first backslash to the end ("\" without one) and ends
// with a backslash.
struct SourceLocation {
  std::string Drive;   // "D"
  std::string Folder;  // "\EXPORT DATI\"
  // "D:\EXPORT DATI\IMP-ANA"
  std::string File(const std::string& name) const { return Drive + ":" + Folder + name; }
};
SourceLocation ParseSourceLocation(const std::string& field);

// The company archive number (field 4): a number 1 to 99999 written with five digits
// ("7" -> "00007"); anything else -> "00001".
std::string CompanyArchiveNumber(const std::string& field);

// The numeric value of the leading digits of a field (0 when it has none); nullopt when it
// does not fit a 16-bit integer.
std::optional<int16_t> LeadingNumber16(const std::string& field);

// The numeric value of a field read as a number: blanks, a sign, digits, a decimal part;
// 0 when it starts with none of them.
double NumericValue(const std::string& field);

// True unless field 9 has the numeric value 1 and the user number (field 8) is not 0.
bool LockDeclarations(int16_t userNumber, const std::string& field9);

}  // namespace ctb
