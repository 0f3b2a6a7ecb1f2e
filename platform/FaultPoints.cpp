/*
 * One process-wide handler; a point fails only when one is installed and answers true.
 */
#include "platform/FaultPoints.h"

namespace ctb {

namespace {
FaultHandler installed = nullptr;
}

void SetFaultHandler(FaultHandler handler) { installed = handler; }

bool FaultPoint(const char* point, int step) { return installed && installed(point, step); }

}  // namespace ctb
