// The end of a run that reached the start-up: its line in the run history (with copies of its
// report and change list) and, unless --silent, its summary on standard error.
#pragma once
#include <ctime>
#include <iosfwd>

#include "startup/StartupSteps.h"

namespace ctb {

// `start` is when the run began, `seconds` how long it took, `status` its exit status.
void EndRun(ProgramContext& context, int status, std::time_t start, double seconds, std::ostream& err);

}  // namespace ctb
