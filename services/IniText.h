// Short forms of the profile-file reader for the user-management files (lock files,
// DrvUte.ini, drvArc.ini): a value of a profile text, and a whole file as optional text.
#pragma once
#include <optional>
#include <string>

namespace ctb {

// Value of `key` in `section` of the profile text (Windows rules), or nothing when absent.
std::optional<std::string> IniValue(const std::string& text, const std::string& section,
                                    const std::string& key);

// Whole content of a host file; nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& hostPath);

}  // namespace ctb
