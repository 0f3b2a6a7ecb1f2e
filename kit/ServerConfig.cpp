/*
 * Builds the text and paths of ServerConfig.ini and writes it under the product root through
 * WriteBytes. The file has an instance section naming kServerInstance, then that section with the
 * SQLite engine and the table database's Windows path. The Windows path and the host path name the
 * same file, so both are built from the same drive and rootPath.
 */
#include "kit/ServerConfig.h"

#include <cctype>

#include "kit/KitWriters.h"

namespace ctb::kit {

namespace {

// The drive letter is upper-cased and given a colon: 'c' gives "C:".
std::string DriveText(const KitOptions& options) {
  return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(options.drive)))) + ":";
}

}  // namespace

std::filesystem::path ProductRootDir(const std::filesystem::path& root, const KitOptions& options) {
  return PathsOf(root, options).driveDir / options.rootPath;
}

std::string TableDatabaseWinPath(const KitOptions& options) {
  return DriveText(options) + "\\" + options.rootPath + "\\DATABASE\\CVBD2004TAB.db";
}

std::filesystem::path TableDatabaseHostPath(const std::filesystem::path& root, const KitOptions& options) {
  return ProductRootDir(root, options) / "DATABASE" / "CVBD2004TAB.db";
}

std::string ServerConfigText(const KitOptions& options) {
  std::string ini;
  ini += "[Instance]\r\n";
  ini += std::string("Name=") + kServerInstance + "\r\n";
  ini += "\r\n";
  ini += std::string("[") + kServerInstance + "]\r\n";
  ini += "TipoSql=SQLITE\r\n";
  ini += "Database=" + TableDatabaseWinPath(options) + "\r\n";
  ini += "DbUnico=N\r\n";
  return ini;
}

std::string WriteServerConfig(const std::filesystem::path& root, const KitOptions& options) {
  return WriteBytes(ProductRootDir(root, options) / "ServerConfig.ini", ServerConfigText(options));
}

}  // namespace ctb::kit
