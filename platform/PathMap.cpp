/*
 * Resolves Windows paths to host paths. A drive letter, or the current drive for a leading slash,
 * selects a host folder from the table, and backslashes become slashes. The result then passes
 * through the redirect table, where the first key in map order that matches at a folder boundary
 * is swapped for its target. Drive letters are uppercased on every store and lookup, so either
 * case finds the same entry.
 */
#include "platform/PathMap.h"

#include <cctype>

namespace ctb {
namespace {

char Letter(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string Slashes(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace

void PathMap::SetDrive(char letter, std::string hostFolder) {
  while (hostFolder.size() > 1 && hostFolder.back() == '/') hostFolder.pop_back();
  drives_[Letter(letter)] = std::move(hostFolder);
}

bool PathMap::HasDrive(char letter) const { return drives_.count(Letter(letter)) > 0; }

std::string PathMap::DriveFolder(char letter) const {
  auto it = drives_.find(Letter(letter));
  return it == drives_.end() ? std::string() : it->second;
}

void PathMap::SetCurrentDrive(char letter) { current_ = Letter(letter); }

std::string PathMap::Host(std::string_view winPath) const {
  char drive = 0;
  std::string_view rest = winPath;
  if (winPath.size() >= 2 && winPath[1] == ':' && std::isalpha(static_cast<unsigned char>(winPath[0]))) {
    drive = Letter(winPath[0]);
    rest = winPath.substr(2);
  } else if (!winPath.empty() && (winPath[0] == '\\' || winPath[0] == '/')) {
    drive = current_;
  } else {
    return Slashes(winPath);
  }
  auto it = drives_.find(drive);
  if (it == drives_.end()) return {};
  std::string tail = Slashes(rest);
  // A bare "C:" or "C:dir" gains a leading slash, so "C:dir" with drive folder /srv/c becomes
  // /srv/c/dir.
  if (tail.empty() || tail[0] != '/') tail.insert(tail.begin(), '/');
  // With the root as drive folder the tail alone is the path, which avoids a leading "//".
  return Redirected(it->second == "/" ? tail : it->second + tail);
}

void PathMap::Redirect(const std::string& from, const std::string& to) {
  std::string key;  // one spelling: no doubled or trailing slashes
  for (char c : from)
    if (c != '/' || key.empty() || key.back() != '/') key += c;
  // A root "/" stays; any other trailing slash goes, so the key compares against the collapsed
  // paths Redirected builds.
  if (key.size() > 1 && key.back() == '/') key.pop_back();
  std::string target = to;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  redirects_[key] = target;
}

std::string PathMap::Redirected(std::string hostPath) const {
  if (redirects_.empty()) return hostPath;
  std::string clean;
  clean.reserve(hostPath.size());
  // Doubled slashes are collapsed the same way as the keys, so "/srv//c/x" still matches key
  // "/srv/c".
  for (char c : hostPath)
    if (c != '/' || clean.empty() || clean.back() != '/') clean += c;
  for (const auto& [from, to] : redirects_) {
    // The prefix must end at a folder boundary: key "/srv/c" matches "/srv/c" and "/srv/c/x" but
    // not "/srv/cd".
    if (clean.compare(0, from.size(), from) != 0) continue;
    if (clean.size() == from.size() || clean[from.size()] == '/') return to + clean.substr(from.size());
  }
  // Without a match the path comes back as given, doubled slashes included.
  return hostPath;
}

}  // namespace ctb
