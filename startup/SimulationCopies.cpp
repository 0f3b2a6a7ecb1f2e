/*
 * Names each simulation's private folder after the process that makes it, so a later run can sweep
 * the temporary folder and remove only the folders of this account whose process has ended.
 */
#include "startup/SimulationCopies.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace ctb {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPrefix = "ctb2imp-simulazione-";

// The process named by "<pid>-XXXXXX" after the prefix; 0 when the name carries none.
pid_t ProcessOfCopy(const std::string& name) {
  const std::string prefix = kPrefix;
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  const char* digits = name.c_str() + prefix.size();
  char* end = nullptr;
  const long long pid = std::strtoll(digits, &end, 10);
  // The number must have at least one digit, be followed by '-', and fit pid_t:
  // "<prefix>4821-aB3xQz" gives 4821, while "<prefix>abc-…" or "<prefix>0-…" gives 0.
  if (end == digits || *end != '-' || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return 0;
  return static_cast<pid_t>(pid);
}

// Signal 0 only probes; EPERM, a live process of another account, counts as running, and this
// process never counts as ended.
bool ProcessEnded(pid_t pid) { return pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

std::string SimulationCopyTemplate(const std::string& tempFolder) {
  return tempFolder + "/" + kPrefix + std::to_string(getpid()) + "-XXXXXX";
}

int RemoveSimulationCopiesOfEndedRuns(const std::string& tempFolder) {
  std::error_code ec;
  int removed = 0;
  for (const auto& entry : fs::directory_iterator(tempFolder, ec)) {
    const pid_t pid = ProcessOfCopy(entry.path().filename().string());
    struct stat st = {};
    // Only this account's own folders (never a link planted in a shared temporary folder).
    if (pid == 0 || lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        !ProcessEnded(pid))
      continue;
    std::error_code removeError;
    // A folder is counted only when something was deleted without error.
    if (fs::remove_all(entry.path(), removeError) > 0 && !removeError) ++removed;
  }
  return removed;
}

}  // namespace ctb
