// The layout of one record-manager file as given by its creation buffer: record length, page
// size, file flags, keys with their segments and the alternate collating sequence. The file
// back end parses the buffer once at creation, keeps it in the file, and turns record bytes
// and key buffers into comparable key images with it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ctb {

// Key and segment flags of the record manager.
namespace keyflag {
inline constexpr uint16_t kDuplicates = 0x01;
inline constexpr uint16_t kModifiable = 0x02;
inline constexpr uint16_t kBinary = 0x04;
inline constexpr uint16_t kNullKey = 0x08;
inline constexpr uint16_t kSegmented = 0x10;
inline constexpr uint16_t kAlternateCollating = 0x20;
inline constexpr uint16_t kDescending = 0x40;
inline constexpr uint16_t kExtendedType = 0x100;
}  // namespace keyflag

// File flags of the record manager.
namespace fileflag {
inline constexpr uint16_t kVariableLength = 0x01;
inline constexpr uint16_t kCompressed = 0x08;
inline constexpr uint16_t kKeyNumbersGiven = 0x400;
}  // namespace fileflag

// Extended key types whose byte order differs from their comparison order.
namespace keytype {
inline constexpr uint8_t kString = 0;
inline constexpr uint8_t kInteger = 1;
inline constexpr uint8_t kUnsignedBinary = 14;
inline constexpr uint8_t kAutoIncrement = 15;
}  // namespace keytype

struct SegmentSpec {
  uint16_t position = 1;  // 1-based byte position in the record
  uint16_t length = 0;
  uint16_t flags = 0;
  uint8_t type = 0;       // extended key type
  uint8_t nullValue = 0;
};

struct KeySpec {
  std::vector<SegmentSpec> segments;
  uint16_t flags = 0;  // the first segment's flags stand for the key
  bool AllowsDuplicates() const { return flags & keyflag::kDuplicates; }
  bool IsNullKey() const { return flags & keyflag::kNullKey; }
  std::size_t Length() const;
};

struct FileLayout {
  uint16_t recordLength = 0;  // fixed part
  uint16_t pageSize = 0;
  uint16_t fileFlags = 0;
  std::vector<KeySpec> keys;  // index = key number
  bool hasCollating = false;
  std::string collatingName;               // "UPPER" (blanks trimmed)
  std::array<uint8_t, 256> collating{};    // byte -> collated byte

  bool IsVariableLength() const { return fileFlags & fileflag::kVariableLength; }
  bool IsCompressed() const { return fileFlags & fileflag::kCompressed; }
};

// Parses a creation buffer. On failure answers the record manager's status (24 page size,
// 26 key count, 27 key position, 28 record length, 29 key length, 48 collating sequence,
// 22 buffer too short) and a reason; 0 on success.
int16_t ParseCreationBuffer(std::string_view buffer, FileLayout& spec, std::string& reason);

// The raw key value of key `keyNo` cut out of a record: its segments one after the other, as
// the record manager returns it in the key buffer.
std::string KeyValueOfRecord(const FileLayout& spec, int keyNo, std::string_view record);

// Comparable image of a key value (as laid out in a key buffer): bytes whose plain byte order
// is the key order (collating sequence, descending segments and binary types applied).
std::string ComparableKey(const FileLayout& spec, int keyNo, std::string_view keyValue);

// Comparable image of key `keyNo` of a record; nothing when a null key is all null bytes
// (such a record stays out of that key).
std::optional<std::string> RecordKeyImage(const FileLayout& spec, int keyNo, std::string_view record);

}  // namespace ctb
