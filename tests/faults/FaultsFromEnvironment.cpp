// Linked only into the test builds of the programs (ctb2imp-faulty, ctb2imp-admin-faulty): kills
// the process at the fault point its environment names, so tests can check what a kill leaves.
//   CTB2IMP_KILL_AFTER_WRITES=N  after the Nth successful record write
//   CTB2IMP_UNDO_FAULT=POINT     at an undo point: "prepared", "restoring", "renamed:N"
//   CTB2IMP_FAIL_UNIT_COMMIT=U:K the commit of the Kth file of the Uth unit that writes fails
//   CTB2IMP_EXIT_UNIT_COMMIT=U:K the process is killed just before that commit
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/FaultPoints.h"

namespace {

long long writesBeforeKill = 0;
long long writesDone = 0;
std::string undoFault;

// A unit's commit: the unit and file named by the environment, and whether to die there.
struct CommitFault {
  long unit = 0, file = 0;
  bool kill = false;
} commitFault;
long unitsCommitting = 0;

CommitFault CommitFaultOfEnvironment() {
  CommitFault fault;
  const char* fail = std::getenv("CTB2IMP_FAIL_UNIT_COMMIT");
  const char* kill = std::getenv("CTB2IMP_EXIT_UNIT_COMMIT");
  const char* text = fail && *fail ? fail : kill;
  if (text && std::sscanf(text, "%ld:%ld", &fault.unit, &fault.file) == 2) fault.kill = text == kill;
  return fault;
}

// Every unit that writes passes its files' commits as steps 1, 2, ...
bool FailAtUnitCommit(int file) {
  if (file == 1) ++unitsCommitting;
  if (commitFault.unit != unitsCommitting || commitFault.file != file) return false;
  if (commitFault.kill) ::kill(::getpid(), SIGKILL);
  return true;
}

bool AtNamedPoint(const char* point, int step) {
  if (std::strcmp(point, "unit-commit") == 0) return FailAtUnitCommit(step);
  if (std::strcmp(point, "record-write") == 0) {
    if (writesBeforeKill > 0 && ++writesDone >= writesBeforeKill) ::kill(::getpid(), SIGKILL);
    return false;
  }
  if (undoFault.empty()) return false;
  const std::string name = step < 0 ? std::string(point) : std::string(point) + ":" + std::to_string(step);
  if (undoFault == name) ::kill(::getpid(), SIGKILL);
  return false;
}

struct InstallFromEnvironment {
  InstallFromEnvironment() {
    if (const char* n = std::getenv("CTB2IMP_KILL_AFTER_WRITES")) writesBeforeKill = std::atoll(n);
    if (const char* f = std::getenv("CTB2IMP_UNDO_FAULT")) undoFault = f;
    commitFault = CommitFaultOfEnvironment();
    ctb::SetFaultHandler(AtNamedPoint);
  }
} installFromEnvironment;

}  // namespace
