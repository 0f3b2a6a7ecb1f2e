/*
 * Parses a record-manager creation buffer into a FileLayout and turns records and key values into
 * byte strings that compare in key order. ParseCreationBuffer reads a 16-byte file specification,
 * then 16-byte segment specifications until every key is complete, then an optional 265-byte
 * alternate collating block. KeyValueOfRecord cuts a key's segments out of a record, ComparableKey
 * rewrites each segment for plain byte comparison, and RecordKeyImage joins the two and yields
 * nothing for an all-null key.
 */
#include "recordengine/FileLayout.h"

#include <algorithm>
#include <map>

#include "platform/TextTrim.h"

namespace ctb {
namespace {

constexpr std::size_t kFileLayoutLength = 16;
constexpr std::size_t kSegmentSpecLength = 16;
constexpr std::size_t kCollatingLength = 265;
constexpr uint8_t kCollatingMark = 0xAC;
constexpr int kMaxKeys = 119;

// Little-endian 16-bit word at `at`; the caller keeps at + 1 inside the buffer.
uint16_t Word(std::string_view b, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

// Byte order of a segment's type differs from comparison order: turn it around.
void OrderSegmentBytes(const SegmentSpec& seg, std::string& bytes) {
  const bool extended = seg.flags & keyflag::kExtendedType;
  const bool littleEndianNumber =
      extended ? (seg.type == keytype::kInteger || seg.type == keytype::kUnsignedBinary ||
                  seg.type == keytype::kAutoIncrement)
               : (seg.flags & keyflag::kBinary) != 0;
  // Example: a signed integer 1 stored as 01 00 is reversed to 00 01 and then flipped to 80 01,
  // while -1 (FF FF) becomes 7F FF, so negatives sort below positives.
  if (!littleEndianNumber) return;
  std::reverse(bytes.begin(), bytes.end());
  const bool isSigned = extended && (seg.type == keytype::kInteger || seg.type == keytype::kAutoIncrement);
  if (isSigned && !bytes.empty()) bytes[0] = static_cast<char>(static_cast<uint8_t>(bytes[0]) ^ 0x80);
}

}  // namespace

std::size_t KeySpec::Length() const {
  std::size_t n = 0;
  for (const auto& s : segments) n += s.length;
  return n;
}

// Returns 0, or a status (22, 24, 26, 27, 28, 29, 48) with the text in reason; on failure spec may
// be partly filled.
int16_t ParseCreationBuffer(std::string_view b, FileLayout& spec, std::string& reason) {
  spec = FileLayout{};
  if (b.size() < kFileLayoutLength) {
    reason = "creation buffer shorter than the file specification";
    return 22;
  }
  spec.recordLength = Word(b, 0);
  spec.pageSize = Word(b, 2);
  const uint16_t keyCount = Word(b, 4);
  spec.fileFlags = Word(b, 10);
  if (spec.recordLength == 0) {
    reason = "record length 0";
    return 28;
  }
  // For example 4096 passes, while 1000 (not a multiple of 512) or 65024 (above 32768) gives 24.
  if (spec.pageSize == 0 || spec.pageSize % 512 != 0 || spec.pageSize > 32768) {
    reason = "page size " + std::to_string(spec.pageSize);
    return 24;
  }
  if (keyCount > kMaxKeys) {
    reason = "too many keys: " + std::to_string(keyCount);
    return 26;
  }

  // Segments follow the file specification; a segment without the "segmented" flag ends its
  // key, and the specifications end when every key is complete.
  std::map<int, KeySpec> keys;
  std::size_t at = kFileLayoutLength;
  int completeKeys = 0;
  bool anyCollating = false;
  // With keyCount 0 no segment is read and the layout has no keys.
  while (completeKeys < keyCount) {
    if (at + kSegmentSpecLength > b.size()) {
      reason = "creation buffer ends inside the key specifications";
      return 22;
    }
    SegmentSpec seg;
    seg.position = Word(b, at);
    seg.length = Word(b, at + 2);
    seg.flags = Word(b, at + 4);
    seg.type = static_cast<uint8_t>(b[at + 10]);
    seg.nullValue = static_cast<uint8_t>(b[at + 11]);
    // Without given key numbers a segment belongs to the key being built, so keys come out
    // numbered 0, 1, 2 in buffer order.
    const int keyNo = (spec.fileFlags & fileflag::kKeyNumbersGiven) ? static_cast<uint8_t>(b[at + 14])
                                                                    : completeKeys;
    at += kSegmentSpecLength;
    if (seg.length == 0) {
      reason = "key " + std::to_string(keyNo) + " has a segment of length 0";
      return 29;
    }
    // Positions are 1-based: with recordLength 100, position 95 and length 6 ends at byte 100 and
    // passes, while length 7 ends at 101 and gives 27.
    if (seg.position < 1 || seg.position + seg.length - 1 > spec.recordLength) {
      reason = "key " + std::to_string(keyNo) + " has a segment outside the record";
      return 27;
    }
    if (keyNo >= keyCount) {
      reason = "key number " + std::to_string(keyNo) + " of " + std::to_string(keyCount) + " keys";
      return 26;
    }
    anyCollating = anyCollating || (seg.flags & keyflag::kAlternateCollating);
    KeySpec& key = keys[keyNo];
    // The key takes the flags of its first segment.
    if (key.segments.empty()) key.flags = seg.flags;
    key.segments.push_back(seg);
    if (!(seg.flags & keyflag::kSegmented)) ++completeKeys;
  }
  // A key number that is skipped, or that is used again after its key was complete, leaves some
  // number from 0 to keyCount - 1 without a key, and that gives 26 here.
  for (int n = 0; n < keyCount; ++n) {
    auto it = keys.find(n);
    if (it == keys.end()) {
      reason = "key numbers are not 0 to " + std::to_string(keyCount - 1);
      return 26;
    }
    spec.keys.push_back(it->second);
  }

  // Identity table, kept when no segment collates.
  for (std::size_t i = 0; i < 256; ++i) spec.collating[i] = static_cast<uint8_t>(i);
  if (anyCollating) {
    if (at + kCollatingLength > b.size() || static_cast<uint8_t>(b[at]) != kCollatingMark) {
      reason = "a segment asks for the alternate collating sequence, which the buffer lacks";
      return 48;
    }
    spec.hasCollating = true;
    // The block is the mark byte, an 8-byte name and a 256-byte table: 1 + 8 + 256 = 265.
    spec.collatingName = TrimRightBlanks(b.substr(at + 1, 8));
    for (std::size_t i = 0; i < 256; ++i) spec.collating[i] = static_cast<uint8_t>(b[at + 9 + i]);
  }
  return 0;
}

std::string KeyValueOfRecord(const FileLayout& spec, int keyNo, std::string_view record) {
  std::string value;
  const KeySpec& key = spec.keys.at(keyNo);
  value.reserve(key.Length());
  for (const auto& seg : key.segments) {
    const std::size_t from = seg.position - 1u;
    for (std::size_t i = 0; i < seg.length; ++i) {
      // A record shorter than the segment is padded with zero bytes, so the value always has the
      // key's full length.
      value.push_back(from + i < record.size() ? record[from + i] : '\0');
    }
  }
  return value;
}

std::string ComparableKey(const FileLayout& spec, int keyNo, std::string_view keyValue) {
  std::string image;
  const KeySpec& key = spec.keys.at(keyNo);
  image.reserve(key.Length());
  std::size_t at = 0;
  for (const auto& seg : key.segments) {
    std::string bytes(seg.length, '\0');
    // A short key value is padded with zeros, and bytes beyond the key's length are ignored.
    for (std::size_t i = 0; i < seg.length && at + i < keyValue.size(); ++i) bytes[i] = keyValue[at + i];
    at += seg.length;
    // Collation, then byte order, then inversion: inverting last makes descending segments sort in
    // reverse of their final ascending image.
    if (seg.flags & keyflag::kAlternateCollating) {
      for (char& c : bytes) c = static_cast<char>(spec.collating[static_cast<uint8_t>(c)]);
    }
    OrderSegmentBytes(seg, bytes);
    if (seg.flags & keyflag::kDescending) {
      for (char& c : bytes) c = static_cast<char>(~static_cast<uint8_t>(c));
    }
    image += bytes;
  }
  return image;
}

std::optional<std::string> RecordKeyImage(const FileLayout& spec, int keyNo, std::string_view record) {
  const std::string value = KeyValueOfRecord(spec, keyNo, record);
  const KeySpec& key = spec.keys.at(keyNo);
  // Every byte of every segment must equal that segment's null value for the key to count as null;
  // value has the key's full length, so the indexing stays in range.
  if (key.IsNullKey()) {
    bool allNull = true;
    std::size_t at = 0;
    for (const auto& seg : key.segments) {
      for (std::size_t i = 0; i < seg.length; ++i) {
        allNull = allNull && static_cast<uint8_t>(value[at + i]) == seg.nullValue;
      }
      at += seg.length;
    }
    if (allNull) return std::nullopt;
  }
  return ComparableKey(spec, keyNo, value);
}

}  // namespace ctb
