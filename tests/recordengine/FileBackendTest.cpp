// The record manager's behaviour that callers rely on, through the database component, on the
// record-manager files and on the PostgreSQL tables alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <tuple>

#include "recordengine/DbComponent.h"
#include "recordengine/FileLayout.h"
#include "tests/fixtures/ArchiveDatabase.h"
#include "tests/recordengine/BackendsUnderTest.h"
#include "tests/recordengine/BtrTempDir.h"
#include "tests/recordengine/BtrTestSupport.h"

namespace ctb {
namespace {

using namespace ctb::testing;

// The fixture over one back end; the conformance cases below run on both.
class BackendFixture : public ::testing::Test {
 protected:
  // postgres picks the store under test: false for the record-manager files, true for the
  // PostgreSQL tables. The parameterised suite passes GetParam() here.
  explicit BackendFixture(bool postgres) : backend_(postgres) {}

  // Every test that is not skipped starts with a fresh component and the fixture file already
  // created, so the cases open kFixtureFile without creating it.
  void SetUp() override {
    if (!backend_.Available()) {
      GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
    }
    ASSERT_FALSE(backend_.Folder().empty());
    db_ = Make();
    // The position block handed to the create call starts as kPosBlkLength spaces.
    std::string blk(kPosBlkLength, ' ');
    // The true flag asks for creation only when missing. CreateOnlyIfMissingLeavesRecordsAlone
    // shows it answers kFileAlreadyExists on an existing file.
    ASSERT_EQ(db_->MyBtrCall_CreateExt(kFixtureFile, true, blk), 0) << db_->TextERRORSQL();
  }

  // A component on the same store: another process or workstation.
  std::unique_ptr<StoreComponent> Make() {
    // Each component gets the same test catalogue, so a file number names the same file
    // everywhere. Tests needing another layout call SetFileCatalog again after this.
    auto db = backend_.Make();
    db->SetFileCatalog(TestCatalog());
    return db;
  }

  // R1, R2, R3 are 0002, 0003, 0004, all in key-1 group "G200".
  void Load(BtrClient& c) {
    // Six records with ids 0001 to 0006. By key 1 the groups are G100, G200 three times, G300 and
    // G400, so a key-1 walk from the start meets the ids in this same order.
    for (const auto& r : {Rec("0001", "G100", "aaa"), Rec("0002", "G200", "bbb", "R1"),
                          Rec("0003", "G200", "ccc", "R2"), Rec("0004", "G200", "ddd", "R3"),
                          Rec("0005", "G300", "eee"), Rec("0006", "G400", "fff")}) {
      ASSERT_EQ(c.Insert(r), 0);
    }
  }

  // Ids read by repeating `op` (6 or 7) until it fails.
  std::vector<std::string> Walk(BtrClient& c, int16_t op, int16_t keyNum) {
    std::vector<std::string> ids;
    while (c.Get(op, keyNum) == 0) ids.push_back(c.Id());
    return ids;
  }

  // An empty condition counts the whole fixture file. For an unknown file number the count is -1,
  // as CountAndFieldInformation checks.
  int32_t Count() { return db_->SQLHelper_GetCountResult(kFixtureFile, ""); }
  // The ARC subfolder of the store folder holds the files-store database, which the file-only
  // tests open directly with sqlite3.
  std::string HostFile(const char* name) { return backend_.Folder() + "/ARC/" + name; }

  BackendUnderTest backend_;
  std::unique_ptr<StoreComponent> db_;
};

// Cases of the record-manager files only.
class FileBackendTest : public BackendFixture {
 protected:
  // Runs on the record-manager files alone, without a parameter.
  FileBackendTest() : BackendFixture(false) {}
};

// Cases every back end must hold with the same statuses and records.
class RecordManagerTest : public BackendFixture, public ::testing::WithParamInterface<bool> {
 protected:
  // GetParam is readable in the constructor through WithParamInterface, so every case below runs
  // once per store.
  RecordManagerTest() : BackendFixture(GetParam()) {}
};

// The instance names end each test name with SqliteFiles or PostgreSql.
INSTANTIATE_TEST_SUITE_P(Backends, RecordManagerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "PostgreSql" : "SqliteFiles");
                         });

TEST_P(RecordManagerTest, BlockNotOpenGives3AndMissingFileGives12) {
  BtrClient c(*db_);
  // A block that was never opened answers kFileNotOpen, not end of file.
  EXPECT_EQ(c.Get(12, 0), btr::kFileNotOpen);
  // kBigFile is in the catalogue but not yet created, so the open answers kFileNotFound.
  EXPECT_EQ(c.Open(kBigFile), btr::kFileNotFound);
  EXPECT_EQ(c.Open(99), btr::kFileNotFound);  // no path for this file number
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  EXPECT_EQ(c.Close(), 0);
  // After a close the block is closed again, so both a read and a second close answer
  // kFileNotOpen.
  EXPECT_EQ(c.Get(12, 0), btr::kFileNotOpen);
  EXPECT_EQ(c.Close(), btr::kFileNotOpen);
}

TEST_P(RecordManagerTest, UpdateOrDeleteRightAfterOpenGives8) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  Load(c);
  // d opens after the load and has read nothing yet, so it has no current record for update or
  // delete.
  BtrClient d(*db_);
  ASSERT_EQ(d.Open(kFixtureFile), 0);
  EXPECT_EQ(d.Update(Rec("0001", "G100", "zzz")), btr::kInvalidPositioning);
  EXPECT_EQ(d.Delete(), btr::kInvalidPositioning);
}

TEST_P(RecordManagerTest, DuplicateOnUniqueKeyGives5AndStoresNothing) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  Load(c);
  // 0003 is already taken on key 0, and the count of six shows the failed insert left nothing
  // behind.
  EXPECT_EQ(c.Insert(Rec("0003", "G900", "zzz")), btr::kDuplicateKey);
  EXPECT_EQ(Count(), 6);
}

TEST_P(RecordManagerTest, NextWalksDuplicatesInInsertionOrderThenAboveTheGroup) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  Load(c);
  // An equal lookup on a duplicate group lands on its first record, 0002, and returns the stored
  // key in c.key.
  ASSERT_EQ(c.Get(5, 1, "G200"), 0);
  EXPECT_EQ(c.Id(), "0002");
  EXPECT_EQ(c.key, "G200");
  // Next by key 1 runs through the rest of G200 (0003, 0004) in insertion order, then on into G300
  // and G400.
  EXPECT_EQ(Walk(c, 6, 1), (std::vector<std::string>{"0003", "0004", "0005", "0006"}));
  // Once the walk has hit the end, a further next keeps answering end of file.
  EXPECT_EQ(c.Get(6, 1), btr::kEndOfFile);
}

TEST_P(RecordManagerTest, PreviousFromLastIsTheExactReverse) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  Load(c);
  // op 13 on key 1 lands on the last record, 0006, and op 7 then walks back through all five
  // others.
  ASSERT_EQ(c.Get(13, 1), 0);
  EXPECT_EQ(c.Id(), "0006");
  EXPECT_EQ(Walk(c, 7, 1), (std::vector<std::string>{"0005", "0004", "0003", "0002", "0001"}));
}

