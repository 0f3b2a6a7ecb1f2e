// Reading values from small profile (INI) texts with the Windows rules: sections and keys
// without regard to case, blanks around names and values dropped, the first match wins.
#pragma once
#include <optional>
#include <string>

namespace ctb {

// Value of `key` in `section` of the profile text, or nothing when absent.
std::optional<std::string> IniValue(const std::string& text, const std::string& section,
                                    const std::string& key);

// Whole content of a host file; nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& hostPath);

}  // namespace ctb
