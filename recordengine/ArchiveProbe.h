// Tells before a run whether an existing record-manager file can be used at all: a folder, an
// empty file or a file that is no archive of this program would otherwise fail on every record
// operation of the run, one message each.
#pragma once
#include <string>

namespace ctb {

// "" when the file at hostPath (in its folder's database, or a database of the earlier layout)
// is a readable and writable archive file (or another process
// keeps it busy, which the record operations handle); otherwise what is wrong with it, in
// the system's language ("file vuoto", "è una cartella", ...).
std::string ArchiveFileProblem(const std::string& hostPath);

}  // namespace ctb
