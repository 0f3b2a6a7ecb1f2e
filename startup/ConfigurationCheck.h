// ctb2imp --check: looks at everything a run needs (machine profile, drives, default printer,
// installation, user catalogue, company archives, table database, database server, export
// folder) without writing anything, and prints one line per check: OK, or what to fix.
#pragma once
#include <iosfwd>
#include <string>

namespace ctb {

// `machineOption` is --machine (may be empty), `environmentValue` $CTB2IMP_MACHINE (may be
// null), `commandText` the fields (empty: drive C for program and archives, company 00001, no
// user, no export folder). Returns 0 when every check passed, else 1.
int RunConfigurationCheck(const std::string& machineOption, const char* environmentValue,
                          const std::string& commandText, std::ostream& out);

}  // namespace ctb
