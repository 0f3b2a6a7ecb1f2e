#include "services/CompanyUnitLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ctb {

bool CompanyUnitLock::Take(const std::string& companyFolder, std::string& error) {
  Release();
  struct stat st = {};
  if (stat(companyFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
  const std::string path = companyFolder + "/TRANSFER.LCK";
  // Made as a run makes it, so that the runs of other accounts can open it too.
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) fd_ = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error = "cannot lock " + path + ": " + std::strerror(errno);
    Release();
    return false;
  }
  return true;
}

void CompanyUnitLock::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace ctb
