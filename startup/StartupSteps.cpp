/*
 * Steps that keep every neutral default; the context goes unused.
 */
#include "startup/StartupSteps.h"

namespace ctb {

std::unique_ptr<StartupSteps> MakeNeutralStartupSteps(ProgramContext&) {
  return std::make_unique<StartupSteps>();
}

}  // namespace ctb
