#include "services/LockFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <thread>

namespace ctb {
namespace {

// A deleter probing a stale file holds its lock for a moment; a taker that meets it waits
// this many short rounds before it calls the file held.
constexpr int kProbeRounds = 4;
constexpr auto kProbePause = std::chrono::milliseconds(10);

bool LockWhole(int fd) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool SameFileOnDisk(int fd, const std::string& hostPath) {
  struct stat open = {}, disk = {};
  if (fstat(fd, &open) != 0 || stat(hostPath.c_str(), &disk) != 0) return false;
  return open.st_dev == disk.st_dev && open.st_ino == disk.st_ino;
}

// A lock file is a regular file whose only name is the one in the lock folder: no device,
// FIFO, or hard link to a file elsewhere that writing the lock would overwrite.
bool PlainLockFile(int fd) {
  struct stat st = {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

}  // namespace

TakeResult TakeLockFile(const std::string& hostPath, int& fd, int& err) {
  fd = -1;
  err = 0;
  for (int round = 0;; ++round) {
    // Never through a link another account planted, never blocking on a FIFO; the mode that
    // lets every account of the suite share the file is given at creation, not afterwards.
    const mode_t mask = umask(0);
    int f = open(hostPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    const int openErr = errno;
    umask(mask);
    errno = openErr;
    if (f >= 0 && !PlainLockFile(f)) {
      close(f);
      err = EINVAL;
      return TakeResult::Error;
    }
    if (f < 0) {
      err = errno;
      if (err == EACCES && access(hostPath.c_str(), F_OK) == 0 && round < kProbeRounds) {
        // A file of another account that we may not write: gone once it is stale.
        if (DeleteIfFree(hostPath)) continue;
        return TakeResult::Held;
      }
      return TakeResult::Error;
    }
    if (!LockWhole(f)) {
      int lockErr = errno;
      bool stillThere = SameFileOnDisk(f, hostPath);
      close(f);
      if (lockErr != EAGAIN && lockErr != EACCES) {
        err = lockErr;
        return TakeResult::Error;
      }
      if (!stillThere) continue;  // deleted as stale meanwhile: start again on the new file
      if (round >= kProbeRounds) return TakeResult::Held;
      std::this_thread::sleep_for(kProbePause);
      continue;
    }
    if (!SameFileOnDisk(f, hostPath)) {
      close(f);
      continue;
    }
    fd = f;
    return TakeResult::Taken;
  }
}

bool RewriteLockFile(int fd, const std::string& content, int& err) {
  err = 0;
  if (ftruncate(fd, 0) != 0) {
    err = errno;
    return false;
  }
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool DeleteIfFree(const std::string& hostPath) {
  int f = open(hostPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (f < 0) return errno == ENOENT;
  bool gone = false;
  if (LockWhole(f)) {
    // Holding the lock keeps takers off this file until it is unlinked, and the check
    // makes sure a newer file at the same path is left alone.
    if (SameFileOnDisk(f, hostPath)) gone = unlink(hostPath.c_str()) == 0 || errno == ENOENT;
    else gone = access(hostPath.c_str(), F_OK) != 0;
  }
  close(f);
  return gone;
}

bool LockFileHeld(const std::string& hostPath) {
  int f = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (f < 0) return errno != ENOENT;
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const bool held = fcntl(f, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
  close(f);
  return held;
}

bool MoveHeldLockFile(int fd, const std::string& from, const std::string& to) {
  if (!SameFileOnDisk(fd, from)) return false;
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

void DeleteHeldLockFile(const std::string& hostPath, int fd) {
  if (SameFileOnDisk(fd, hostPath)) unlink(hostPath.c_str());
  close(fd);
}

}  // namespace ctb
