// Test support for the record-manager file back end: creation buffers, a fixture layout, and a
// small client that speaks to the database component the way the record operations do.
// Header-only so the two-process helper programs can share it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/DatabaseComponent.h"
#include "platform/PathMap.h"

namespace ctb::testing {

inline void PutWord(std::string& b, std::size_t at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xff);
  b[at + 1] = static_cast<char>(v >> 8);
}

struct SegmentDef {
  int key;
  uint16_t pos;  // 1-based
  uint16_t len;
  uint16_t flags;
  uint8_t type = 0;
};

// Creation buffer as the record operations build it from the descriptors.
inline std::string CreationBuffer(uint16_t recordLength, uint16_t keyCount, const std::vector<SegmentDef>& segs,
                                  uint16_t fileFlags = 0x400, uint16_t pageSize = 4096) {
  std::string b(16, '\0');
  PutWord(b, 0, recordLength);
  PutWord(b, 2, pageSize);
  PutWord(b, 4, keyCount);
  std::memset(b.data() + 6, ' ', 4);
  PutWord(b, 10, fileFlags);
  bool upper = false;
  for (const auto& s : segs) {
    std::string seg(16, '\0');
    PutWord(seg, 0, s.pos);
    PutWord(seg, 2, s.len);
    PutWord(seg, 4, s.flags);
    seg[10] = static_cast<char>(s.type);
    seg[14] = static_cast<char>(s.key);
    b += seg;
    upper = upper || (s.flags & 0x20);
  }
  if (upper) {
    b += static_cast<char>(0xAC);
    b += "UPPER   ";
    for (int i = 0; i < 256; ++i) b += static_cast<char>(i >= 'a' && i <= 'z' ? i - 32 : i);
  }
  return b;
}

// The conformance layout: 40-byte records; key 0 unique (bytes 1-4), key 1 with duplicates
// (5-8), key 2 with duplicates and the upper-case collating sequence (9-11).
inline constexpr uint16_t kRecLen = 40;
inline std::string FixtureBuffer() {
  return CreationBuffer(kRecLen, 3, {{0, 1, 4, 0x02}, {1, 5, 4, 0x03}, {2, 9, 3, 0x23}});
}
// A file with one unique upper-case key (bytes 1-3).
inline std::string UpperUniqueBuffer() { return CreationBuffer(kRecLen, 1, {{0, 1, 3, 0x22}}); }

inline std::string Rec(const std::string& id, const std::string& group, const std::string& name,
                       const std::string& payload = "") {
  std::string r(kRecLen, ' ');
  r.replace(0, 4, (id + "    ").substr(0, 4));
  r.replace(4, 4, (group + "    ").substr(0, 4));
  r.replace(8, 3, (name + "   ").substr(0, 3));
  r.replace(11, std::min<std::size_t>(payload.size(), kRecLen - 11), payload.substr(0, kRecLen - 11));
  return r;
}

// File numbers of the test catalogue; all live in drive C, mapped to a host folder.
inline constexpr int16_t kFixtureFile = 1;
inline constexpr int16_t kUpperFile = 2;
inline constexpr int16_t kBigFile = 3;

inline DbFileCatalog TestCatalog(std::string bigBuffer = {}) {
  DbFileCatalog c;
  c.FilePath = [](int16_t f) -> std::string {
    switch (f) {
      case kFixtureFile: return "C:\\ARC\\FIXTURE.DAT";
      case kUpperFile: return "C:\\ARC\\UPPER.DAT";
      case kBigFile: return "C:\\ARC\\BIG.DAT";
      default: return {};
    }
  };
  c.CreationBuffer = [bigBuffer](int16_t f) -> std::string {
    switch (f) {
      case kFixtureFile: return FixtureBuffer();
      case kUpperFile: return UpperUniqueBuffer();
      case kBigFile: return bigBuffer;
      default: return {};
    }
  };
  c.FileOfTable = [](int16_t t) -> int16_t { return t; };
  c.TablesOfFile = [](int16_t f) { return std::vector<int16_t>{f}; };
  // The fixture's fields: id (1-4), group (5-8), name (9-11), payload (12-40), all text.
  c.Field = [](int16_t t, int16_t i, DbFieldShape& shape) {
    static const DbFieldShape fields[] = {{1, 0, 4, 0}, {1, 4, 4, 0}, {1, 8, 3, 0}, {1, 11, 29, 0}};
    if (t != kFixtureFile || i < 1 || i > 4) return false;
    shape = fields[i - 1];
    return true;
  };
  return c;
}

