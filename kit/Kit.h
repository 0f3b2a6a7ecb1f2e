// The installation kit: writes a complete, consistent installation of the program (machine
// profile, drive folders, descriptor sets IMP and TCO, field vectors, message catalogue, export
// field descriptions, version file) whose layouts agree with every section map.
#pragma once
#include <filesystem>
#include <string>

namespace ctb::kit {

struct KitOptions {
  char drive = 'C';                    // drive of the programs and of the archives
  std::string rootPath = "ZEFIR-STD";  // installation root folder on that drive
  std::string company = "00001";       // company archive folder to create
  std::string printer = "PDF";         // default printer of the machine; empty = none
  int build = 1;                       // build written into LASTVER.INI
  bool sampleExports = true;           // write the demo company's export files
  bool companyArchives = true;         // create the company's empty archive files
  // libpq connection string of a PostgreSQL server for the company archives (the database is
  // created when missing); empty: record-manager files in the company folder.
  std::string postgres;
  // A role given the rights a transfer needs on those archives (rows only, no DDL); empty: none.
  std::string grantRole;
  // Replace the user catalogue and the machine profile of an existing installation (their
  // users, password hashes and settings are lost); without it the kit refuses to.
  bool force = false;
};

// Where the parts of an installation written under `root` lie on the host.
struct InstallPaths {
  std::filesystem::path machineIni;  // root/machine.ini
  std::filesystem::path driveDir;    // root/c: the host folder of the drive
  std::filesystem::path baseDir;     // drive + \ROOT\2024\IMP-2024
  std::filesystem::path archiviDir;  // baseDir/ARCHIVI
  std::filesystem::path companyDir;  // archiviDir/<company>
};

InstallPaths PathsOf(const std::filesystem::path& root, const KitOptions& options);

// Checks the options; "" when they can be used, else what is wrong.
std::string CheckOptions(const KitOptions& options);

// The user catalogue or machine profile of an installation already in `root` that writing
// one would replace, as a host path; "" when there is none.
std::string ExistingInstallationFile(const std::filesystem::path& root, const KitOptions& options);

// Writes the installation into `root` (created when missing; files of an earlier run are
// replaced, but an existing user catalogue or machine profile only with `force`). Returns ""
// on success, else the reason of the failure. The output depends only on `root` and
// `options`: two runs give identical bytes.
std::string WriteInstallation(const std::filesystem::path& root, const KitOptions& options = {});

}  // namespace ctb::kit
