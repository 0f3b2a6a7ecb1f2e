/*
 * Writes the machine profile with CRLF lines: drive mapping, root path, printer, Windows folder,
 * and a database section only when a PostgreSQL connection string is given. It also creates the
 * installation folder tree and writes LASTVER.INI with the build number. Each function returns an
 * empty string or an error message.
 */
#include <cctype>
#include <system_error>

#include "kit/KitWriters.h"

namespace ctb::kit {

std::string WriteMachineProfile(const std::filesystem::path& root, const KitOptions& options) {
  const InstallPaths paths = PathsOf(root, options);
  // The drive letter is upper-cased, so 'c' gives "C=" and "C:=".
  const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(options.drive)));
  std::string ini;
  ini += "[Drives]\r\n";
  ini += std::string(1, drive) + "=" + paths.driveDir.generic_string() + "\r\n";
  ini += "\r\n[RootPath]\r\n";
  ini += std::string(1, drive) + ":=" + options.rootPath + "\r\n";
  ini += "\r\n[Printer]\r\n";
  ini += "Default=" + options.printer + "\r\n";
  ini += "\r\n[Windows]\r\n";
  ini += "Folder=" + std::string(1, drive) + ":\\WINDOWS\r\n";
  if (!options.postgres.empty()) {
    ini += "\r\n[Database]\r\n";
    ini += "Engine=POSTGRESQL\r\n";
    ini += "Connection=" + options.postgres + "\r\n";
  }
  return WriteBytes(paths.machineIni, ini);
}

std::string MakeFolders(const InstallPaths& paths) {
  const std::filesystem::path folders[] = {
      paths.driveDir / "WINDOWS", paths.baseDir, paths.archiviDir / "LOG",
      paths.archiviDir / "ELAB", paths.archiviDir / "TMP", paths.archiviDir / "CFG",
      paths.companyDir};
  for (const auto& f : folders) {
    std::error_code ec;
    std::filesystem::create_directories(f, ec);
    // Stops at the first failure; folders created before it stay.
    if (ec) return "cannot create folder " + f.string() + ": " + ec.message();
  }
  return "";
}

std::string WriteLastVer(const std::filesystem::path& dir, const KitOptions& options) {
  // Build 57, for example, gives VERSION=2024.1.0.57 and BUILD=57.
  std::string ini = "[APPLICATION]\r\nVERSION=2024.1.0." + std::to_string(options.build) +
                    "\r\nBUILD=" + std::to_string(options.build) + "\r\n";
  return WriteBytes(dir / "LASTVER.INI", ini);
}

}  // namespace ctb::kit
