/*
 * Writes one notice-level line per run to syslog under the name ctb2imp, and builds the basic line
 * from account, user, company, simulation and exit status.
 */
#include "platform/SystemLog.h"

#include <syslog.h>
#include <unistd.h>

namespace ctb {

void LogRunToSyslog(const std::string& line) {
  std::string text = line;
  // Tabs and newlines become spaces too, so one run stays one log line.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  openlog("ctb2imp", LOG_PID, LOG_USER);
  syslog(LOG_NOTICE, "%s", text.c_str());
  closelog();
}

std::string BasicRunLogLine(int user, const std::string& company, bool simulated, int exitStatus) {
  return std::string(simulated ? "simulated run" : "run") + " uid=" + std::to_string(::getuid()) +
         " user=" + std::to_string(user) + " company=" + company + " exit=" + std::to_string(exitStatus);
}

}  // namespace ctb
