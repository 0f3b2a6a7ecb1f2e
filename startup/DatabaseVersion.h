// The check that the database structure is not older than the newest update script of a
// program: scripts "<version>_<program>.XML" in the DATABASE\SCRIPT folder of the product,
// compared with the version the database records (table Versioning).
#pragma once
#include <string>

#include "platform/DatabaseComponent.h"

namespace ctb {

// Highest version named by a script "<version>_<program>.XML" in hostFolder; empty when none.
std::string HighestScriptVersion(const std::string& hostFolder, const std::string& program);
// Orders versions part by part ("2024.10" > "2024.9"); negative, zero or positive.
int CompareVersions(const std::string& a, const std::string& b);
// True unless the component keeps a versioned structure older than the newest script.
bool DatabaseStructureCurrent(DatabaseComponent& component, const std::string& scriptHostFolder,
                              const std::string& program);

}  // namespace ctb
