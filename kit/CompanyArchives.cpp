#include "kit/CompanyArchives.h"

#include <memory>

#include "platform/MessageBox.h"
#include "platform/PathMap.h"
#include "recordengine/DbComponent.h"
#include "recordengine/Lib_CONFIND.h"
#include "recordengine/Lib_NEWIND.h"
#include "recordengine/RecordEnv.h"
#include "recordengine/RecordLocks.h"
#include "recordengine/SqlRunState.h"
#include "records/INITCLSAREE_.h"
#include "records/Lib_AREA.h"
#include "records/Lib_FORMKEY.h"
#include "records/Lib_GETVET.h"
#include "services/Lib_UTIWIN2.h"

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
  messages.SetExitHandler([&ended](int) { ended = true; });
  Lib_GETVET getvet(messages, box, paths);
  Lib_CONFIND confind(messages, box, paths);
  Lib_AREA area(messages, confind, getvet);
  Lib_FORMKEY keys(confind, area);
  auto failure = [&box](const std::string& what) {
    return what + (box.boxes.empty() ? std::string() : ": " + box.boxes.front().text);
  };
  if (!getvet.LoadVectors("IMP", drive, base) || !confind.LoadDescriptors("IMP", drive, base) || ended)
    return failure("the descriptors of the archives cannot be read");

  RecordEnvValues env;
  env.Drive = drive;
  env.Archivi = base + "\\ARCHIVI";
  env.Pattern = env.Archivi + "\\xxxxx";
  NoRecordLocks locks;
  SqlRunState sql([&paths] { return std::make_unique<DbComponent>(paths); });
  sql.SetNumArc(options.company);
  sql.Values.BasePath = base;
  sql.Values.InitializeRoot = drive + "\\" + options.rootPath;
  Lib_NEWIND newind(messages, paths, confind, area, getvet, keys, sql, env, locks);
  if (!sql.DbSqlCreate()) return "the database component cannot be created";
  for (int16_t table : INITCLSAREE_::kAreaTables) {
    if (table > 800) continue;  // export tables live in the export files
    area.g_iTab = table;
    newind.CreateTab();
  }
  newind.CloseAllFiles();
  sql.DbSqlDispose();
  if (!box.boxes.empty() || ended) return failure("the company archives cannot be created");
  return "";
}

}  // namespace ctb::kit