TEST_P(RecordManagerTest, NextThenPreviousComesBack) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  Load(c);
  ASSERT_EQ(c.Get(5, 1, "G200"), 0);
  ASSERT_EQ(c.Get(6, 1), 0);
  EXPECT_EQ(c.Id(), "0003");
  // A previous after a next returns to where the next started, then goes on below the group to
  // 0001.
  ASSERT_EQ(c.Get(7, 1), 0);
  EXPECT_EQ(c.Id(), "0002");
  ASSERT_EQ(c.Get(7, 1), 0);
  EXPECT_EQ(c.Id(), "0001");
  EXPECT_EQ(c.Get(7, 1), btr::kEndOfFile);
}

TEST_P(RecordManagerTest, MissedEqualGives4ThenNextGives8) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  Load(c);
  // G250 lies between groups, so the missed lookup leaves the block without a current record.
  EXPECT_EQ(c.Get(5, 1, "G250"), btr::kKeyNotFound);
  // Without a current record neither next nor update can go on.
  EXPECT_EQ(c.Get(6, 1), btr::kInvalidPositioning);
  EXPECT_EQ(c.Update(Rec("0002", "G200", "bbb")), btr::kInvalidPositioning);
}

TEST_P(RecordManagerTest, GreaterAndGreaterOrEqual) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  // On an empty file, ops 9, 12 and 13 all answer end of file rather than key not found.
  EXPECT_EQ(c.Get(9, 1, "G000"), btr::kEndOfFile);  // empty file
  EXPECT_EQ(c.Get(12, 1), btr::kEndOfFile);
  EXPECT_EQ(c.Get(13, 0), btr::kEndOfFile);
  Load(c);
  // op 9 with G200 stops on the group's first duplicate, 0002.
  ASSERT_EQ(c.Get(9, 1, "G200"), 0);
  EXPECT_EQ(c.Id(), "0002");
  // op 8 with G200 skips the whole G200 group and lands on the first record of G300, 0005.
  ASSERT_EQ(c.Get(8, 1, "G200"), 0);
  EXPECT_EQ(c.Id(), "0005");
  EXPECT_EQ(c.Get(8, 1, "G999"), btr::kEndOfFile);
  ASSERT_EQ(c.Get(10, 1, "G200"), 0);  // less than: the last of the lower group
  EXPECT_EQ(c.Id(), "0001");
  ASSERT_EQ(c.Get(11, 1, "G200"), 0);  // less or equal: the last duplicate
  EXPECT_EQ(c.Id(), "0004");
  // Nothing lies below G000, so a less-than search answers end of file.
  EXPECT_EQ(c.Get(10, 1, "G000"), btr::kEndOfFile);
}

TEST_P(RecordManagerTest, NextOnAnotherKeyGives7) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  Load(c);
  ASSERT_EQ(c.Get(5, 1, "G200"), 0);
  // Having positioned by key 1, a next by key 0 is refused as another key path. Key 7 is refused
  // as a key the file does not have.
  EXPECT_EQ(c.Get(6, 0), btr::kDifferentKeyNumber);
  EXPECT_EQ(c.Get(6, 7), btr::kInvalidKeyNumber);
}

TEST_P(RecordManagerTest, DeleteKeepsThePlaceOnTheKeyPath) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  Load(c);
  ASSERT_EQ(c.Get(5, 1, "G200"), 0);
  ASSERT_EQ(c.Get(6, 1), 0);  // R2
  const std::string r2 = c.data;
  // The delete removes 0003 but keeps the block's place on key 1 between 0002 and 0004.
  ASSERT_EQ(c.Delete(), 0);
  ASSERT_EQ(c.Get(6, 1), 0);
  EXPECT_EQ(c.Id(), "0004");

  // r2 goes back in to restore six records before the key-0 half.
  ASSERT_EQ(c.Insert(r2), 0);
  ASSERT_EQ(c.Get(5, 0, "0003"), 0);
  ASSERT_EQ(c.Delete(), 0);
  // The first delete used up the current record, so a second delete has nothing to act on.
  EXPECT_EQ(c.Delete(), btr::kInvalidPositioning);
  // A previous by key 0 from the deleted 0003 gives 0002, and the count drops to five because 0003
  // is gone again.
  ASSERT_EQ(c.Get(7, 0), 0);
  EXPECT_EQ(c.Id(), "0002");
  EXPECT_EQ(Count(), 5);
}

TEST_P(RecordManagerTest, UpdateMovesTheKeyPathWithTheNewValue) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  Load(c);
  ASSERT_EQ(c.Get(5, 1, "G200"), 0);
  // Position() is taken before the update, to show below that an update keeps the record's
  // position.
  const std::string pos = c.Position();
  // The update names key 1 as its path, so the block follows the record into G250.
  ASSERT_EQ(c.Update(Rec("0002", "G250", "bbb", "R1"), 1), 0);
  EXPECT_EQ(c.Position(), pos);  // same record, same position
  EXPECT_EQ(c.key, "G250");
  // From G250 the next record by key 1 is the first of G300, 0005.
  ASSERT_EQ(c.Get(6, 1), 0);
  EXPECT_EQ(c.Id(), "0005");
}

// Updates in a row on one record, moving one key, moving it back, then the other: every key
// path finds the record under its latest values only.
TEST_P(RecordManagerTest, SuccessiveUpdatesKeepEveryKeyPathInStep) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  Load(c);
  ASSERT_EQ(c.Get(5, 0, "0002"), 0);
  // Each update changes the record in place, and the third also changes its key-0 id from 0002 to
  // 0009.
  ASSERT_EQ(c.Update(Rec("0002", "G250", "bbb", "R1"), 0), 0);
  ASSERT_EQ(c.Update(Rec("0002", "G200", "bbb", "back"), 0), 0);
  ASSERT_EQ(c.Update(Rec("0009", "G200", "bbb", "last"), 0), 0);
  EXPECT_EQ(c.Get(5, 0, "0002"), btr::kKeyNotFound);
  EXPECT_EQ(c.Get(5, 1, "G250"), btr::kKeyNotFound);
  ASSERT_EQ(c.Get(5, 0, "0009"), 0);
  EXPECT_EQ(c.data, Rec("0009", "G200", "bbb", "last"));
  // Duplicates are ordered by position, as the shell-view query orders by key1, pos. The record
  // kept its position, so after coming back to G200 as 0009 it still comes before 0003.
  ASSERT_EQ(c.Get(5, 1, "G200"), 0);
  EXPECT_EQ(c.Id(), "0009");
  EXPECT_EQ(Walk(c, 6, 1), (std::vector<std::string>{"0003", "0004", "0005", "0006"}));
}

TEST_P(RecordManagerTest, UpdateBreakingUniquenessGives5AndKeepsTheRecord) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  Load(c);
  ASSERT_EQ(c.Get(5, 0, "0002"), 0);
  const std::string before = c.data;
  // The new id 0003 clashes on key 0, so the update fails and the re-read shows the stored image
  // untouched.
  EXPECT_EQ(c.Update(Rec("0003", "G200", "bbb", "changed")), btr::kDuplicateKey);
  ASSERT_EQ(c.Get(5, 0, "0002"), 0);
  EXPECT_EQ(c.data, before);
}

