/*
 * Wires together the record modules of one run and provides their load, table creation and
 * shutdown steps. The constructor builds each member from members initialized before it, so the
 * member order in the class must keep every dependency ahead of its user. LoadSets, CreateTables
 * and CloseArchives forward to those members.
 */
#include "records/RecordModules.h"

#include <utility>

#include "records/INITCLSAREE_.h"

namespace ctb {

bool LoadRecordSets(Lib_GETVET& getvet, Lib_CONFIND& confind, const std::string& programDrive,
                    const std::string& basePath, const std::vector<std::string>& sets) {
  // All field vectors are loaded before any descriptors, and the first failure stops loading.
  for (const std::string& set : sets)
    if (!getvet.LoadVectors(set, programDrive, basePath)) return false;
  for (const std::string& set : sets)
    if (!confind.LoadDescriptors(set, programDrive, basePath)) return false;
  return true;
}

RecordModules::RecordModules(Lib_UTIWIN2& messages, MessageBoxSink& box, const PathMap& paths, const RecordEnv& env,
                             RecordLocks& locks, SqlRunState::Factory componentFactory,
                             std::function<int16_t()> taxpayerKind)
    : Getvet(messages, box, paths),
      Confind(messages, box, paths),
      Area(messages, Confind, Getvet),
      Keys(Confind, Area),
      Sql(std::move(componentFactory)),
      Newind(messages, paths, Confind, Area, Getvet, Keys, Sql, env, locks),
      Gesbuf(messages, Area, Getvet),
      Getasec(Area, std::move(taxpayerKind)),
      GetKey(Confind, Area, Keys, Newind),
      Utitab(messages, Confind, Area, Keys, Newind, Frm, Getasec),
      Getbuf(messages, Confind, Area, Keys, Newind, Utitab, Frm),
      SqlHelpers{Sql, Confind, Newind, messages, env} {}

bool RecordModules::LoadSets(const std::string& programDrive, const std::string& basePath,
                             const std::vector<std::string>& sets) {
  return LoadRecordSets(Getvet, Confind, programDrive, basePath, sets);
}

void RecordModules::CreateTables(const std::function<bool(int16_t table)>& wanted) {
  for (int16_t table : INITCLSAREE_::kAreaTables) {
    // Tables above 800 are skipped, and a null filter accepts all the others. CreateTab takes no
    // table, so g_iTab is set to each table in turn and stays at the last one set.
    if (table > 800 || (wanted && !wanted(table))) continue;
    Area.g_iTab = table;
    Newind.CreateTab();
  }
}

void RecordModules::CloseArchives() {
  // Files are closed before the database component is disposed of.
  Newind.CloseAllFiles();
  Sql.DbSqlDispose();
}

}  // namespace ctb
