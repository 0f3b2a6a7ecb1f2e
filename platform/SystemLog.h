// One line per run of ctb2imp in the system log (syslog(3), facility user), so that a
// machine keeps a record of every run beside the report that the next run replaces.
#pragma once
#include <string>

namespace ctb {

// Writes `line` (control characters turned into spaces) to the system log as ctb2imp,
// at notice level; a log that cannot be reached is ignored.
void LogRunToSyslog(const std::string& line);

// The line of a run that has no richer summary: account, user, company, simulation, status.
std::string BasicRunLogLine(int user, const std::string& company, bool simulated, int exitStatus);

}  // namespace ctb
