/*
 * Checks the kit options, maps them onto host paths and writes an installation in a fixed order.
 * PathsOf makes the root absolute and normalized, then derives the drive folder,
 * ROOT/2024/IMP-2024, its ARCHIVI folder and the company folder inside that. WriteInstallation
 * validates the options, refuses to replace an existing user catalogue or machine profile without
 * force, and builds the table layouts once for every writer. The first writer that returns text
 * ends the run with that text; files written before it stay.
 */
#include "kit/Kit.h"

#include <cctype>
#include <system_error>

#include "kit/CompanyArchives.h"
#include "kit/KitData.h"
#include "kit/KitWriters.h"
#include "kit/UserCatalogueKit.h"
#include "platform/PgConnectionText.h"

namespace ctb::kit {

InstallPaths PathsOf(const std::filesystem::path& root, const KitOptions& options) {
  std::error_code ec;
  // When the absolute path cannot be formed, the root is used as given.
  std::filesystem::path abs = std::filesystem::absolute(root, ec);
  if (ec) abs = root;
  abs = abs.lexically_normal();
  // A path ending in a separator, such as "/inst/", has an empty filename; taking its parent gives
  // "/inst", so every join below starts from the same folder either way.
  if (abs.has_filename() == false && abs.has_parent_path()) abs = abs.parent_path();
  InstallPaths p;
  p.machineIni = abs / "machine.ini";
  // The drive folder is named by the lower-cased letter: drive 'C' under "/inst" gives "/inst/c".
  p.driveDir = abs / std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(options.drive))));
  p.baseDir = p.driveDir / options.rootPath / "2024" / "IMP-2024";
  p.archiviDir = p.baseDir / "ARCHIVI";
  p.companyDir = p.archiviDir / options.company;
  return p;
}

std::string CheckOptions(const KitOptions& options) {
  if (!std::isalpha(static_cast<unsigned char>(options.drive)))
    return "the drive must be a letter";
  if (options.rootPath.empty() || options.rootPath.size() > 64)
    return "the root folder name must have 1 to 64 characters";
  // Letters, digits, '-', '_' and '.' keep the name one folder component; "." and ".." pass this
  // loop and are refused next.
  for (char c : options.rootPath)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
      return "the root folder name may hold only letters, digits, '-', '_' and '.'";
  if (options.rootPath == "." || options.rootPath == "..") return "the root folder name is not a folder name";
  // Exactly five characters, not "00000", then all digits: "00001" passes, while "1" and "0000A"
  // fail.
  if (options.company.size() != 5 || options.company == "00000")
    return "the company archive number must have five digits, 00001 to 99999";
  for (char c : options.company)
    if (!std::isdigit(static_cast<unsigned char>(c)))
      return "the company archive number must have five digits, 00001 to 99999";
  for (char c : options.printer)
    if (c == '\r' || c == '\n' || c == '\0') return "the printer name must be one line";
  if (options.build < 0 || options.build > 32767) return "the build must be 0 to 32767";
  // Printer, connection and role are refused if they hold a line break or a NUL character.
  for (char c : options.postgres)
    if (c == '\r' || c == '\n' || c == '\0') return "the PostgreSQL connection must be one line";
  if (!options.postgres.empty() && !PgConnectionReadable(options.postgres))
    return "the PostgreSQL connection is not a connection string libpq can read";
  // Checked even when no connection is given; the answer comes from PgConnectionHoldsPassword.
  if (PgConnectionHoldsPassword(options.postgres))
    return "the PostgreSQL connection must not hold a password: keep it in ~/.pgpass or PGPASSWORD";
  for (char c : options.grantRole)
    if (c == '\r' || c == '\n' || c == '\0') return "the role name must be one line";
  if (!options.grantRole.empty() && options.postgres.empty()) return "--grant needs --postgres";
  return "";
}

std::string ExistingInstallationFile(const std::filesystem::path& root, const KitOptions& options) {
  std::error_code ec;
  // The user catalogue is checked before machine.ini and the first one found is named; an empty
  // catalogue path is skipped.
  for (const std::string& file : {UserCataloguePath(root, options), PathsOf(root, options).machineIni.string()})
    if (!file.empty() && std::filesystem::exists(file, ec)) return file;
  return "";
}

std::string WriteInstallation(const std::filesystem::path& root, const KitOptions& options) {
  if (std::string err = CheckOptions(options); !err.empty()) return err;
  // Without force an existing file stops the run before anything is written.
  if (const std::string existing = ExistingInstallationFile(root, options); !existing.empty() && !options.force)
    return existing + " already exists: an installation is there (use --force to replace its users and settings)";
  std::string err;
  // BuildLayouts reports an inconsistency through `err`, and the returned tables are then not
  // used.
  const std::vector<TableDef> tables = BuildLayouts(err);
  if (!err.empty()) return "inconsistent layouts: " + err;

  const InstallPaths paths = PathsOf(root, options);
  if (err = MakeFolders(paths); !err.empty()) return err;
  if (err = WriteMachineProfile(root, options); !err.empty()) return err;
  // Both sets get their descriptors and vectors from the same layouts; WriteDescriptorSet keeps
  // only the tables of the named set.
  for (const char* set : {"IMP", "TCO"}) {
    if (err = WriteDescriptorSet(paths.baseDir, set, tables); !err.empty()) return err;
    if (err = WriteVectors(paths.baseDir, set, tables); !err.empty()) return err;
  }
  if (err = WriteMessages(paths.baseDir); !err.empty()) return err;
  if (err = WriteTabTrak(paths.baseDir, tables); !err.empty()) return err;
  if (err = WriteLastVer(paths.baseDir, options); !err.empty()) return err;
  if (err = WriteServerConfig(root, options); !err.empty()) return err;
  if (err = WriteTableDatabase(root, options); !err.empty()) return err;
  if (err = WriteUserCatalogue(root, options); !err.empty()) return err;
  // Comes after the descriptor sets because WriteCompanyArchives loads the IMP descriptors written
  // above through the record engine.
  if (options.companyArchives) {
    if (err = WriteCompanyArchives(root, options); !err.empty()) return err;
  }
  if (options.sampleExports) {
    if (err = WriteSampleExports(root, options); !err.empty()) return err;
  }
  return "";
}

}  // namespace ctb::kit
