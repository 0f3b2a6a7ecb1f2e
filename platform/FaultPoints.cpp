#include "platform/FaultPoints.h"

namespace ctb {

namespace {
FaultHandler installed = nullptr;
}

void SetFaultHandler(FaultHandler handler) { installed = handler; }

void FaultPoint(const char* point, int step) {
  if (installed) installed(point, step);
}

}  // namespace ctb
