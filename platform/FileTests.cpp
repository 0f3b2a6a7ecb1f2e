/*
 * Maps Windows paths to host paths and tests them on disk. Matches turns a path into the sorted
 * host entries it names, and lists the parent folder only when the last component holds a
 * wildcard; PathExists and FileLength read its result. Filesystem errors arrive as error codes, so
 * a failure yields no match rather than an exception.
 */
#include "platform/FileTests.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ctb {
namespace fs = std::filesystem;
namespace {

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Host paths of everything that matches, in name order.
std::vector<fs::path> Matches(const PathMap& paths, std::string_view winPath) {
  std::vector<fs::path> out;
  if (winPath.empty()) return out;
  std::string host = paths.Host(winPath);
  if (host.empty()) return out;
  std::error_code ec;
  fs::path hostPath(host);
  std::string last = hostPath.filename().string();
  if (!HasWildcard(last)) {
    if (fs::exists(hostPath, ec)) out.push_back(hostPath);
    return out;
  }
  // A pattern with no folder part is matched in the current working directory.
  fs::path folder = hostPath.has_parent_path() ? hostPath.parent_path() : fs::path(".");
  if (HasWildcard(folder.string())) return out;  // wildcards only in the last component
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (WildcardMatch(last, it->path().filename().string())) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") pattern = "*";
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Remember the star and where in the name it began; on a later mismatch the star takes one
      // more character. Example: a*c on abxc: the star takes nothing, b fails, then it takes b,
      // then x, and c matches.
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool FolderExists(const PathMap& paths, std::string_view winPath) {
  if (!winPath.empty() && winPath.back() == '\\') winPath.remove_suffix(1);
  if (winPath.empty()) return false;
  std::string host = paths.Host(winPath);
  std::error_code ec;
  return !host.empty() && fs::is_directory(host, ec);
}

bool PathExists(const PathMap& paths, std::string_view winPath) {
  return !Matches(paths, winPath).empty();
}

int64_t FileLength(const PathMap& paths, std::string_view winPath) {
  for (const fs::path& p : Matches(paths, winPath)) {
    std::error_code ec;
    // A directory answers 0 without asking for a file size.
    if (fs::is_directory(p, ec)) return 0;
    auto size = fs::file_size(p, ec);
    // A match whose size cannot be read is skipped and the next one in name order is tried.
    if (!ec) return static_cast<int64_t>(size);
  }
  return -1;
}

}  // namespace ctb
