/*
 * Reads the process id, the temporary folder and environment variables from the host.
 */
#include "platform/Process.h"

#include <unistd.h>

#include <cstdlib>

namespace ctb {

int32_t ProcessId() { return static_cast<int32_t>(::getpid()); }

std::string TempFolder() {
  // Trailing slashes go but a lone "/" stays: "/var/tmp/" gives "/var/tmp".
  std::string folder = EnvironmentValue("TMPDIR");
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? "/tmp" : folder;
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace ctb
