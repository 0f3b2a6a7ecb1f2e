/*
 * Builds the zero-padded identifier texts of files and keys and uses them to fetch segment rows
 * and segment counts from the loaded descriptors. Key rows carry the key identifier followed by
 * "00", so file 1, key 2 is looked up as "0010200".
 */
#include "recordengine/KeySegments.h"


namespace ctb {
namespace {

// Decimal digits with leading zeros to `width` characters, as printf's "%03d".
std::string ZeroPadded(int value, size_t width) {
  std::string text = std::to_string(value < 0 ? -value : value);
  // The minus sign takes one of the width characters: -5 at width 3 gives "5", padded to "05",
  // then "-05". Digits wider than the width are never cut.
  const size_t digits = value < 0 ? width - 1 : width;
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  if (value < 0) text.insert(0, 1, '-');
  return text;
}

}  // namespace

std::string FileIdText(int16_t iFile) { return ZeroPadded(iFile, 3); }

std::string KeyIdText(int16_t iFile, int16_t iKey) { return ZeroPadded(iFile, 3) + ZeroPadded(iKey, 2); }

const std::vector<DesSegRec>& KeySegments(Lib_CONFIND& confind, int16_t iFile, int16_t iKey) {
  return confind.SegmentsWithPrefix(KeyIdText(iFile, iKey));
}

const std::vector<DesSegRec>& FileSegments(Lib_CONFIND& confind, int16_t iFile) {
  return confind.SegmentsWithPrefix(FileIdText(iFile));
}

int16_t KeySegmentCount(Lib_CONFIND& confind, int16_t iFile, int16_t iKey) {
  int32_t row = confind.FindDesKey(KeyIdText(iFile, iKey) + "00");
  // FindDesKey answers 0 when no key row has that identifier, so a missing key counts as zero
  // segments.
  if (row <= 0) return 0;
  return confind.GetDesKey(row).NSeg;
}

}  // namespace ctb
