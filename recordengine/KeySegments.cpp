#include "recordengine/KeySegments.h"

#include <cstdio>

namespace ctb {
namespace {

// The rows whose identifier begins with `prefix`; they are consecutive, so the scan stops at
// the first row after the run.
std::vector<DesSegRec> SegmentsWithPrefix(Lib_CONFIND& confind, const std::string& prefix) {
  std::vector<DesSegRec> found;
  const int32_t count = confind.DesSegCount();
  for (int32_t i = 1; i <= count; ++i) {
    const DesSegRec& seg = confind.GetDesSeg(i);
    if (seg.Id.compare(0, prefix.size(), prefix) == 0) {
      found.push_back(seg);
    } else if (!found.empty()) {
      break;
    }
  }
  return found;
}

}  // namespace

std::string FileIdText(int16_t iFile) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", static_cast<int>(iFile));
  return text;
}

std::string KeyIdText(int16_t iFile, int16_t iKey) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(iKey));
  return FileIdText(iFile) + text;
}

std::vector<DesSegRec> KeySegments(Lib_CONFIND& confind, int16_t iFile, int16_t iKey) {
  return SegmentsWithPrefix(confind, KeyIdText(iFile, iKey));
}

std::vector<DesSegRec> FileSegments(Lib_CONFIND& confind, int16_t iFile) {
  return SegmentsWithPrefix(confind, FileIdText(iFile));
}

int16_t KeySegmentCount(Lib_CONFIND& confind, int16_t iFile, int16_t iKey) {
  int32_t row = confind.FindDesKey(KeyIdText(iFile, iKey) + "00");
  if (row <= 0) return 0;
  return confind.GetDesKey(row).NSeg;
}

}  // namespace ctb
