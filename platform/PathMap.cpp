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
  if (tail.empty() || tail[0] != '/') tail.insert(tail.begin(), '/');
  return it->second == "/" ? tail : it->second + tail;
}

}  // namespace ctb
