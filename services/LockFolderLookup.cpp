/*
 * Looks at the lock files of the lock folder without taking them. A file counts as held when a
 * conflicting open-file-description write lock exists on it, and its [Lock] section names the
 * holder. Before Freeze, every Holder call reads the live file. Freeze records each held file into
 * held_, and from then on Holder answers only from that map. Taking always returns Error and
 * Release always returns false.
 */
#include "services/LockFolderLookup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "services/IniText.h"

namespace ctb {
namespace {

// A missing key gives "", which strtoll later reads as 0.
std::string Value(const std::string& text, const char* key) { return IniValue(text, "Lock", key).value_or(""); }

std::string ReadAll(int fd) {
  std::string text;
  char buf[1024];
  // Reads 1 KB at a time until end of file, an error, or 64 KB collected. The text can exceed 64
  // KB by up to 1023 bytes.
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0 && text.size() < 65536;) text.append(buf, static_cast<size_t>(n));
  return text;
}

}  // namespace

LockStore::Take LockFolderLookup::TakeLock(const std::string&, const LockHolder&, std::string& error) {
  error = "lock folder opened to look only";
  return Take::Error;
}

LockStore::Take LockFolderLookup::TakeShared(const std::string&, std::string& error) {
  error = "lock folder opened to look only";
  return Take::Error;
}

std::optional<LockHolder> LockFolderLookup::Holder(const std::string& name) {
  if (!frozen_) return LiveHolder(name);
  const auto it = held_.find(name);
  return it == held_.end() ? std::nullopt : std::optional<LockHolder>(it->second);
}

void LockFolderLookup::Freeze() {
  const std::string folder = hostFolder_ ? hostFolder_() : std::string();
  std::error_code ec;
  // A missing or unreadable folder sets ec, so nothing is iterated and the frozen map stays empty.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (auto holder = LiveHolder(name)) held_[name] = *holder;
  }
  frozen_ = true;
}

std::optional<LockHolder> LockFolderLookup::LiveHolder(const std::string& name) const {
  const std::string folder = hostFolder_ ? hostFolder_() : std::string();
  // Empty names and names containing '/' are refused, so only direct entries of the folder are
  // opened.
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  const int fd = open((folder + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // A lock file is held while its owner keeps an open-file-description lock on it.
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // With no conflicting lock, fcntl sets l_type to F_UNLCK. A failed fcntl counts as not held.
  const bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  const std::string text = held ? ReadAll(fd) : std::string();
  close(fd);
  if (!held) return std::nullopt;
  LockHolder holder;
  holder.userId = std::strtoll(Value(text, "UserID").c_str(), nullptr, 10);
  holder.userName = Value(text, "UserName");
  holder.processId = std::strtoll(Value(text, "ProcessId").c_str(), nullptr, 10);
  return holder;
}

}  // namespace ctb
