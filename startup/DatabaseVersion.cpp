/*
 * Decides whether a database structure is behind the newest update script for a program.
 * CompareVersions splits each version on '.' and '-', and compares part by part: numerically when
 * both parts are digits, as plain text otherwise. HighestScriptVersion scans a folder for names
 * ending in "_<PROGRAM>.XML" and keeps the greatest prefix. DatabaseStructureCurrent asks the
 * component for its recorded version and compares it with that prefix.
 */
#include "startup/DatabaseVersion.h"

#include <cctype>
#include <filesystem>
#include <vector>

namespace ctb {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Always yields at least one part, and consecutive separators give empty parts: "2024.10-1" gives
// {"2024","10","1"}, "" gives {""}, "1..2" gives {"1","","2"}.
std::vector<std::string> Parts(const std::string& v) {
  std::vector<std::string> parts(1);
  for (char c : v) {
    if (c == '.' || c == '-') parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

int CompareVersions(const std::string& a, const std::string& b) {
  const auto pa = Parts(a), pb = Parts(b);
  // A missing part counts as "0", so "2024" equals "2024.0".
  for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    std::string x = i < pa.size() ? pa[i] : "0", y = i < pb.size() ? pb[i] : "0";
    // For numeric parts, leading zeros are stripped, a longer digit string is greater, and equal
    // lengths fall to the text comparison below. Examples: "10" vs "9" gives 1; "007" and "7" are
    // equal; "0" and "00" both become empty and are equal. Non-numeric parts compare as bytes, so
    // "10a" < "9".
    if (AllDigits(x) && AllDigits(y)) {
      x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
      y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    }
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::string HighestScriptVersion(const std::string& hostFolder, const std::string& program) {
  const std::string suffix = "_" + Upper(program) + ".XML";
  std::string highest;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(hostFolder, ec)) {
    const std::string name = Upper(entry.path().filename().string());
    // The suffix match ignores case, and a name that is only the suffix is skipped. The version is
    // cut from the original-case name; toupper keeps the length, so the upper-case size is valid
    // there.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    const std::string version = entry.path().filename().string().substr(0, name.size() - suffix.size());
    // A version only replaces the current one if it compares strictly greater, so among equal
    // versions ("1" and "1.0") the one seen first is kept, and directory order decides which that
    // is.
    if (highest.empty() || CompareVersions(version, highest) > 0) highest = version;
  }
  return highest;
}

bool DatabaseStructureCurrent(DatabaseComponent& component, const std::string& scriptHostFolder,
                              const std::string& program) {
  // Record-manager files carry no structure of their own to be behind its scripts.
  if (!component.HasVersionedStructure()) return true;
  const std::string newest = HighestScriptVersion(scriptHostFolder, program);
  // No script (or an unreadable folder) means there is nothing to be behind, so the structure
  // counts as current.
  if (newest.empty()) return true;
  const std::string recorded = component.RecordedVersion(program);
  // A component that records no version is treated as out of date.
  return !recorded.empty() && CompareVersions(recorded, newest) >= 0;
}

}  // namespace ctb
