// The suite's table database CVBD2004TAB on the embedded engine: an SQLite file with the
// regions (T130Regioni) and the provinces (T181Province) that the declaration header looks up.
#pragma once
#include <filesystem>
#include <string>

#include "kit/Kit.h"

namespace ctb::kit {

// Writes the table database at a host path from the embedded reference data, replacing any
// earlier file. Texts are stored as UTF-8. "" or the reason of a failure.
std::string WriteTableDatabaseFile(const std::filesystem::path& hostFile);

// Writes it where "ServerConfig.ini" points (TableDatabaseHostPath).
std::string WriteTableDatabase(const std::filesystem::path& root, const KitOptions& options);

}  // namespace ctb::kit
