// The export files of the accounting procedure: their names and tables in the order they are
// checked, the length check, and the reading of fixed-length records.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace ctb {

class PathMap;
class Lib_UTIWIN2;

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
// kFileWrongLength and shows message 95147 with the name. A missing file changes nothing.
// `folder` is the Windows folder of the export files (drive included, trailing "\").
void CheckExportFile(const PathMap& paths, Lib_UTIWIN2& messages, const std::string& folder,
                     const std::string& name, int32_t recordLength, int& fileCheck);

// Whether a file of `size` bytes with last byte `lastByte` holds whole records of `fileRecord`
// bytes (L + 2), the end-of-file mark 26 allowed after them.
bool ExportLengthFits(uint64_t size, int lastByte, int32_t fileRecord);

// Reads the records of one export file, L + 2 bytes at a time, while a whole record is left.
class ExportFileReader {
 public:
  ExportFileReader(const std::string& hostPath, int32_t recordLength);
  bool IsOpen() const { return in_.is_open(); }
  // The next record's first L bytes with every byte 0 turned into a space; false at the end.
  bool Next(std::string& record);
  int64_t RecordCount() const { return count_; }

 private:
  std::ifstream in_;
  int32_t length_;
  int64_t count_ = 0;
  std::string buffer_;
};

}  // namespace ctb
