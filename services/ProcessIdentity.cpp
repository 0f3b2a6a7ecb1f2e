#include "services/ProcessIdentity.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace ctb {
namespace {

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

// Field 22 of /proc/<pid>/stat; the command name in field 2 may hold blanks and parentheses,
// so the fields are counted from the last ')'.
int64_t StartTimeOf(int64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return 0;
  size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i) {
    if (!(rest >> field)) return 0;
  }
  try {
    return std::stoll(field);
  } catch (...) {
    return 0;
  }
}

}  // namespace

ProcessIdentity CurrentProcess() {
  ProcessIdentity me;
  me.Host = HostName();
  me.Pid = getpid();
  me.StartTime = StartTimeOf(me.Pid);
  return me;
}

bool IsAlive(const ProcessIdentity& who) {
  if (who.Host != HostName()) return true;
  if (who.Pid <= 0) return false;
  int64_t start = StartTimeOf(who.Pid);
  if (start == 0) return false;
  return who.StartTime == 0 || start == who.StartTime;
}

}  // namespace ctb
