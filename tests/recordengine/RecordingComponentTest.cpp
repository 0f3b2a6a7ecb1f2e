/*
 * Tests a RecordingComponent wrapped around a scripted FakeComponent. Each successful Insert,
 * Update or Delete reaches the observer with a before image and an after image. The before image
 * is the last record read or written at the same block position. Every call shares the fixture's
 * one block, so the position the fake leaves in its tail carries from a read to the next write.
 * Units reach the observer as begin and end marks, and a guard on the catalogue's file path
 * refuses writes and creates before they reach the fake.
 */
#include "recordengine/RecordingComponent.h"

#include <gtest/gtest.h>

#include "tests/fixtures/recops/FakeComponent.h"

namespace ctb {
namespace {

// One observed write, copied from the RecordWritten arguments so the tests can inspect it after
// the calls.
struct Told {
  int16_t table;
  RecordWriteKind kind;
  uint32_t position;
  std::string before, after;
};

// Keeps the writes in order and encodes units as text: '[' on begin, ']' for a kept end, 'x' for
// an undone one, so an undone unit and then a kept one read "[x[]".
struct Observer : RecordWriteObserver {
  void RecordWritten(int16_t t, RecordWriteKind k, uint32_t p, const std::string& b, const std::string& a) override {
    told.push_back({t, k, p, b, a});
  }
  void UnitBegun() override { units += "["; }
  void UnitEnded(bool kept) override { units += kept ? "]" : "x"; }
  std::vector<Told> told;
  std::string units;
};

class RecordingComponentTest : public ::testing::Test {
 protected:
  // Keeps a raw pointer to the fake before its ownership moves into the component, so tests can
  // still script it. The guard allows every path but C:\OUTSIDE.DAT. The catalogue sends table 99
  // to file 9, which has that path, and maps every other table to the file of its own number, so
  // only table 99 is refused.
  RecordingComponentTest() {
    auto fake = std::make_unique<recops::FakeComponent>();
    inner = fake.get();
    component = std::make_unique<RecordingComponent>(std::move(fake), &observer,
                                                     [](const std::string& path) { return path != "C:\\OUTSIDE.DAT"; });
    DbFileCatalog catalog;
    catalog.FileOfTable = [](int16_t t) { return static_cast<int16_t>(t == 99 ? 9 : t); };
    catalog.FilePath = [](int16_t f) { return f == 9 ? std::string("C:\\OUTSIDE.DAT") : "C:\\F" + std::to_string(f); };
    component->SetFileCatalog(catalog);
    component->ILIN(7);
  }
  // A read of table 7 that returns `image` at the block's position.
  void Read(const std::string& image, int16_t op = 5) {
    // The fake's GetEqual overwrites the zero-filled buffer passed below with the image and
    // returns its first argument as the status.
    inner->actions["MyBtrCall_GetEqual"] = [image](int16_t s, std::string& data, std::string&) {
      data = image;
      return s;
    };
    Call(&DatabaseComponent::MyBtrCall_GetEqual, op, std::string(image.size(), '\0'));
  }
  // Calls any DatabaseComponent record member through the wrapper with the fixture's block, so the
  // position in it survives from call to call; the length starts as the data's size and the key is
  // empty.
  int16_t Call(int16_t (DatabaseComponent::*member)(int16_t, std::string&, std::string&, int32_t&, std::string&,
                                                    int16_t, int16_t),
               int16_t op, std::string data) {
    int32_t len = static_cast<int32_t>(data.size());
    std::string key;
    return ((*component).*member)(op, block, data, len, key, 0, 0);
  }

