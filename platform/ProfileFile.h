// Profile files (".ini") read and written with the Windows rules: sections and keys match
// without regard to case, values are trimmed and lose one pair of enclosing quotes, a read
// through a buffer of N characters keeps at most N-1 of them, and writing a key changes only
// that key's line (or adds the section and key), leaving every other byte of the file as it was.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/PathMap.h"

namespace ctb {

// The buffer size the program reads profile values with.
inline constexpr size_t kProfileBuffer = 255;

// The text of one profile file, kept byte for byte.
class ProfileText {
 public:
  explicit ProfileText(std::string bytes = {}) : bytes_(std::move(bytes)) {}

  // Value of `key` in the first section named `section`; nullopt when either is missing.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  // Keys and values of the first section named `section`, in file order, repeats included
  // (Value answers with the first of a repeated key).
  std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;
  bool HasSection(std::string_view section) const;

  // Sets `key` of `section` to `value`: the key's line is rewritten, or the key is added at
  // the end of the section, or the section is added at the end of the text. False (text
  // unchanged) for a name or value that would break the file's lines.
  bool Set(std::string_view section, std::string_view key, std::string_view value);

  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// GetPrivateProfileString on a host file: the value, else `defaultValue` (trailing blanks
// cut); at most bufferSize-1 characters in either case. A missing file gives the default.
std::string ReadProfileString(const std::string& hostFile, std::string_view section,
                              std::string_view key, std::string_view defaultValue = {},
                              size_t bufferSize = kProfileBuffer);

// WritePrivateProfileString on a host file (created when missing). False when the file
// cannot be read or written, or the entry cannot be written into a profile file.
bool WriteProfileString(const std::string& hostFile, std::string_view section,
                        std::string_view key, std::string_view value);

// The same on a Windows path mapped through `paths` (an unmapped drive reads as a missing
// file and fails to write).
std::string GetPrivateProfileString(const PathMap& paths, std::string_view section,
                                    std::string_view key, std::string_view defaultValue,
                                    size_t bufferSize, std::string_view winFile);
bool WritePrivateProfileString(const PathMap& paths, std::string_view section,
                               std::string_view key, std::string_view value,
                               std::string_view winFile);

// Reads a whole host file into `bytes`; false when it does not exist or cannot be read.
bool ReadWholeFile(const std::string& hostFile, std::string& bytes);

}  // namespace ctb
