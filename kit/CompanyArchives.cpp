/*
 * Builds the company's empty archives by running the program's own record engine over the kit's
 * host folders. It wires a path map from the option drive to the host drive folder, a message box
 * that records boxes instead of showing them, and an exit handler that only sets a flag. The
 * engine loads the IMP descriptor set, is pointed at the company number and creates only the
 * tables whose path code is ARC or TAB. Any recorded box or requested exit becomes the returned
 * error text. With a PostgreSQL connection the database is prepared first, and typed columns are
 * upgraded and rights granted afterwards.
 */
#include "kit/CompanyArchives.h"

#include <memory>

#include "kit/PgDatabase.h"
#include "platform/Lib_UTIWIN2.h"
#include "platform/MessageBox.h"
#include "platform/PathMap.h"
#include "recordengine/DbComponent.h"
#include "recordengine/PgComponent.h"
#include "recordengine/RecordEnv.h"
#include "recordengine/RecordLocks.h"
#include "records/RecordModules.h"

namespace ctb::kit {

std::string WriteCompanyArchives(const std::filesystem::path& root, const KitOptions& options) {
  const InstallPaths install = PathsOf(root, options);
  const std::string drive = std::string(1, options.drive) + ":";
  const std::string base = "\\" + options.rootPath + "\\2024\\IMP-2024";

  PathMap paths;
  paths.SetDrive(options.drive, install.driveDir.string());
  paths.SetCurrentDrive(options.drive);
  RecordingMessageBox box;
  Lib_UTIWIN2 messages(box, paths);
  bool ended = false;
  // An exit the engine requests only sets `ended`; the checks after LoadSets and after table
  // creation turn it into a failure text.
  messages.SetExitHandler([&ended](int) { ended = true; });
  // Appends the text of the first recorded box, so the caller gets "what: first box text", or just
  // "what" when no box was recorded.
  auto failure = [&box](const std::string& what) {
    return what + (box.boxes.empty() ? std::string() : ": " + box.boxes.front().text);
  };
  RecordEnvValues env;
  env.Drive = drive;
  env.Archivi = base + "\\ARCHIVI";
  env.Pattern = env.Archivi + "\\xxxxx";
  NoRecordLocks locks;
  // The PostgreSQL database and the versioning are prepared before the engine opens any archive;
  // either error is returned unchanged.
  if (!options.postgres.empty()) {
    if (std::string err = PreparePgDatabase(options.postgres); !err.empty()) return err;
    if (std::string err = WriteVersioning(root, options); !err.empty()) return err;
  }
  // The factory gives record-manager files (DbComponent) when no connection is set, else a
  // PgComponent on that connection; the last lambda always answers 0.
  RecordModules engine(messages, box, paths, env, locks,
                       [&paths, &options]() -> std::unique_ptr<DatabaseComponent> {
                         if (options.postgres.empty()) return std::make_unique<DbComponent>(paths);
                         return std::make_unique<PgComponent>(paths, options.postgres);
                       },
                       [] { return int16_t{0}; });
  if (!engine.LoadSets(drive, base, {"IMP"}) || ended) return failure("the descriptors of the archives cannot be read");

  engine.Sql.SetNumArc(options.company);
  engine.Sql.Values.BasePath = base;
  engine.Sql.Values.InitializeRoot = drive + "\\" + options.rootPath;
  if (!engine.Sql.DbSqlCreate()) return "the database component cannot be created";
  // Only tables whose index maps to path code ARC or TAB are created.
  engine.CreateTables([&engine](int16_t table) {
    const std::string kind = engine.Confind.FilePathCode(engine.Confind.NRTABIDX(table));
    return kind == "ARC" || kind == "TAB";  // other programs' archives are theirs
  });
  // Read before the archives are closed, and added in parentheses to the failure text only when
  // not empty.
  const std::string componentError = engine.Sql.Component() ? engine.Sql.Component()->TextERRORSQL() : "";
  engine.CloseArchives();
  if (!box.boxes.empty() || ended)
    return failure("the company archives cannot be created") +
           (componentError.empty() ? "" : " (" + componentError + ")");
  // With record-manager files nothing is left to do once the tables exist.
  if (options.postgres.empty()) return "";
  if (std::string err = UpgradeTypedColumns(options.postgres); !err.empty()) return err;
  std::vector<std::string> grants;
  // With a role set, GrantRunRights' answer is the call's answer; the names it collects in
  // `grants` are not used here.
  if (!options.grantRole.empty()) return GrantRunRights(options.postgres, options.grantRole, true, grants);
  return "";
}

}  // namespace ctb::kit
