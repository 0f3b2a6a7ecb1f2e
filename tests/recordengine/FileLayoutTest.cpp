// Parsing of creation buffers and the comparable key images built from them.
#include "recordengine/FileLayout.h"

#include <gtest/gtest.h>

#include "tests/recordengine/BtrTestSupport.h"

namespace ctb {
namespace {

using namespace ctb::testing;

TEST(FileLayout, ReadsTheLayoutAndTheCollatingSequenceAfterAllKeys) {
  // The fixture declares three keys and ends with a collating sequence named UPPER, which is
  // stored as a byte-to-byte table indexed by the raw byte value.
  FileLayout spec;
  std::string reason;
  ASSERT_EQ(ParseCreationBuffer(FixtureBuffer(), spec, reason), 0) << reason;
  EXPECT_EQ(spec.recordLength, kRecLen);
  EXPECT_EQ(spec.pageSize, 4096);
  ASSERT_EQ(spec.keys.size(), 3u);
  EXPECT_FALSE(spec.keys[0].AllowsDuplicates());
  EXPECT_TRUE(spec.keys[1].AllowsDuplicates());
  EXPECT_EQ(spec.keys[2].Length(), 3u);
  EXPECT_TRUE(spec.hasCollating);
  EXPECT_EQ(spec.collatingName, "UPPER");
  EXPECT_EQ(spec.collating['a'], 'A');
  EXPECT_EQ(spec.collating[0xE0], 0xE0);  // only a to z are folded
}

// With segment flags of 0, no collating sequence is read, so ComparableKey returns the key bytes
// unchanged.
TEST(FileLayout, FileWithoutUpperCaseSegmentsHasNoCollatingSequence) {
  FileLayout spec;
  std::string reason;
  ASSERT_EQ(ParseCreationBuffer(CreationBuffer(40, 1, {{0, 1, 4, 0}}), spec, reason), 0);
  EXPECT_FALSE(spec.hasCollating);
  EXPECT_EQ(ComparableKey(spec, 0, "abcd"), "abcd");
}

TEST(FileLayout, SegmentsOfOneKeyFollowEachOther) {
  FileLayout spec;
  std::string reason;
  // Key 0: bytes 5-6 then 1-2 (segmented); key 1: byte 3.
  ASSERT_EQ(ParseCreationBuffer(CreationBuffer(10, 2, {{0, 5, 2, 0x10}, {0, 1, 2, 0}, {1, 3, 1, 0x01}}), spec, reason),
            0)
      << reason;
  // Segment positions are 1-based, and segments are joined in declaration order: bytes 5-6 "EF"
  // come before bytes 1-2 "AB", giving "EFAB".
  EXPECT_EQ(KeyValueOfRecord(spec, 0, "ABCDEFGHIJ"), "EFAB");
  EXPECT_EQ(KeyValueOfRecord(spec, 1, "ABCDEFGHIJ"), "C");
  // Without key numbers in the specifications the keys are taken in order.
  ASSERT_EQ(ParseCreationBuffer(CreationBuffer(10, 2, {{0, 5, 2, 0x10}, {0, 1, 2, 0}, {0, 3, 1, 0}}, 0), spec, reason),
            0);
  // The third specification says key 0. It still becomes key 1 because the segment before it lacks
  // 0x10, so that segment ends key 0 and the next specification starts a new key.
  EXPECT_EQ(KeyValueOfRecord(spec, 1, "ABCDEFGHIJ"), "C");
}

TEST(FileLayout, BadBuffersAnswerStatuses) {
  struct Case {
    const char* what;
    std::string buffer;
    int16_t status;
  };
  // Cutting the buffer to 32 bytes keeps the header and the one segment specification. The 0x20
  // flag then finds no collating data after the keys.
  std::string noCollating = CreationBuffer(40, 1, {{0, 1, 4, 0x20}});
  noCollating.resize(16 + 16);
  // Each status is tied to one kind of defect. For example, a segment at position 38 with length 4
  // ends at byte 41, which is past the 40-byte record. A key count of 2 with only one
  // specification fails like a short buffer, with status 22.
  const Case cases[] = {
      {"too short", std::string(10, '\0'), 22},
      {"record length 0", CreationBuffer(0, 1, {{0, 1, 4, 0}}), 28},
      {"page size", CreationBuffer(40, 1, {{0, 1, 4, 0}}, 0x400, 1000), 24},
      {"segment outside the record", CreationBuffer(40, 1, {{0, 38, 4, 0}}), 27},
      {"segment of length 0", CreationBuffer(40, 1, {{0, 1, 0, 0}}), 29},
      {"missing key specifications", CreationBuffer(40, 2, {{0, 1, 4, 0}}), 22},
      {"key number out of range", CreationBuffer(40, 1, {{3, 1, 4, 0}}), 26},
      {"collating sequence missing", noCollating, 48},
  };
  // Each case parses into a fresh layout and must also explain its failure in the reason text.
  for (const auto& c : cases) {
    FileLayout spec;
    std::string reason;
    EXPECT_EQ(ParseCreationBuffer(c.buffer, spec, reason), c.status) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
  }
}

TEST(FileLayout, ComparableImagesFollowTheKeyOrder) {
  FileLayout spec;
  std::string reason;
  // Key 0: signed 2-byte integer; key 1: descending text; key 2: unsigned binary; key 3: null key.
  ASSERT_EQ(ParseCreationBuffer(CreationBuffer(12, 4,
                                               {{0, 1, 2, 0x100, 1},
                                                {1, 3, 2, 0x40},
                                                {2, 5, 2, 0x100, 14},
                                                {3, 7, 2, 0x08}}),
                                spec, reason),
            0)
      << reason;
  // Images are compared as plain byte strings, so each key type must encode its value so that this
  // byte order matches the key's own order.
  const auto less = [&](int key, std::string a, std::string b) {
    return ComparableKey(spec, key, a) < ComparableKey(spec, key, b);
  };
  // Integer bytes are read low byte first, so FF FF is -1.
  EXPECT_TRUE(less(0, std::string("\xFF\xFF", 2), std::string("\x01\x00", 2)));  // -1 < 1
  EXPECT_TRUE(less(0, std::string("\x00\x01", 2), std::string("\x00\x02", 2)));  // 256 < 512
  EXPECT_TRUE(less(1, "BB", "AA"));                                            // descending
  EXPECT_TRUE(less(2, std::string("\xFF\x00", 2), std::string("\x00\x01", 2)));  // 255 < 256
  EXPECT_FALSE(RecordKeyImage(spec, 3, std::string(12, '\0')).has_value());       // all null: left out
  // A key counts as null only when every byte is zero, so any other value still gets an image.
  EXPECT_TRUE(RecordKeyImage(spec, 3, std::string(12, 'x')).has_value());
}

}  // namespace
}  // namespace ctb
