/*
 * Thin wrappers that turn the profile-text reader and the platform whole-file reader into optional
 * results.
 */
#include "services/IniText.h"

#include "platform/ProfileFile.h"

namespace ctb {

std::optional<std::string> IniValue(const std::string& text, const std::string& section,
                                    const std::string& key) {
  return ProfileText(text).Value(section, key);
}

std::optional<std::string> ReadWholeFile(const std::string& hostPath) {
  std::string bytes;
  // The two-argument platform overload does the reading. This one only wraps the result as
  // optional.
  if (!ReadWholeFile(hostPath, bytes)) return std::nullopt;
  return bytes;
}

}  // namespace ctb
