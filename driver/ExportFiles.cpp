#include "driver/ExportFiles.h"

#include <filesystem>
#include <system_error>

#include "platform/PathMap.h"
#include "services/Lib_UTIWIN2.h"

namespace ctb {

namespace fs = std::filesystem;

const std::vector<ExportFile>& ExportFilesCheckOrder() {
  static const std::vector<ExportFile> kFiles = {
      {"IMP-ANA", 801},  {"IMP-QUAC", 802}, {"IMP-QUAD", 803}, {"IMP-QUAF", 805}, {"IMP-QUAI", 808},
      {"IMP-QUAK", 809}, {"IMP-QUAL", 810}, {"IMP-QUAM", 811}, {"IMP-QUAN", 812}, {"IMP-QUAO", 813},
      {"IMP-QUAP", 814}, {"IMP-QUAQ", 815}, {"IMP-ACE", 816},  {"SP-ORD", 825},   {"SP-SEMPL", 827},
      {"IMP-QUAS", 826}, {"QUAT-SC", 837},  {"IMP-ALTR", 828}, {"IMP-ALTO", 829}, {"IMP-QUAV", 817},
      {"IMP-QUAJ", 818}, {"IRAP-SC", 832},  {"IRAP-SP", 833},  {"IMP-ALTL", 824}, {"IMP-ALTM", 820},
      {"IMP-ALTP", 821}, {"IMP-ALTC", 822}, {"IMP-ALTS", 804}, {"IMP-QUVF", 831}, {"ALTRI-OR", 840},
      {"IMP-IS", 841},   {"IMP-EROG", 842}, {"ALTRI-DT", 839},
  };
  return kFiles;
}

bool ExportLengthFits(uint64_t size, int lastByte, int32_t fileRecord) {
  if (fileRecord <= 0) return false;
  const uint64_t rest = size % static_cast<uint64_t>(fileRecord);
  return rest == 0 || (rest == 1 && lastByte == 26);
}

void CheckExportFile(const PathMap& paths, Lib_UTIWIN2& messages, const std::string& folder,
                     const std::string& name, int32_t recordLength, int& fileCheck) {
  const fs::path dir = paths.Host(folder);
  // The first file named name + "." + anything, or name itself (the pattern "name.*" of the
  // original matches both).
  std::error_code ec;
  std::string found;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry == name || (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
                          entry[name.size()] == '.')) {
      if (found.empty() || entry < found) found = entry;
    }
  }
  if (found.empty()) return;
  if (found.find('.') != std::string::npos) {
    fileCheck = kFileWithExtension;
    return;
  }
  const fs::path file = dir / name;
  std::ifstream in(file, std::ios::binary);
  int last = -1;
  uint64_t size = 0;
  if (in) {
    in.seekg(0, std::ios::end);
    size = static_cast<uint64_t>(in.tellg());
    if (size > 0) {
      in.seekg(-1, std::ios::end);
      last = in.get();
    }
  }
  if (!in || !ExportLengthFits(size, last, recordLength + 2)) {
    fileCheck = kFileWrongLength;
    messages.ShowMessage(95147, name);
  }
}

ExportFileReader::ExportFileReader(const std::string& hostPath, int32_t recordLength)
    : in_(hostPath, std::ios::binary), length_(recordLength) {
  buffer_.resize(static_cast<size_t>(recordLength > 0 ? recordLength : 0) + 2);
}

bool ExportFileReader::Next(std::string& record) {
  if (!in_.is_open() || length_ <= 0) return false;
  in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  if (in_.gcount() != static_cast<std::streamsize>(buffer_.size())) return false;
  record.assign(buffer_.data(), static_cast<size_t>(length_));
  for (char& c : record)
    if (c == '\0') c = ' ';
  ++count_;
  return true;
}

}  // namespace ctb
