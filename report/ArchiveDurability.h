// Makes the archives' committed writes durable before a file that describes them (a
// forced-data register) is written: the archives keep their commits in write-ahead logs that
// are synced only at checkpoints, so after a power cut a register written later could
// otherwise survive the commits it describes.
#pragma once
#include <ctime>
#include <map>
#include <string>

namespace ctb {

// Syncs the write-ahead logs ("...-wal") that this process has open in a folder: the logs of
// the archives it writes there. A log not modified since this object last synced it is left.
class WriteAheadLogSync {
 public:
  // `hostFolder` without the trailing "/". False when a log could not be synced.
  bool SyncOpenLogs(const std::string& hostFolder);

 private:
  struct Synced {
    timespec modified{};  // the log's modification time when it was synced
    timespec at{};        // the coarse clock just before that sync
  };
  std::map<std::string, Synced> synced_;
};

// Syncs a file's data, or a folder's entries, to disk; false on failure.
bool SyncFileData(int fd);
bool SyncFolderEntries(const std::string& hostFolder);

}  // namespace ctb