TEST_P(RecordManagerTest, KeyOnlyGetFillsTheKeyBufferOnly) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  Load(c);
  // A key-only get fills the key buffer and returns no data, so the block has no current record
  // and the delete that follows is refused.
  ASSERT_EQ(c.Call(55, 1, "G200", ""), 0);
  EXPECT_EQ(c.key, "G200");
  EXPECT_TRUE(c.data.empty());
  EXPECT_EQ(c.len, 0);
  EXPECT_EQ(c.Delete(), btr::kInvalidPositioning);
  // Key-only searches mirror the full ones: greater or equal from G201 finds G300, less than G300
  // finds G200, and less or equal G300 finds G300 itself.
  ASSERT_EQ(c.Call(59, 1, "G201", ""), 0);  // greater or equal, key only
  EXPECT_EQ(c.key, "G300");
  ASSERT_EQ(c.Call(60, 1, "G300", ""), 0);  // less than, key only
  EXPECT_EQ(c.key, "G200");
  ASSERT_EQ(c.Call(61, 1, "G300", ""), 0);  // less or equal, key only
  EXPECT_EQ(c.key, "G300");
  ASSERT_EQ(c.Get(6, 1), 0);  // the key path holds: next after G300
  EXPECT_EQ(c.Id(), "0006");
}

TEST_P(RecordManagerTest, GetPositionThenGetDirectFollowsTheKeyGiven) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  Load(c);
  ASSERT_EQ(c.Get(5, 1, "G200"), 0);
  ASSERT_EQ(c.Get(6, 1), 0);  // R2
  const std::string blockPos = c.Position();
  // op 22 writes the current record's four-byte position into a four-byte data buffer, and it
  // equals what Position() reports.
  ASSERT_EQ(c.Call(22, 1, std::string(4, ' '), std::string(4, '\0')), 0);
  ASSERT_EQ(c.len, 4);
  const std::string pos = c.data.substr(0, 4);
  EXPECT_EQ(pos, blockPos);
  ASSERT_EQ(c.Get(12, 0), 0);  // somewhere else
  // A direct get takes the position from the first four bytes of a data buffer of full record
  // length.
  std::string buf = pos + std::string(kRecLen - 4, '\0');
  // Given key 1, the direct get also sets the key-1 path, so the next that follows moves from 0003
  // to 0004.
  ASSERT_EQ(c.Call(23, 1, std::string(4, ' '), buf), 0);
  EXPECT_EQ(c.Id(), "0003");
  EXPECT_EQ(c.Position(), pos);
  ASSERT_EQ(c.Get(6, 1), 0);
  EXPECT_EQ(c.Id(), "0004");
}

TEST_P(RecordManagerTest, GetDirectOnZeroOrDeletedPositionGives43) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  Load(c);
  // A position of zero bytes and the position of a deleted record both answer
  // kInvalidRecordAddress.
  EXPECT_EQ(c.Call(23, 0, std::string(4, ' '), std::string(kRecLen, '\0')), btr::kInvalidRecordAddress);
  ASSERT_EQ(c.Get(5, 0, "0004"), 0);
  const std::string pos = c.Position();
  ASSERT_EQ(c.Delete(), 0);
  EXPECT_EQ(c.Call(23, 0, std::string(4, ' '), pos + std::string(kRecLen - 4, '\0')), btr::kInvalidRecordAddress);
  // A data buffer shorter than the four position bytes answers kDataBufferTooShort before any
  // lookup.
  EXPECT_EQ(c.Call(23, 0, std::string(4, ' '), "ab"), btr::kDataBufferTooShort);
  // After the delete the block has no current record, so asking its position is refused.
  EXPECT_EQ(c.Call(22, 0, std::string(4, ' '), std::string(4, '\0')), btr::kInvalidPositioning);
}

TEST_P(RecordManagerTest, UpperCaseKeyMatchesWithoutRegardToCase) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  ASSERT_EQ(c.Insert(Rec("0010", "G1", "abc")), 0);
  ASSERT_EQ(c.Insert(Rec("0011", "G1", "ABC")), 0);
  // Key 2 ignores case: "Abc" finds 0010, whose eight-plus bytes hold "abc", and the next record
  // by key 2 is 0011 with "ABC" as a duplicate.
  ASSERT_EQ(c.Get(5, 2, "Abc"), 0);
  EXPECT_EQ(c.Id(), "0010");
  EXPECT_EQ(c.data.substr(8, 3), "abc");
  EXPECT_EQ(c.key, "abc");  // the key as stored; the caller fixes its case
  ASSERT_EQ(c.Get(6, 2), 0);
  EXPECT_EQ(c.Id(), "0011");

  std::string blk(kPosBlkLength, ' ');
  ASSERT_EQ(db_->MyBtrCall_CreateExt(kUpperFile, true, blk), 0);
  BtrClient u(*db_);
  ASSERT_EQ(u.Open(kUpperFile), 0);
  ASSERT_EQ(u.Insert(Rec("abc", "", "")), 0);
  // On kUpperFile the key is unique as well as case-blind, so "ABC" clashes with "abc".
  EXPECT_EQ(u.Insert(Rec("ABC", "", "")), btr::kDuplicateKey);
}

TEST_P(RecordManagerTest, TwoBlocksKeepSeparateCurrency) {
  // Each BtrClient has its own position block, so reads through a do not move b.
  BtrClient a(*db_), b(*db_);
  ASSERT_EQ(a.Open(kFixtureFile), 0);
  ASSERT_EQ(b.Open(kFixtureFile), 0);
  Load(a);
  ASSERT_EQ(a.Get(12, 0), 0);
  ASSERT_EQ(b.Get(13, 0), 0);
  EXPECT_EQ(b.Id(), "0006");
  ASSERT_EQ(a.Get(6, 0), 0);
  EXPECT_EQ(a.Id(), "0002");
  // b sits on the last record, so its next is end of file, while a's next from the first gives
  // 0002.
  EXPECT_EQ(b.Get(6, 0), btr::kEndOfFile);
}

TEST_P(RecordManagerTest, RecordLocksBetweenBlocksAndUnlock) {
  BtrClient a(*db_), b(*db_);
  ASSERT_EQ(a.Open(kFixtureFile), 0);
  ASSERT_EQ(b.Open(kFixtureFile), 0);
  Load(a);
  // A get with op 405 leaves the record in use for every other block until it is unlocked.
  ASSERT_EQ(a.Get(405, 0, "0002"), 0);
  // op 409 takes a further lock without freeing 0002, so a now holds two records.
  ASSERT_EQ(a.Get(409, 0, "0003"), 0);  // several records at once
  EXPECT_EQ(b.Get(405, 0, "0002"), btr::kRecordInUse);
  // Reading without a lock still works on a locked record, but updating or deleting it from b does
  // not.
  ASSERT_EQ(b.Get(5, 0, "0002"), 0);  // a plain read is allowed
  EXPECT_EQ(b.Update(b.data), btr::kRecordInUse);
  EXPECT_EQ(b.Delete(), btr::kRecordInUse);
  // A single unlock for a position that is not one of a's locks answers kLockError.
  EXPECT_EQ(a.Call(27, -1, "", std::string("\x7f\0\0\0", 4)), btr::kLockError);
  // op 27 with -2 frees every lock a holds, after which b can lock 0002.
  ASSERT_EQ(a.Call(27, -2, ""), 0);
  EXPECT_EQ(b.Get(405, 0, "0002"), 0);
  const std::string pos = b.Position();
  // op 27 with -1 frees one lock by the position given in the data buffer. Once freed, the same
  // position answers kLockError.
  ASSERT_EQ(b.Call(27, -1, "", pos), 0);  // one lock by its position
  EXPECT_EQ(b.Call(27, -1, "", pos), btr::kLockError);
}

