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
  ssize_t n = 0;
  do {
    n = pwrite(fd_, bytes.data(), bytes.size(), end_);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(bytes.size())) {
    end_ += n;
    return true;
  }
  // A part written: cut it off again (truncating frees space, so it works on a full disk).
  if (n > 0) (void)ftruncate(fd_, end_);
  return false;
}

bool WholeLineFile::Close() {
  if (fd_ < 0) return true;
  const bool ok = close(fd_) == 0;
  fd_ = -1;
  return ok;
}

}  // namespace ctb
