/*
 * Seeds an installation's user catalogue and writes its two drive INI files. SeedOf builds the
 * catalogue's contents from the options: the standard programs for the drive and root folder, and
 * two users who both get the configured company under procedure 14. WriteUserCatalogue removes an
 * earlier catalogue and its companion files and makes the lock folder. It then creates the
 * catalogue from that seed and writes DrvUte.ini and drvArc.ini, stopping at the first failure.
 */
#include "kit/UserCatalogueKit.h"

#include <cctype>
#include <system_error>

#include "kit/KitWriters.h"
#include "kit/ServerConfig.h"
#include "platform/PathMap.h"
#include "services/UserCatalogue.h"

namespace ctb::kit {

namespace {

std::string DriveText(const KitOptions& options) {
  return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(options.drive)))) + ":";
}

CatalogueSeed SeedOf(const KitOptions& options) {
  CatalogueSeed seed;
  seed.Programs = StandardPrograms(DriveText(options), DriveText(options), options.rootPath);
  const std::string transferTitle = ProgramTitle(14, 1);

  SeedUser admin;
  admin.Number = kAdminUser;
  admin.Name = "ADMIN";
  admin.Alias = "Amministratore";
  SeedUser operatore;
  operatore.Number = kOperatorUser;
  operatore.Name = "OPERATORE";
  operatore.Alias = "Operatore";
  for (const CatalogueProgram& p : seed.Programs) {
    admin.Programs.push_back(p.Title());
    // Programs are compared by title: the admin gets every program, and the operator gets every
    // program but the one titled ProgramTitle(14, 1).
    if (p.Title() != transferTitle) operatore.Programs.push_back(p.Title());
  }
  admin.Catalogues[ProcedureCode(14)] = {options.company};
  operatore.Catalogues[ProcedureCode(14)] = {options.company};
  seed.Users = {admin, operatore};
  return seed;
}

}  // namespace

std::string DrvUteText(const KitOptions& options) { return "[Drive]\r\nDbUtenti=" + DriveText(options) + "\r\n"; }

std::string DrvArcText(const KitOptions& options) { return "[Drive]\r\nArchiviUNC=" + DriveText(options) + "\r\n"; }

std::string UserCataloguePath(const std::filesystem::path& root, const KitOptions& options) {
  PathMap paths;
  // The PathMap knows only the kit's own drive, mapped to the host drive folder. The catalogue's
  // Windows path is resolved through it, and an empty result is reported by WriteUserCatalogue.
  paths.SetDrive(options.drive, PathsOf(root, options).driveDir.string());
  return UserCatalogue::CataloguePath(paths, DriveText(options) + "\\" + options.rootPath);
}

std::string WriteUserCatalogue(const std::filesystem::path& root, const KitOptions& options) {
  const std::filesystem::path productRoot = ProductRootDir(root, options);
  const std::string catalogue = UserCataloguePath(root, options);
  if (catalogue.empty())
    return "no host path for the user catalogue of " + DriveText(options) + "\\" + options.rootPath;

  std::error_code ec;
  // Removing the old file and its journal files first means Create never meets an earlier
  // catalogue.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    std::filesystem::remove(catalogue + suffix, ec);
    if (ec) return "cannot replace " + catalogue + suffix + ": " + ec.message();
  }
  std::filesystem::create_directories(productRoot / "Utenti" / "Lock", ec);
  if (ec) return "cannot create folder " + (productRoot / "Utenti" / "Lock").string() + ": " + ec.message();

  std::string error;
  if (!UserCatalogue::Create(catalogue, SeedOf(options), error)) return "user catalogue: " + error;
  if (std::string err = WriteBytes(productRoot / "DrvUte.ini", DrvUteText(options)); !err.empty()) return err;
  return WriteBytes(productRoot / "drvArc.ini", DrvArcText(options));
}

}  // namespace ctb::kit