  recops::FakeComponent* inner = nullptr;
  Observer observer;
  std::vector<Told>& told = observer.told;
  std::unique_ptr<RecordingComponent> component;
  std::string block = std::string(kPosBlkLength, ' ');
};

TEST_F(RecordingComponentTest, AWriteIsToldWithTheImageLastReadAtItsPosition) {
  // The fake places these four bytes at the block's end; read little-endian they give position 5,
  // which told[0].position checks.
  inner->blockTail = std::string("\x05\0\0\0", 4);
  Read("OLD");
  Read("KEY", 55);  // a key-only read brings no record
  EXPECT_EQ(Call(&DatabaseComponent::MyBtrCall_Update, 3, "NEW"), 0);
  EXPECT_EQ(Call(&DatabaseComponent::MyBtrCall_Update, 3, "NEWER"), 0);  // the last write is the image now
  EXPECT_EQ(Call(&DatabaseComponent::MyBtrCall_Delete, 4, ""), 0);
  EXPECT_EQ(Call(&DatabaseComponent::MyBtrCall_Insert, 2, "ADDED"), 0);
  // With status 80 scripted for the next Update, told ends with four entries, not five.
  inner->script["MyBtrCall_Update"] = {80};  // a failed write is not told
  EXPECT_EQ(Call(&DatabaseComponent::MyBtrCall_Update, 3, "LOST"), 80);
  ASSERT_EQ(told.size(), 4u);
  EXPECT_EQ(told[0].before, "OLD");
  EXPECT_EQ(told[0].after, "NEW");
  EXPECT_EQ(told[0].position, 5u);
  EXPECT_EQ(told[0].table, 7);
  EXPECT_EQ(told[1].before, "NEW");
  EXPECT_EQ(told[2].kind, RecordWriteKind::kDelete);
  EXPECT_EQ(told[2].before, "NEWER");
  EXPECT_EQ(told[3].kind, RecordWriteKind::kInsert);
  EXPECT_EQ(told[3].after, "ADDED");
  EXPECT_EQ(component->UnknownBefore(), 0);

  // A write at another position than the last record seen has no image before.
  Read("OLD");
  // Writing the tail into the block directly puts the Update at position 6, while the last image
  // was read at 5, so it has no before image and UnknownBefore counts one.
  inner->blockTail = std::string("\x06\0\0\0", 4);
  block.replace(kPosBlkLength - 4, 4, inner->blockTail);
  EXPECT_EQ(Call(&DatabaseComponent::MyBtrCall_Update, 3, "NEW"), 0);
  EXPECT_EQ(told.back().before, "");
  EXPECT_EQ(component->UnknownBefore(), 1);
}

TEST_F(RecordingComponentTest, TheObserverLearnsWhetherTheWritesOfAUnitWereKept) {
  inner->blockTail = std::string("\x05\0\0\0", 4);
  component->BeginRecordWork();
  Read("OLD");
  Call(&DatabaseComponent::MyBtrCall_Update, 3, "GONE");
  // Ending the unit undone drops the OLD image at position 5, so the next unit's Update there has
  // none.
  component->EndRecordWork(false, nullptr);
  component->BeginRecordWork();
  Call(&DatabaseComponent::MyBtrCall_Update, 3, "KEPT");  // the undone image is no image before
  component->EndRecordWork(true, nullptr);
  EXPECT_EQ(observer.units, "[x[]");
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].before, "OLD");
  EXPECT_EQ(told[1].before, "");
  EXPECT_EQ(told[1].after, "KEPT");
}

TEST_F(RecordingComponentTest, TheGuardRefusesWritesOutsideWhatItAllows) {
  // Table 99 leads to file 9, whose path the guard refuses, so every write and the create fail and
  // the fake records no call and no create.
  component->ILIN(99);
  EXPECT_EQ(Call(&DatabaseComponent::MyBtrCall_Insert, 2, "X"), btr::kIoError);
  EXPECT_EQ(Call(&DatabaseComponent::MyBtrCall_Update, 3, "X"), btr::kIoError);
  EXPECT_EQ(Call(&DatabaseComponent::MyBtrCall_Delete, 4, ""), btr::kIoError);
  std::string blk;
  EXPECT_EQ(component->MyBtrCall_CreateExt(9, true, blk), btr::kCreateIoError);
  EXPECT_NE(component->TextERRORSQL().find("simulazione"), std::string::npos);
  EXPECT_EQ(inner->calls.size(), 0u);
  EXPECT_EQ(inner->creates, 0);
  component->ILIN(7);
  // Back on table 7 the insert passes the guard, and the error text is empty again.
  EXPECT_EQ(Call(&DatabaseComponent::MyBtrCall_Insert, 2, "X"), 0);
  EXPECT_EQ(component->TextERRORSQL(), "");
}

}  // namespace
}  // namespace ctb
