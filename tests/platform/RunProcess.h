// Runs a program of the build folder for multi-process and end-to-end tests.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace ctb::testing {

struct ProcessResult {
  int status = -1;  // exit status; -1 when it did not exit normally
  bool timedOut = false;  // killed after the time it was given
  std::string out, err;
};

// Runs `program` with `args` and the environment changed by `env` (an empty value removes
// the variable); standard input is /dev/null; output is captured through files in `scratch`.
// With `timeoutSeconds` above 0 the program is killed when it runs longer (timedOut).
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const std::string& scratch,
                         int timeoutSeconds = 0);

// ctb2imp-admin of the build folder, or its test build that kills itself at the undo point
// `fault` (CTB2IMP_UNDO_FAULT) when one is given.
inline std::string AdminBuild(const std::string& fault) {
  return std::string(CTB_BIN_DIR) + (fault.empty() ? "/ctb2imp-admin" : "/ctb2imp-admin-faulty");
}

}  // namespace ctb::testing