TEST_P(RecordManagerTest, StaleCopyUpdateGives80) {
  BtrClient a(*db_), b(*db_);
  ASSERT_EQ(a.Open(kFixtureFile), 0);
  ASSERT_EQ(b.Open(kFixtureFile), 0);
  Load(a);
  ASSERT_EQ(a.Get(5, 0, "0002"), 0);
  ASSERT_EQ(b.Get(5, 0, "0002"), 0);
  ASSERT_EQ(b.Update(Rec("0002", "G200", "bbb", "by B")), 0);
  // a read 0002 before b changed it, so both a's update and a's delete answer kConflict.
  EXPECT_EQ(a.Update(Rec("0002", "G200", "bbb", "by A")), btr::kConflict);
  EXPECT_EQ(a.Delete(), btr::kConflict);
  // Reading again by position refreshes a's copy, and the same update then succeeds.
  ASSERT_EQ(a.Call(23, 0, "    ", a.Position() + std::string(kRecLen - 4, '\0')), 0);  // re-read
  EXPECT_EQ(a.Update(Rec("0002", "G200", "bbb", "by A")), 0);
}

TEST_P(RecordManagerTest, PositionBlockEndsWithTheCurrentPositionAndPositionsAreNotReused) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  ASSERT_EQ(c.Insert(Rec("0001", "G1", "a")), 0);
  ASSERT_EQ(c.Insert(Rec("0002", "G1", "b")), 0);
  const std::string second = c.Position();
  ASSERT_EQ(c.Delete(), 0);
  ASSERT_EQ(c.Insert(Rec("0003", "G1", "c")), 0);
  // The deleted record's position is not handed to the next insert.
  EXPECT_NE(c.Position(), second);
  ASSERT_EQ(c.Get(5, 0, "0001"), 0);
  // The record inserted first keeps the same position it got when it was inserted.
  EXPECT_EQ(c.Position(), std::string("\x01\0\0\0", 4));
}

TEST_P(RecordManagerTest, ShortBuffersGive22) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  // A 20-byte image is shorter than the fixed record, so nothing is stored and the count stays
  // zero.
  EXPECT_EQ(c.Call(2, 0, "    ", Rec("0001", "G1", "a").substr(0, 20)), btr::kDataBufferTooShort);
  EXPECT_EQ(Count(), 0);
  ASSERT_EQ(c.Insert(Rec("0001", "G1", "a") + "extra bytes"), 0);  // fixed length: cut
  // A 10-byte receiving buffer is too short for the record, while a full read reports len equal to
  // kRecLen.
  ASSERT_EQ(c.Call(5, 0, "0001", std::string(10, '\0')), btr::kDataBufferTooShort);
  ASSERT_EQ(c.Get(5, 0, "0001"), 0);
  EXPECT_EQ(c.len, kRecLen);
  // A two-character key buffer is shorter than key 0, which answers status 21.
  EXPECT_EQ(c.Call(5, 0, "00", std::string(kRecLen, '\0')), 21);  // key buffer too short
}

TEST_P(RecordManagerTest, CreateOnlyIfMissingLeavesRecordsAlone) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  Load(c);
  std::string blk(kPosBlkLength, ' ');
  // With the file there, create-if-missing refuses, and a replacing create refuses while a block
  // has it open. The six records survive both.
  EXPECT_EQ(db_->MyBtrCall_CreateExt(kFixtureFile, true, blk), btr::kFileAlreadyExists);
  EXPECT_EQ(db_->MyBtrCall_CreateExt(kFixtureFile, false, blk), btr::kFileInUse);  // open: not replaced
  EXPECT_EQ(Count(), 6);
  ASSERT_EQ(c.Close(), 0);
  // Once closed, a replacing create succeeds and empties the file.
  ASSERT_EQ(db_->MyBtrCall_CreateExt(kFixtureFile, false, blk), 0);  // replaced when nobody has it
  EXPECT_EQ(Count(), 0);
}

TEST_P(RecordManagerTest, ExclusiveOpenInsideOneProcess) {
  BtrClient a(*db_), b(*db_);
  ASSERT_EQ(a.Open(kFixtureFile, kOpenExclusive), 0);
  // Inside one component an exclusive holder keeps every other open out with kFileInUse, while an
  // exclusive open over a normal one gets kIncompatibleMode.
  EXPECT_EQ(b.Open(kFixtureFile), btr::kFileInUse);
  ASSERT_EQ(a.Close(), 0);
  ASSERT_EQ(a.Open(kFixtureFile), 0);
  EXPECT_EQ(b.Open(kFixtureFile, kOpenExclusive), btr::kIncompatibleMode);
}

TEST_P(RecordManagerTest, ReadOnlyOpenRefusesWrites) {
  BtrClient c(*db_);
  // Mode -2 opens the file, but the insert that follows is refused with status 46.
  ASSERT_EQ(c.Open(kFixtureFile, -2), 0);
  EXPECT_EQ(c.Insert(Rec("0001", "G1", "a")), 46);
}

TEST_P(RecordManagerTest, VariableLengthRecordsKeepTheirLength) {
  // In the layout given here, a call's data must hold at least 20 bytes, and anything beyond that
  // length is kept.
  db_->SetFileCatalog(TestCatalog(CreationBuffer(20, 1, {{0, 1, 4, 0}}, 0x401)));
  std::string blk(kPosBlkLength, ' ');
  ASSERT_EQ(db_->MyBtrCall_CreateExt(kBigFile, true, blk), 0);
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kBigFile), 0);
  const std::string longRecord = "K001" + std::string(16, 'x') + "variable part";
  ASSERT_EQ(c.Call(2, 0, "    ", longRecord), 0);
  ASSERT_EQ(c.Call(2, 0, "    ", "K002" + std::string(16, 'y')), 0);
  // "K003" is shorter than the 20-byte part, so it is refused.
  EXPECT_EQ(c.Call(2, 0, "    ", "K003"), btr::kDataBufferTooShort);
  // Equal lookup returns the whole 33-byte record when the buffer allows, while next returns K002
  // with its length of exactly 20.
  ASSERT_EQ(c.Call(5, 0, "K001", std::string(100, '\0')), 0);
  EXPECT_EQ(c.data, longRecord);
  EXPECT_EQ(c.len, static_cast<int32_t>(longRecord.size()));
  ASSERT_EQ(c.Call(6, 0, "K001", std::string(100, '\0')), 0);
  EXPECT_EQ(c.len, 20);
}

