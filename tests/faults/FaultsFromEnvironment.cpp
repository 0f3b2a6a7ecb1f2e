// Linked only into the test builds of the programs (ctb2imp-faulty, ctb2imp-admin-faulty): kills
// the process at the fault point its environment names, so tests can check what a kill leaves.
//   CTB2IMP_KILL_AFTER_WRITES=N  after the Nth successful record write
//   CTB2IMP_UNDO_FAULT=POINT     at an undo point: "prepared", "restoring", "renamed:N"
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/FaultPoints.h"

namespace {

long long writesBeforeKill = 0;
long long writesDone = 0;
std::string undoFault;

void KillAtNamedPoint(const char* point, int step) {
  if (std::strcmp(point, "record-write") == 0) {
    if (writesBeforeKill > 0 && ++writesDone >= writesBeforeKill) ::kill(::getpid(), SIGKILL);
    return;
  }
  if (undoFault.empty()) return;
  const std::string name = step < 0 ? std::string(point) : std::string(point) + ":" + std::to_string(step);
  if (undoFault == name) ::kill(::getpid(), SIGKILL);
}

struct InstallFromEnvironment {
  InstallFromEnvironment() {
    if (const char* n = std::getenv("CTB2IMP_KILL_AFTER_WRITES")) writesBeforeKill = std::atoll(n);
    if (const char* f = std::getenv("CTB2IMP_UNDO_FAULT")) undoFault = f;
    ctb::SetFaultHandler(KillAtNamedPoint);
  }
} installFromEnvironment;

}  // namespace
