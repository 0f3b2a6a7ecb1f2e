#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/Process.h"

namespace ctb {

SingleInstance::~SingleInstance() { Release(); }

std::string SingleInstance::DefaultLockFile() {
  std::string chosen = EnvironmentValue(kLockFileVariable);
  if (!chosen.empty()) return chosen;
  std::error_code ec;
  if (std::filesystem::is_directory("/run/lock", ec) && ::access("/run/lock", W_OK) == 0)
    return "/run/lock/ctb2imp.lock";
  return TempFolder() + "/ctb2imp.lock";
}

SingleInstance::Result SingleInstance::Acquire(const std::string& lockFile, std::string& error) {
  Release();
  // Every user of the machine must be able to open the file: the first one makes it public.
  int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) ::fchmod(fd, 0666);
  } else if (errno == EACCES) {
    fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);  // flock needs no write access
  }
  if (fd < 0) {
    error = "cannot open the lock file " + lockFile + ": " + std::strerror(errno);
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
