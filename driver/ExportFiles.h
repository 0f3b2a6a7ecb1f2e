// The export files of the accounting procedure: their names and tables in the order they are
// checked, the length check, and the reading of fixed-length records. Export files are opened
// without blocking and used only when they are regular files, so a FIFO or a device in the
// export folder never holds the run.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ctb {

class PathMap;
class Lib_UTIWIN2;
class DriverRun;

// The file checks' verdict (FileCheck): the last value any file set.
enum FileCheckState : int { kFilesUsable = 0, kFileWrongLength = 1, kFileWithExtension = 2, kConversionNeeded = 3 };

struct ExportFile {
  const char* name;  // "IMP-QUAC"
  int16_t table;     // export table (801..842)
};

// The 33 files in the order of the check.
const std::vector<ExportFile>& ExportFilesCheckOrder();

// Checks one export file: a name with an extension sets kFileWithExtension; a length that is
// not a whole number of records (L + 2 bytes, optionally followed by one byte 26) sets
// kFileWrongLength and shows message 95147 with the bare file name ("IMP-QUAC"); a file that
// is not a regular file, or cannot be read, sets kFileWrongLength too and says so. A missing
// file changes nothing. `folder` is the Windows folder of the export files (drive included,
// trailing "\"). Returns what went wrong, naming the file's folder, for the run's list of
// failures ("" when the file is usable).
std::string CheckExportFile(const PathMap& paths, Lib_UTIWIN2& messages, const std::string& folder,
                            const std::string& name, int32_t recordLength, int& fileCheck);

// The export folder and then every file in the order of the check; notes a failure in the run
// for a missing export folder and for every file refused. Returns FileCheck.
int CheckExportFiles(const PathMap& paths, Lib_UTIWIN2& messages, DriverRun& run,
                     const std::function<int32_t(int16_t table)>& recordLength);

// Whether a file of `size` bytes with last byte `lastByte` holds whole records of `fileRecord`
// bytes (L + 2), the end-of-file mark 26 allowed after them.
bool ExportLengthFits(uint64_t size, int lastByte, int32_t fileRecord);

// Opens an export file for reading without blocking; -1 (with `problem` set) when it cannot
// be opened or is not a regular file. The descriptor is left in blocking mode.
int OpenExportFile(const std::string& hostPath, std::string& problem);

// Reads the records of one export file, L + 2 bytes at a time, while a whole record is left.
class ExportFileReader {
 public:
  ExportFileReader(const std::string& hostPath, int32_t recordLength);
  ~ExportFileReader();
  ExportFileReader(const ExportFileReader&) = delete;
  ExportFileReader& operator=(const ExportFileReader&) = delete;
  bool IsOpen() const { return fd_ >= 0; }
  // The next record's first L bytes with every byte 0 turned into a space; false at the end.
  bool Next(std::string& record);
  int64_t RecordCount() const { return count_; }

 private:
  int fd_ = -1;
  int32_t length_;
  int64_t count_ = 0;
  std::string buffer_;
};

}  // namespace ctb