TEST_P(RecordManagerTest, FileWithoutKeysTakesRecordsReadByPosition) {
  db_->SetFileCatalog(TestCatalog(CreationBuffer(20, 0, {})));
  std::string blk(kPosBlkLength, ' ');
  ASSERT_EQ(db_->MyBtrCall_CreateExt(kBigFile, true, blk), 0) << db_->TextERRORSQL();
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kBigFile), 0);
  // With no keys the insert takes an empty key buffer, and only its position can find the record
  // again.
  ASSERT_EQ(c.Call(2, 0, "", std::string(20, 'a')), 0);
  const std::string pos = c.Position();
  // Any key-based read has no key 0 to follow.
  EXPECT_EQ(c.Get(12, 0), btr::kInvalidKeyNumber);
  ASSERT_EQ(c.Call(23, 0, "", pos + std::string(16, '\0')), 0);
  EXPECT_EQ(c.data, std::string(20, 'a'));
}

// A unit that writes two files of a folder commits both or neither; another process sees
// nothing of it before the commit.
TEST_F(FileBackendTest, AUnitCommitsEveryFileOfTheFolderOrNone) {
  std::string blk(kPosBlkLength, ' ');
  db_->SetFileCatalog(TestCatalog(CreationBuffer(20, 1, {{0, 1, 4, 0}})));
  ASSERT_EQ(db_->MyBtrCall_CreateExt(kBigFile, true, blk), 0);
  std::unique_ptr<StoreComponent> other = Make();
  other->SetFileCatalog(TestCatalog(CreationBuffer(20, 1, {{0, 1, 4, 0}})));
  BtrClient fixture(*db_), big(*db_);
  ASSERT_EQ(fixture.Open(kFixtureFile), 0);
  ASSERT_EQ(big.Open(kBigFile), 0);
  // The rolled-back pass runs first, so the committed pass starts from empty files and its counts
  // of one prove the commit.
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    ASSERT_EQ(db_->BeginRecordWork(), 0);
    ASSERT_EQ(fixture.Insert(Rec("0001", "G100", "aaa")), 0);
    ASSERT_EQ(big.Call(2, 0, "", std::string(20, 'a')), 0);
    // other is a separate component, so before EndRecordWork it sees neither file's insert.
    EXPECT_EQ(other->SQLHelper_GetCountResult(kFixtureFile, ""), 0);
    EXPECT_EQ(other->SQLHelper_GetCountResult(kBigFile, ""), 0);
    ASSERT_EQ(db_->EndRecordWork(commit, {}), 0);
    EXPECT_EQ(other->SQLHelper_GetCountResult(kFixtureFile, ""), commit ? 1 : 0);
    EXPECT_EQ(other->SQLHelper_GetCountResult(kBigFile, ""), commit ? 1 : 0);
  }
}

