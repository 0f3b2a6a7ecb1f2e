#include "report/ArchiveDurability.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ctb {
namespace {

bool EndsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The path an open descriptor of this process names, empty when it cannot be read.
std::string PathOfDescriptor(int dirFd, const char* name) {
  char target[4096];
  const ssize_t n = readlinkat(dirFd, name, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// Without the list of descriptors: everything of the folder's file system.
bool SyncWholeFileSystem(const std::string& hostFolder) {
  const int fd = open(hostFolder.empty() ? "." : hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = syncfs(fd) == 0;
  close(fd);
  return ok;
}

bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
bool Earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

bool SyncFileData(int fd) {
  while (fdatasync(fd) != 0)
    if (errno != EINTR) return false;
  return true;
}

// The logs are found among the process's own descriptors: the record engine keeps one open per
// archive it uses, and a descriptor is synced as it is, without opening the file again.
bool WriteAheadLogSync::SyncOpenLogs(const std::string& hostFolder) {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return SyncWholeFileSystem(hostFolder);
  const std::string prefix = hostFolder + "/";
  const int listFd = dirfd(fds);
  bool ok = true;
  while (const dirent* entry = readdir(fds)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == listFd) continue;
    const std::string path = PathOfDescriptor(listFd, entry->d_name);
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0 || !EndsWith(path, "-wal") ||
        path.find('/', prefix.size()) != std::string::npos)
      continue;
    // File times come from the coarse clock: a modification time earlier than the tick of the
    // last sync, and unchanged since, means nothing was written after that sync.
    timespec before = {};
    clock_gettime(CLOCK_REALTIME_COARSE, &before);
    struct stat st = {};
    const bool known = fstat(fd, &st) == 0;
    auto [it, added] = synced_.try_emplace(path, Synced{});
    if (!added && known && Same(it->second.modified, st.st_mtim) && Earlier(st.st_mtim, it->second.at)) continue;
    if (SyncFileData(fd))
      it->second = Synced{known ? st.st_mtim : timespec{}, before};
    else
      ok = false;
  }
  closedir(fds);
  return ok;
}

bool SyncFolderEntries(const std::string& hostFolder) {
  const int fd = open(hostFolder.empty() ? "." : hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  while (fsync(fd) != 0)
    if (errno != EINTR) {
      ok = false;
      break;
    }
  close(fd);
  return ok;
}

}  // namespace ctb
