// The database configuration of an installation: "ServerConfig.ini" in the product line's
// root folder, naming the embedded SQLite engine and the table database file.
#pragma once
#include <filesystem>
#include <string>

#include "kit/Kit.h"

namespace ctb::kit {

// Name of the instance section of the configuration.
inline constexpr char kServerInstance[] = "LOCALE";

// Host folder of the product line's root: the drive folder + the root folder name.
std::filesystem::path ProductRootDir(const std::filesystem::path& root, const KitOptions& options);

// Windows path of the table database ("C:\ZEFIR-STD\DATABASE\CVBD2004TAB.db").
std::string TableDatabaseWinPath(const KitOptions& options);
// Host path of the same file.
std::filesystem::path TableDatabaseHostPath(const std::filesystem::path& root, const KitOptions& options);

// The text of "ServerConfig.ini" (CR LF line ends).
std::string ServerConfigText(const KitOptions& options);

// Writes "ServerConfig.ini" into the product line's root folder. "" or the reason of a failure.
std::string WriteServerConfig(const std::filesystem::path& root, const KitOptions& options);

}  // namespace ctb::kit