// Speaks to the component as the record operations do: one member per operation code.
class BtrClient {
 public:
  explicit BtrClient(DatabaseComponent& db) : db_(db) {}

  int16_t Open(int16_t fileNo, int16_t mode = 0) {
    blk_.assign(kPosBlkLength, ' ');
    return db_.MyBtrCall_OpenExt(fileNo, mode, blk_);
  }
  // Sends `op` on key `keyNum` (0-based) with a key buffer and a data buffer.
  int16_t Call(int16_t op, int16_t keyNum, const std::string& keyIn = "", const std::string& dataIn = "") {
    key = keyIn;
    data = dataIn;
    len = static_cast<int32_t>(data.size());
    const auto keyLen = static_cast<int16_t>(key.size());
    db_.ILIN(1);
    int base = op % 100;  // without the lock bias
    if (base == 50) base = 9;
    else if (base > 50) base -= 50;
    switch (base) {
      case 1: return db_.MyBtrCall_Close(op, blk_, data, len, key, keyLen, keyNum);
      case 2: return db_.MyBtrCall_Insert(op, blk_, data, len, key, keyLen, keyNum);
      case 3: return db_.MyBtrCall_Update(op, blk_, data, len, key, keyLen, keyNum);
      case 4: return db_.MyBtrCall_Delete(op, blk_, data, len, key, keyLen, keyNum);
      case 5: return db_.MyBtrCall_GetEqual(op, blk_, data, len, key, keyLen, keyNum);
      case 6: return db_.MyBtrCall_GetNext(op, blk_, data, len, key, keyLen, keyNum);
      case 7: return db_.MyBtrCall_GetPrevious(op, blk_, data, len, key, keyLen, keyNum);
      case 8: return db_.MyBtrCall_GetGreater(op, blk_, data, len, key, keyLen, keyNum);
      case 9: return db_.MyBtrCall_GetGreaterOrEqual(op, blk_, data, len, key, keyLen, keyNum);
      case 10: return db_.MyBtrCall_GetLessThan(op, blk_, data, len, key, keyLen, keyNum);
      case 11: return db_.MyBtrCall_GetLessOrEqual(op, blk_, data, len, key, keyLen, keyNum);
      case 12: return db_.MyBtrCall_GetFirst(op, blk_, data, len, key, keyLen, keyNum);
      case 13: return db_.MyBtrCall_GetLast(op, blk_, data, len, key, keyLen, keyNum);
      case 22: return db_.MyBtrCall_GetPosition(op, blk_, data, len, key, keyLen, keyNum);
      case 23: return db_.MyBtrCall_GetDirect(op, blk_, data, len, key, keyLen, keyNum);
      case 27: return db_.MyBtrCall_Unlock(op, blk_, data, len, key, keyLen, keyNum);
      default: return -1;
    }
  }
  // Reads with a NUL data buffer of the record length.
  int16_t Get(int16_t op, int16_t keyNum, const std::string& keyIn = std::string(4, '\0')) {
    std::string k = keyIn;
    if (keyNum == 2) k.resize(3, '\0'); else k.resize(4, '\0');
    return Call(op, keyNum, k, std::string(kRecLen, '\0'));
  }
  int16_t Insert(const std::string& record) { return Call(2, 0, std::string(4, ' '), record); }
  int16_t Update(const std::string& record, int16_t keyNum = 0) { return Call(3, keyNum, std::string(4, ' '), record); }
  int16_t Delete() { return Call(4, 0); }
  int16_t Close() { return Call(1, 0); }

  std::string Id() const { return data.substr(0, 4); }
  std::string Position() const { return blk_.substr(kPosBlkLength - kRecordPosLength); }
  std::string& Block() { return blk_; }

  std::string data;
  std::string key;
  int32_t len = 0;

 private:
  DatabaseComponent& db_;
  std::string blk_;
};

}  // namespace ctb::testing
