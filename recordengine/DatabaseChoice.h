// Which database component an installation uses: the record-manager files on SQLite (the
// default) or the tables of a PostgreSQL server, as the machine profile's [Database] says.
#pragma once
#include <memory>

#include "platform/DatabaseComponent.h"
#include "platform/MachineProfile.h"

namespace ctb {

std::unique_ptr<DatabaseComponent> MakeDatabaseComponent(const MachineProfile& machine, const PathMap& paths);

}  // namespace ctb
