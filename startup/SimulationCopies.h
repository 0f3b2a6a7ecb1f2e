// The private folders of simulated runs under the temporary folder, named for the process that
// made them, so that a later run can remove the folders that killed simulations left.
#pragma once
#include <string>

namespace ctb {

// "<temp>/ctb2imp-simulazione-<pid>-XXXXXX": the mkdtemp template of this process's copy.
std::string SimulationCopyTemplate(const std::string& tempFolder);

// Removes the copies in tempFolder made by processes of this account that have ended; the
// copies of running simulations, and those named without a process, stay. Answers how many
// were removed.
int RemoveSimulationCopiesOfEndedRuns(const std::string& tempFolder);

}  // namespace ctb