// An undo puts another database in the folder's place while this process still holds the old
// one: dropping the old connection must leave alone the write-ahead log that now belongs to the
// new database, where another process's commit still lies (SQLite neither checkpoints nor
// deletes the log of a database file that has moved).
TEST_F(FileBackendTest, AReplacedDatabaseKeepsTheNewOnesCommits) {
  BtrClient a(*db_);
  ASSERT_EQ(a.Open(kFixtureFile), 0);
  ASSERT_EQ(a.Insert(Rec("0001", "G100", "aaa")), 0);
  ASSERT_EQ(a.Close(), 0);  // kept idle with the old connection

  const std::string database = HostFile("ARCHIVI.DB");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &raw), SQLITE_OK);
  // VACUUM INTO writes a self-contained copy of the folder's database.
  const std::string copy = "VACUUM INTO '" + database + ".copy'";
  ASSERT_EQ(sqlite3_exec(raw, copy.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
  sqlite3_close(raw);
  // The old log and shared-memory files are removed and the copy renamed over the database, so the
  // path now names another file while a still holds the old one.
  for (const char* tail : {"-wal", "-shm"}) std::filesystem::remove(database + tail);
  std::filesystem::rename(database + ".copy", database);

  std::unique_ptr<StoreComponent> other = Make();
  BtrClient b(*other);
  ASSERT_EQ(b.Open(kFixtureFile), 0);
  ASSERT_EQ(b.Insert(Rec("0002", "G200", "bbb")), 0);  // in the new database's log, not checkpointed

  ASSERT_EQ(a.Open(kFixtureFile), 0);  // finds the new database; the old connection goes
  // Two records: 0001 carried over by the copy and 0002 from other's uncheckpointed log, which a's
  // reopen did not disturb.
  EXPECT_EQ(Make()->SQLHelper_GetCountResult(kFixtureFile, ""), 2);
  // The new database's log is still on disk after the old connection went.
  EXPECT_TRUE(std::filesystem::exists(database + "-wal"));
}

// Writes a record-manager file of the earlier layout (one database per file) at `path`.
void WriteEarlierLayoutFile(const std::string& path, const std::string& buffer,
                            const std::vector<std::pair<int64_t, std::string>>& rows, int64_t counter) {
  FileLayout spec;
  std::string reason;
  // The parsed layout supplies the key-0 image that each row's key0 column must hold.
  ASSERT_EQ(ParseCreationBuffer(buffer, spec, reason), 0) << reason;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const char* ddl =
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE meta(name TEXT PRIMARY KEY, value);"
      "INSERT INTO meta VALUES ('format', 'ctb2imp record-manager file 1');"
      "CREATE TABLE records(pos INTEGER PRIMARY KEY AUTOINCREMENT, image BLOB NOT NULL,"
      " version INTEGER NOT NULL DEFAULT 0, key0 BLOB);"
      "CREATE UNIQUE INDEX records_key0 ON records(key0);";
  ASSERT_EQ(sqlite3_exec(db, ddl, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO meta VALUES ('creation_buffer', ?1)", -1, &s, nullptr), SQLITE_OK);
  sqlite3_bind_blob(s, 1, buffer.data(), static_cast<int>(buffer.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
  sqlite3_finalize(s);
  // Rows keep the given positions, and every row is written with version 2.
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO records(pos, image, version, key0) VALUES (?1, ?2, 2, ?3)", -1, &s,
                               nullptr),
            SQLITE_OK);
  for (const auto& [pos, image] : rows) {
    const std::string key = *RecordKeyImage(spec, 0, image);
    sqlite3_bind_int64(s, 1, pos);
    sqlite3_bind_blob(s, 2, image.data(), static_cast<int>(image.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(s, 3, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  // Setting the AUTOINCREMENT sequence to counter makes the next insert take counter + 1 rather
  // than one past the highest row.
  const std::string sequence = "UPDATE sqlite_sequence SET seq = " + std::to_string(counter);
  EXPECT_EQ(sqlite3_exec(db, sequence.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// A folder of the earlier layout is moved into the folder's database on its first open: every
// record at its position, positions never handed out again, the old file gone; while a program
// of the earlier version has the file open nothing moves and the open answers 85.
TEST_F(FileBackendTest, FilesOfTheEarlierLayoutAreMovedInWithEveryRecord) {
  const std::string buffer = CreationBuffer(20, 1, {{0, 1, 4, 0}});
  // Positions 3 and 7 leave gaps, which the move must keep.
  const std::vector<std::pair<int64_t, std::string>> rows = {{3, std::string(20, 'a')}, {7, std::string(20, 'b')}};
  WriteEarlierLayoutFile(HostFile("BIG.DAT"), buffer, rows, 9);
  sqlite3* foreign = nullptr;  // another program's database in the folder: left alone
  ASSERT_EQ(sqlite3_open(HostFile("OTHER.DB").c_str(), &foreign), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(foreign, "CREATE TABLE meta(name, value)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(foreign);

  // A shared flock on the .lck file stands for a program of the earlier layout holding BIG.DAT, so
  // the open must answer kFileInUse and move nothing.
  const int earlier = ::open(HostFile("BIG.DAT.lck").c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_EQ(::flock(earlier, LOCK_SH), 0);
  std::unique_ptr<StoreComponent> busy = Make();
  busy->SetFileCatalog(TestCatalog(buffer));
  BtrClient refused(*busy);
  EXPECT_EQ(refused.Open(kBigFile), btr::kFileInUse);
  EXPECT_TRUE(std::filesystem::exists(HostFile("BIG.DAT")));
  ::close(earlier);

  // The earlier holder's lock is released first, so this first open of the folder moves BIG.DAT
  // in.
  std::unique_ptr<StoreComponent> fresh = Make();  // another process: the first open of the folder
  fresh->SetFileCatalog(TestCatalog(buffer));
  BtrClient c(*fresh);
  ASSERT_EQ(c.Open(kBigFile), 0) << fresh->TextERRORSQL();
  EXPECT_FALSE(std::filesystem::exists(HostFile("BIG.DAT")));
  EXPECT_FALSE(std::filesystem::exists(HostFile("BIG.DAT-wal")));
  // ArchiveRows shows both rows at positions 3 and 7 with their images.
  EXPECT_EQ(ArchiveRows(backend_.Folder() + "/ARC", "BIG.DAT"), rows);
  ASSERT_EQ(c.Call(2, 0, "", std::string(20, 'c')), 0);
  // The new record gets 10, one above the stored counter 9, not 8 above the highest row 7.
  EXPECT_EQ(ArchiveRows(backend_.Folder() + "/ARC", "BIG.DAT").back().first, 10);
  // Get-first by key 0 reaches the record at position 3, which holds the 'a' image.
  EXPECT_EQ(c.Get(12, 0), 0);
  EXPECT_EQ(c.data, std::string(20, 'a'));
  EXPECT_EQ(fresh->SQLHelper_GetCountResult(kFixtureFile, ""), 0);  // the folder's own file still there
  EXPECT_TRUE(std::filesystem::exists(HostFile("OTHER.DB")));
  // OTHER.DB is neither moved nor given a .lck file.
  EXPECT_FALSE(std::filesystem::exists(HostFile("OTHER.DB.lck")));
}

TEST_F(FileBackendTest, OnlyIfMissingAnswers59BeforeLookingAtTheBuffer) {
  std::string blk(kPosBlkLength, ' ');
  db_->SetFileCatalog(TestCatalog("garbage"));
  // The buffer "garbage" cannot be parsed, so creation fails with kDataBufferTooShort and leaves
  // no file.
  EXPECT_EQ(db_->MyBtrCall_CreateExt(kBigFile, true, blk), btr::kDataBufferTooShort);
  EXPECT_FALSE(std::filesystem::exists(HostFile("BIG.DAT")));
  db_->SetFileCatalog(TestCatalog(CreationBuffer(20, 1, {{0, 1, 4, 0}})));
  ASSERT_EQ(db_->MyBtrCall_CreateExt(kBigFile, true, blk), 0);
  db_->SetFileCatalog(TestCatalog("garbage"));
  // With the file present, create-if-missing answers kFileAlreadyExists before parsing the bad
  // buffer.
  EXPECT_EQ(db_->MyBtrCall_CreateExt(kBigFile, true, blk), btr::kFileAlreadyExists);
}

TEST_P(RecordManagerTest, OperationsTheFilesDoNotServeAnswerAStatus) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  std::string data, key;
  int32_t len = 0;
  // op 36 is not served, answers kInvalidOperation and leaves an error text.
  EXPECT_EQ(db_->MyBtrCall_GetNextExt(36, c.Block(), data, len, key, 0, 0), btr::kInvalidOperation);
  EXPECT_FALSE(db_->TextERRORSQL().empty());
  // The next call clears the error text even though it answers end of file.
  EXPECT_EQ(c.Get(12, 0), btr::kEndOfFile);
  EXPECT_TRUE(db_->TextERRORSQL().empty());
}

TEST_F(FileBackendTest, FileOpensInThePlainSqliteShellView) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  Load(c);
  ASSERT_EQ(c.Close(), 0);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(HostFile("ARCHIVI.DB").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  // The files table names each file, and records_1 has one row per record with a key1 column, so
  // plain SQL can list the records in key-1 order.
  const char* byKey1 =
      "SELECT substr(image, 1, 4) FROM files JOIN records_1 WHERE files.name = 'FIXTURE.DAT' AND files.id = 1"
      " ORDER BY key1, pos";
  ASSERT_EQ(sqlite3_prepare_v2(raw, byKey1, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
  std::vector<std::string> ids;
  while (sqlite3_step(s) == SQLITE_ROW) ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  sqlite3_close(raw);
  EXPECT_EQ(ids, (std::vector<std::string>{"0001", "0002", "0003", "0004", "0005", "0006"}));
}

TEST_F(FileBackendTest, UnknownOrForeignFilesAnswerStatuses) {
  BtrClient c(*db_);
  {
    // A text file replaces the database, and its log and shared-memory files are removed so
    // nothing else is left to open.
    std::filesystem::remove(HostFile("ARCHIVI.DB"));  // another file in its place
    FILE* f = std::fopen(HostFile("ARCHIVI.DB").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a database at all, just some text that is long enough to be a header", f);
    std::fclose(f);
    std::filesystem::remove(HostFile("ARCHIVI.DB-wal"));
    std::filesystem::remove(HostFile("ARCHIVI.DB-shm"));
  }
  EXPECT_EQ(c.Open(kFixtureFile), btr::kNotARecordManagerFile);
  // Mode 5 is not an open mode and answers kInvalidOperation.
  EXPECT_EQ(c.Open(kFixtureFile, 5), btr::kInvalidOperation);
  std::string blk(kPosBlkLength, ' ');
  db_->SetFileCatalog(TestCatalog(""));
  // An empty creation buffer answers kCreateIoError, unlike the unparsable one above.
  EXPECT_EQ(db_->MyBtrCall_CreateExt(kBigFile, true, blk), btr::kCreateIoError);  // no creation buffer
}

TEST_F(FileBackendTest, CountAndFieldInformation) {
  EXPECT_EQ(db_->SQLHelper_GetCountResult(kBigFile, ""), 0);  // not created yet
  // File number 0 has no file, so the count is -1 and SQLHelper_LastError says why.
  EXPECT_EQ(db_->SQLHelper_GetCountResult(0, ""), -1);
  EXPECT_FALSE(db_->SQLHelper_LastError().empty());
  rs255 info;
  ASSERT_TRUE(db_->ReadInfoCampoApplicativo("T001.002", info));
  EXPECT_EQ(info.NomeCampo, "T001_F002");
  // The test catalogue places field 002 of T001, named T001_F002, at offset 4.
  EXPECT_EQ(info.OffSet, 4);
  EXPECT_FALSE(db_->ReadInfoCampoApplicativo("T001.005", info));  // the vectors define four fields
  EXPECT_FALSE(db_->ReadInfoCampoApplicativo("nonsense", info));

  const std::string xml = backend_.Folder() + "/TABTRAK.XML";
  FILE* f = std::fopen(xml.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("<TABTRAK><CAMPO ID=\"T802.003\" NomeCampo=\"PLUS\" Descr=\"Plusvalenze\" Tipo=\"8\"/></TABTRAK>", f);
  std::fclose(f);
  // The C: path reaches the TABTRAK.XML just written in the backend folder, and the entries are
  // stored under the name TABTRAK.
  ASSERT_TRUE(db_->LoadCodCampiAlternativo("C:\\TABTRAK.XML", "TABTRAK"));
  ASSERT_TRUE(db_->ReadInfoCampoAlternativo("TABTRAK", "T802.003", info));
  EXPECT_EQ(info.Descr, "Plusvalenze");
  EXPECT_EQ(info.Tipo, 8);
  EXPECT_FALSE(db_->ReadInfoCampoAlternativo("TABTRAK", "T802.004", info));
  EXPECT_FALSE(db_->LoadCodCampiAlternativo("C:\\MISSING.XML", "X"));

  auto builder = db_->SQLHelper_GetObject(1, false, 0, nullptr);
  builder->Count(true);
  builder->AddConfCampoValore("", "T001", "Sys_NumArc", 0, DbValue(std::string("O'K")));
  // The value's quote is doubled inside the literal in the generated SQL.
  EXPECT_EQ(builder->CreateSQL(), "SELECT COUNT(*) FROM T001 WHERE T001.Sys_NumArc = 'O''K'");
}

TEST_P(RecordManagerTest, RecordLocksBetweenTwoConnections) {
  auto other = Make();  // another process, or another workstation on the server
  BtrClient a(*db_), b(*other);
  ASSERT_EQ(a.Open(kFixtureFile), 0);
  ASSERT_EQ(b.Open(kFixtureFile), 0);
  Load(a);
  ASSERT_EQ(a.Get(405, 0, "0002"), 0);
  EXPECT_EQ(b.Get(405, 0, "0002"), btr::kRecordInUse);
  ASSERT_EQ(b.Get(5, 0, "0002"), 0);
  EXPECT_EQ(b.Update(b.data), btr::kRecordInUse);
  EXPECT_EQ(b.Delete(), btr::kRecordInUse);
  ASSERT_EQ(a.Call(27, -2, ""), 0);
  ASSERT_EQ(b.Get(405, 0, "0002"), 0);
  EXPECT_EQ(a.Get(405, 0, "0002"), btr::kRecordInUse);
  // Destroying the other component ends its connection, and its lock goes with it.
  other.reset();  // the holder ends: its locks go with it
  EXPECT_EQ(a.Get(405, 0, "0002"), 0);
}

TEST_P(RecordManagerTest, StaleCopyBetweenTwoConnectionsGives80) {
  auto other = Make();
  BtrClient a(*db_), b(*other);
  ASSERT_EQ(a.Open(kFixtureFile), 0);
  ASSERT_EQ(b.Open(kFixtureFile), 0);
  Load(a);
  ASSERT_EQ(a.Get(5, 0, "0002"), 0);
  ASSERT_EQ(b.Get(5, 0, "0002"), 0);
  ASSERT_EQ(b.Update(Rec("0002", "G200", "bbb", "by B")), 0);
  EXPECT_EQ(a.Update(Rec("0002", "G200", "bbb", "by A")), btr::kConflict);
}

TEST_P(RecordManagerTest, OpenModesBetweenTwoConnections) {
  auto other = Make();
  BtrClient a(*db_), b(*other);
  ASSERT_EQ(a.Open(kFixtureFile), 0);
  EXPECT_EQ(b.Open(kFixtureFile, kOpenExclusive), btr::kIncompatibleMode);
  ASSERT_EQ(a.Close(), 0);
  ASSERT_EQ(a.Open(kFixtureFile, kOpenExclusive), 0);
  const int16_t normal = b.Open(kFixtureFile);
  // Either refusal is accepted when a normal open meets another connection's exclusive one.
  EXPECT_TRUE(normal == btr::kFileInUse || normal == btr::kIncompatibleMode) << normal;
}

TEST_P(RecordManagerTest, UnitOfWorkCommitsOrUndoesItsWrites) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  ASSERT_EQ(db_->BeginRecordWork(), 0);
  ASSERT_EQ(c.Insert(Rec("0001", "G1", "a")), 0);
  // A failed insert inside a unit does not end the unit, so commit keeps the other two records.
  EXPECT_EQ(c.Insert(Rec("0001", "G1", "dup")), btr::kDuplicateKey);  // the unit goes on
  ASSERT_EQ(c.Insert(Rec("0002", "G1", "b")), 0);
  ASSERT_EQ(db_->EndRecordWork(true, nullptr), 0);
  EXPECT_EQ(Count(), 2);
  ASSERT_EQ(db_->BeginRecordWork(), 0);
  ASSERT_EQ(c.Insert(Rec("0003", "G1", "c")), 0);
  // The rolled-back 0003 is checked only on PostgreSQL.
  ASSERT_EQ(db_->EndRecordWork(false, nullptr), 0);
  if (backend_.Postgres()) {
    EXPECT_EQ(Count(), 2);  // the file back end has no units yet
  }
}

// Holding the unit lock outside a unit (as the undo's snapshot does) keeps every other
// connection's unit waiting until it is released.
// A record read again with a lock by the block that holds it stays locked once: one unlock
// frees it for another connection; a second block of the holder sees it in use.
TEST_P(RecordManagerTest, ARecordLockedTwiceByItsHolderIsFreedByOneUnlock) {
  auto other = Make();
  BtrClient a(*db_), second(*db_), b(*other);
  ASSERT_EQ(a.Open(kFixtureFile), 0);
  ASSERT_EQ(second.Open(kFixtureFile), 0);
  ASSERT_EQ(b.Open(kFixtureFile), 0);
  Load(a);
  ASSERT_EQ(a.Get(405, 0, "0002"), 0);
  // Locking the same record again from a is counted once, so the single unlock below frees it.
  ASSERT_EQ(a.Get(405, 0, "0002"), 0);
  // A second block of the same component is refused like another connection's block.
  EXPECT_EQ(second.Get(405, 0, "0002"), btr::kRecordInUse);
  EXPECT_EQ(b.Get(405, 0, "0002"), btr::kRecordInUse);
  ASSERT_EQ(a.Call(27, -2, ""), 0);
  EXPECT_EQ(b.Get(405, 0, "0002"), 0) << "the record stayed locked after its unlock";
  // b now holds the record, so a is refused in turn.
  EXPECT_EQ(a.Get(405, 0, "0002"), btr::kRecordInUse);
}

TEST_P(RecordManagerTest, HoldingTheUnitLockKeepsOtherUnitsWaiting) {
  auto other = Make();
  std::atomic<bool> begun{false};
  std::thread unit;
  {
    // While hold is alive it keeps the unit lock, so the thread's BeginRecordWork on other waits.
    UnitLockScope hold(db_.get());
    ASSERT_TRUE(hold.Held()) << db_->TextERRORSQL();
    unit = std::thread([&] {
      EXPECT_EQ(other->BeginRecordWork(), 0) << other->TextERRORSQL();
      begun = true;
      EXPECT_EQ(other->EndRecordWork(true, nullptr), 0);
    });
    // 300 ms gives the thread time to begin if it were not kept waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(begun) << "a unit began while another connection held the unit lock";
  }
  // Leaving the scope released the lock, so the thread begins, commits and can be joined.
  unit.join();
  EXPECT_TRUE(begun);
  // Not inside a unit of its own component.
  ASSERT_EQ(db_->BeginRecordWork(), 0);
  // Inside a unit of its own component the scope does not get the lock.
  EXPECT_FALSE(UnitLockScope(db_.get()).Held());
  ASSERT_EQ(db_->EndRecordWork(false, nullptr), 0);
}

// Counts and deletes honour the statement's conditions on both back ends.
TEST_P(RecordManagerTest, CountsAndDeletesFollowTheConditions) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  Load(c);
  rs255 group, id;
  ASSERT_TRUE(db_->ReadInfoCampoApplicativo("T001.002", group));
  ASSERT_TRUE(db_->ReadInfoCampoApplicativo("T001.001", id));
  // The conditions name the table by its complete name, taken from the component.
  const std::string table = db_->GetTabCompleteName(kFixtureFile);
  struct Case {
    std::vector<std::tuple<std::string, std::string, int16_t, std::string, std::string>> conditions;
    int32_t count;
  } cases[] = {
      {{}, 6},
      {{{"", group.NomeCampo, 0, "G200", ""}}, 3},
      {{{"", group.NomeCampo, 0, "G200", ""}, {"AND NOT", id.NomeCampo, 0, "0003", ""}}, 2},
      {{{"(", group.NomeCampo, 0, "G100", ""},
        {"OR", group.NomeCampo, 0, "G400", ")"},
        {"AND", "Sys_NumArc", 0, "00001", ""}},
       2},
      {{{"", group.NomeCampo, 2, "G200", ""}}, 2},
      {{{"", group.NomeCampo, 0, "G200", ""}, {"AND", "Sys_NumArc", 0, "00002", ""}}, 0},
  };
  for (const auto& k : cases) {
    auto builder = db_->SQLHelper_GetObject(kFixtureFile, false, 0, nullptr);
    builder->Count(true);
    for (const auto& [op, column, cmp, value, closing] : k.conditions)
      builder->AddConfCampoValore_2(op, table, column, cmp, DbValue(value), closing);
    EXPECT_EQ(db_->SQLHelper_GetCountResult(kFixtureFile, builder->CreateSQL()), k.count)
        << db_->SQLHelper_LastError() << " " << builder->CreateSQL();
  }
  auto remove = db_->SQLHelper_GetObject(kFixtureFile, false, 0, nullptr);
  remove->AddConfCampoValore("", table, group.NomeCampo, 0, DbValue(std::string("G200")));
  // The delete reports three rows removed, leaving three, and key 0 no longer finds 0003.
  EXPECT_EQ(db_->SQLHelper_Delete(kFixtureFile, remove->CreateSQL()), 3) << db_->SQLHelper_LastError();
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(c.Get(5, 0, "0003"), btr::kKeyNotFound);
}

TEST_P(RecordManagerTest, PositionBlockAnswersItsArchive) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  ASSERT_EQ(c.Insert(Rec("0001", "G1", "a")), 0);
  std::string numArc;
  bool storico = true;
  // The position block of an open file answers archive 00001, and storico comes back false.
  ASSERT_TRUE(db_->SQLHelper_GetPosBlk(c.Block(), kFixtureFile, numArc, storico));
  EXPECT_EQ(numArc, "00001");
  EXPECT_FALSE(storico);
  // A blank position block belongs to no open file, so the call returns false.
  EXPECT_FALSE(db_->SQLHelper_GetPosBlk(std::string(kPosBlkLength, ' '), kFixtureFile, numArc, storico));
}

// Archives on one server keep their rows apart: the same file of two companies.
TEST_P(RecordManagerTest, ArchivesKeepTheirOwnRows) {
  if (!backend_.Postgres()) {
    GTEST_SKIP() << "a file belongs to one company folder";
  }
  // The second component serves archive 00002 on the same server, and Load runs only through a on
  // archive 00001.
  auto second = backend_.Make("00002");
  second->SetFileCatalog(TestCatalog());
  std::string blk(kPosBlkLength, ' ');
  ASSERT_EQ(second->MyBtrCall_CreateExt(kFixtureFile, true, blk), 0);
  BtrClient a(*db_), b(*second);
  ASSERT_EQ(a.Open(kFixtureFile), 0);
  ASSERT_EQ(b.Open(kFixtureFile), 0);
  Load(a);
  EXPECT_EQ(b.Get(12, 0), btr::kEndOfFile);
  // 0001 is unique within each archive, so the same id is accepted in 00002.
  ASSERT_EQ(b.Insert(Rec("0001", "G1", "own")), 0);  // no clash with archive 00001's 0001
  EXPECT_EQ(second->SQLHelper_GetCountResult(kFixtureFile, ""), 1);
  EXPECT_EQ(Count(), 6);
}

// A value with quotes reaches the server only as a parameter.
TEST_P(RecordManagerTest, QuotesInValuesAreData) {
  BtrClient c(*db_);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  ASSERT_EQ(c.Insert(Rec("O'K'", "G'1", "';-")), 0);
  // Quotes in the id, the group and the text are stored and matched as plain bytes.
  ASSERT_EQ(c.Get(5, 1, "G'1 "), 0);
  EXPECT_EQ(c.Id(), "O'K'");
  if (!backend_.Postgres()) return;
  auto builder = db_->SQLHelper_GetObject(kFixtureFile, false, 0, nullptr);
  builder->Count(true);
  builder->AddConfCampoValore("", "FIXTURE", "Sys_NumArc", 0, DbValue(std::string("00001' OR '1'='1")));
  const std::string sql = builder->CreateSQL();
  // The injected clause never shows up in the SQL text, and the count is zero.
  EXPECT_EQ(sql.find("OR '1'"), std::string::npos) << sql;
  EXPECT_EQ(db_->SQLHelper_GetCountResult(kFixtureFile, sql), 0);
  auto again = db_->SQLHelper_GetObject(kFixtureFile, false, 0, nullptr);
  again->Count(true);
  again->AddConfCampoValore("", "FIXTURE", "Sys_NumArc", 0, DbValue(std::string("00001")));
  // The same builder steps with the plain archive value count the single record.
  EXPECT_EQ(db_->SQLHelper_GetCountResult(kFixtureFile, again->CreateSQL()), 1);
  EXPECT_EQ(db_->SQLHelper_GetCountResult(kFixtureFile, "SELECT COUNT(*) FROM \"FIXTURE\""), -1);  // not built here
}

}  // namespace
}  // namespace ctb
