/*
 * Returns a PgComponent built on the profile's connection when its engine is PostgreSQL, and a
 * DbComponent over the record-manager files otherwise.
 */
#include "recordengine/DatabaseChoice.h"

#include "recordengine/DbComponent.h"
#include "recordengine/PgComponent.h"

namespace ctb {

std::unique_ptr<DatabaseComponent> MakeDatabaseComponent(const MachineProfile& machine, const PathMap& paths) {
  if (machine.Engine() == ArchiveEngine::kPostgres)
    return std::make_unique<PgComponent>(paths, machine.DatabaseConnection());
  return std::make_unique<DbComponent>(paths);
}

}  // namespace ctb
