#include "archives/RestoreLeftovers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "archives/ArchiveCopy.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCopyTail = ".undo-tmp";

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Exclusive, non-waiting locks on the sidecars of every archive of the folder.
class AllArchivesLocked {
 public:
  explicit AllArchivesLocked(const std::string& folder) {
    for (const std::string& name : CompanyDataFiles(folder)) {
      const std::string path = folder + "/" + name;
      if (!IsSqliteFile(path)) continue;
      const int fd = ::open((path + ".lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd >= 0) fds_.push_back(fd);
      if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        held_ = false;
        return;
      }
    }
  }
  ~AllArchivesLocked() {
    for (int fd : fds_) ::close(fd);
  }
  AllArchivesLocked(const AllArchivesLocked&) = delete;
  AllArchivesLocked& operator=(const AllArchivesLocked&) = delete;
  // Every archive's lock is held; false also for a folder without archives, where nothing
  // tells whether a restore is under way.
  bool Held() const { return held_ && !fds_.empty(); }

 private:
  std::vector<int> fds_;
  bool held_ = true;
};

std::vector<std::string> Copies(const std::string& folder) {
  std::vector<std::string> copies;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (EndsWith(entry.path().filename().string(), kCopyTail) && entry.is_regular_file(ec))
      copies.push_back(entry.path().string());
  return copies;
}

}  // namespace

int RemoveAbandonedRestoreCopies(const std::string& companyFolder, const std::string& journal) {
  std::error_code ec;
  if (fs::exists(journal, ec) || Copies(companyFolder).empty()) return 0;
  const AllArchivesLocked locks(companyFolder);
  // The journal is checked again under the locks: a restore may have written it meanwhile.
  if (!locks.Held() || fs::exists(journal, ec)) return 0;
  int removed = 0;
  for (const std::string& copy : Copies(companyFolder))
    if (::unlink(copy.c_str()) == 0) ++removed;
  if (removed > 0) SyncPath(companyFolder);
  return removed;
}

}  // namespace ctb
