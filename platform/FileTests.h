// File and folder tests on Windows paths, mapped through the machine's drive table.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/PathMap.h"

namespace ctb {

// True when the path (a trailing backslash dropped first) names an existing folder; an empty
// path or an unmapped drive is false.
bool FolderExists(const PathMap& paths, std::string_view winPath);
// True when a file or folder matches the path; "*" and "?" are allowed in its last component.
bool PathExists(const PathMap& paths, std::string_view winPath);
// Length in bytes of the first file that matches (in name order), -1 when nothing matches.
// A folder that matches counts as length 0.
int64_t FileLength(const PathMap& paths, std::string_view winPath);

// Windows wildcard match of one name: "*" any run of characters, "?" one character; "*.*"
// matches every name. Case-sensitive, as names are used as built.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace ctb
