#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/Process.h"

namespace ctb {
namespace {

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

bool TrustedOwner(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

// The folder of the lock file must be a real folder of root or of this account that nobody
// else can write: then no other account can put a link or another file in the lock's place.
std::string FolderProblem(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 && errno == ENOENT) ::mkdir(folder.c_str(), 0755);
  if (::lstat(folder.c_str(), &st) != 0) return std::string("cannot be used: ") + std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (!TrustedOwner(st.st_uid)) return "belongs to another account (uid " + std::to_string(st.st_uid) + ")";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return "can be written by other accounts (mode " + Octal(st.st_mode) + ")";
  return {};
}

}  // namespace

SingleInstance::~SingleInstance() { Release(); }

std::string SingleInstance::DefaultLockFile() {
  std::string chosen = EnvironmentValue(kLockFileVariable);
  if (!chosen.empty()) return chosen;
  std::error_code ec;
  if (std::filesystem::is_directory("/run/lock", ec)) return "/run/lock/ctb2imp/ctb2imp.lock";
  return TempFolder() + "/ctb2imp/ctb2imp.lock";
}

SingleInstance::Result SingleInstance::Acquire(const std::string& lockFile, std::string& error) {
  Release();
  const std::string folder = std::filesystem::path(lockFile).parent_path().string();
  const std::string problem = FolderProblem(folder.empty() ? "." : folder);
  if (!problem.empty()) {
    error = "cannot use the lock file " + lockFile + ": its folder " + (folder.empty() ? "." : folder) + " " +
            problem + " (the folder must belong to root or to this account, mode 0755; or name another lock " +
            "file in $" + kLockFileVariable + ")";
    return Result::kError;
  }
  // Read-only is enough for flock, so every account may lock a file that one of them created;
  // the mode is chosen at creation and never changed afterwards.
  const mode_t oldMask = ::umask(022);
  int fd = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  const int openErr = errno;
  ::umask(oldMask);
  if (fd < 0) {
    error = "cannot open the lock file " + lockFile + ": " +
            (openErr == ELOOP ? std::string("it is a symbolic link") : std::strerror(openErr));
    return Result::kError;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !TrustedOwner(st.st_uid)) {
    ::close(fd);
    error = "cannot use the lock file " + lockFile + ": it is not a regular file of root or of this account";
    return Result::kError;
  }
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return Result::kHeldElsewhere;
    error = "cannot lock " + lockFile + ": " + std::strerror(err);
    return Result::kError;
  }
  fd_ = fd;
  return Result::kAcquired;
}

void SingleInstance::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor releases the lock
  fd_ = -1;
}

}  // namespace ctb
