// Who a process is across time: host name, process id and the kernel's start time of that
// process, so that a reused process id is not mistaken for a live owner.
#pragma once
#include <cstdint>
#include <string>

namespace ctb {

struct ProcessIdentity {
  std::string Host;
  int64_t Pid = 0;
  int64_t StartTime = 0;  // clock ticks since boot, from /proc/<pid>/stat; 0 when unknown
};

// The calling process.
ProcessIdentity CurrentProcess();

// True while the process still runs. A process of another host cannot be probed from here
// and counts as alive.
bool IsAlive(const ProcessIdentity& who);

}  // namespace ctb
