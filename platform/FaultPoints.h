// Named points where a test build can stop the process, to test what a kill there leaves
// behind. The product installs no handler, so a point does nothing there.
#pragma once

namespace ctb {

// Called at every fault point with its name and step (-1 when the point has no steps); true
// makes the step fail (where the point can fail), false lets it go on.
using FaultHandler = bool (*)(const char* point, int step);

// Installs the handler later fault points call; nullptr removes it.
void SetFaultHandler(FaultHandler handler);

// Passes the point to the installed handler, if any; true when the step is to fail.
bool FaultPoint(const char* point, int step = -1);

}  // namespace ctb
