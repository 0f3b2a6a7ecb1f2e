#include "report/WholeLineFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ctb {

bool WholeLineFile::Create(const std::string& hostPath) {
  Close();
  fd_ = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  end_ = 0;
  return fd_ >= 0;
}

bool WholeLineFile::Append(const std::string& bytes) {
  if (fd_ < 0) return false;
  // One write normally; after a short one the rest is tried, to take all or learn why not.
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done, end_ + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done == bytes.size()) {
    end_ += static_cast<off_t>(done);
    return true;
  }
  // A part written: cut it off again (truncating frees space, so it works on a full disk).
  const int reason = errno;
  if (done > 0) (void)ftruncate(fd_, end_);
  errno = reason;
  return false;
}

bool WholeLineFile::Close() {
  if (fd_ < 0) return true;
  const bool ok = close(fd_) == 0;
  fd_ = -1;
  return ok;
}

}  // namespace ctb
