// Runs a program of the build folder for multi-process and end-to-end tests.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace ctb::testing {

struct ProcessResult {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out, err;
};

// Runs `program` with `args` and the environment changed by `env` (an empty value removes
// the variable); standard input is /dev/null; output is captured through files in `scratch`.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const std::string& scratch);

}  // namespace ctb::testing
