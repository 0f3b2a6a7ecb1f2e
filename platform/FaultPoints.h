// Named points where a test build can stop the process, to test what a kill there leaves
// behind. The product installs no handler, so a point does nothing there.
#pragma once

namespace ctb {

// Called at every fault point with its name and step (-1 when the point has no steps).
using FaultHandler = void (*)(const char* point, int step);

// Installs the handler later fault points call; nullptr removes it.
void SetFaultHandler(FaultHandler handler);

// Passes the point to the installed handler, if any.
void FaultPoint(const char* point, int step = -1);

}  // namespace ctb
