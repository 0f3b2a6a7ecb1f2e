// Makes the archives' committed writes durable before a file that describes them (a
// forced-data register) is written: the archives keep their commits in write-ahead logs that
// are synced only at checkpoints, so after a power cut a register written later could
// otherwise survive the commits it describes.
#pragma once
#include <string>

namespace ctb {

// Syncs every write-ahead log ("...-wal") that this process has open in `hostFolder` (a
// folder path without the trailing "/"): the logs of the archives it writes there. False when
// one could not be synced.
bool SyncOpenWriteAheadLogs(const std::string& hostFolder);

// Syncs a file's data, or a folder's entries, to disk; false on failure.
bool SyncFileData(int fd);
bool SyncFolderEntries(const std::string& hostFolder);

}  // namespace ctb
