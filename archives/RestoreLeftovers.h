// The copies ("<name>.undo-tmp") that an undo killed while preparing its restore leaves in a
// company folder: they are removed by the next undo or transfer, once it is sure that no
// restore is being prepared there now.
#pragma once
#include <string>

namespace ctb {

// Removes the prepared copies of a restore that never reached its journal, from the company
// folder (host path). Nothing is removed while `journal` exists (the copies finish that
// restore) or while any archive of the folder is in use (a restore under way holds them all
// from its first copy to its last rename). Answers how many copies were removed.
int RemoveAbandonedRestoreCopies(const std::string& companyFolder, const std::string& journal);

}  // namespace ctb
