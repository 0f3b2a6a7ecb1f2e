// A company's archives on a PostgreSQL server: the database is created when missing and the
// structure version recorded (table Versioning) beside the update script the kit writes.
#pragma once
#include <filesystem>
#include <string>

#include "kit/Kit.h"

namespace ctb::kit {

// Version of the database structure the kit installs and records for program VAR2024.
inline constexpr const char* kStructureVersion = "2024.1";

// Connects to the database of `conninfo`, creating it (through the server's "postgres"
// database) when it does not exist. "" on success, else why not (password masked).
std::string PreparePgDatabase(const std::string& conninfo);
// Writes DATABASE\SCRIPT\<version>_VAR2024.XML and records that version in table Versioning.
std::string WriteVersioning(const std::filesystem::path& root, const KitOptions& options);

}  // namespace ctb::kit
