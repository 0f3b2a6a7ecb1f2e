// A company's archives on a PostgreSQL server, as the kit (run by the owner of the archives)
// prepares them: the database created when missing, the catalogue of the program's own tables,
// the typed columns of every archive table with their types and field descriptions, the
// structure version recorded (table Versioning), and the rights of the role that runs
// transfers. A transfer itself creates nothing: it needs only to read and write rows.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "kit/Kit.h"

namespace ctb::kit {

// Version of the database structure the kit installs and records for program VAR2024.
inline constexpr const char* kStructureVersion = "2024.1";

// Connects to the database of `conninfo`, creating it (through the server's "postgres"
// database) when it does not exist, and installs the catalogue. "" on success, else why not
// (password masked).
std::string PreparePgDatabase(const std::string& conninfo);
// The program's own tables (files and layouts of the archives, locks, undo copies, Versioning),
// made or brought up to date in the schema of `conninfo`. "" on success.
std::string InstallPgCatalogue(const std::string& conninfo);
// Brings the archive tables up to date without losing a row: each typed column takes the SQL
// type of its field (amounts rounded to the field's decimals, dates converted where they are
// dates, NULL otherwise) and the field's description as its comment. "" on success.
std::string UpgradeTypedColumns(const std::string& conninfo);
// The statements that give `role` what a transfer needs in the schema of `conninfo`: rows of
// every table (also of tables made later), the sequences of positions, the functions, private
// copies for simulations. Run when `execute`; either way answered for showing.
std::string GrantRunRights(const std::string& conninfo, const std::string& role, bool execute,
                           std::vector<std::string>& statements);
// Writes DATABASE\SCRIPT\<version>_VAR2024.XML and records that version in table Versioning.
std::string WriteVersioning(const std::filesystem::path& root, const KitOptions& options);

}  // namespace ctb::kit
