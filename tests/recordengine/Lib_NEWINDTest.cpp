/*
 * Tests Lib_NEWIND, which turns record reads and writes on the table in g_iTab into
 * DatabaseComponent calls, using that table's area in RecordEngine as the data buffer.
 * NewindFileTest runs it over the file back end the fixture builds. NewindFakeTest gives it a
 * FakeComponent whose scripts and actions choose each call's status and buffers, and which records
 * every call. A read takes a key number, a key and a position string; on success it fills the
 * area, the returned key and the position, while on 4, 9 or 84 the key is emptied and the position
 * usually left alone. Failed writes are retried on some statuses, and the final failure is
 * reported once as 90016 unless the Env is silent.
 */
#include "recordengine/Lib_NEWIND.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/Qpro.h"
#include "recordengine/FolderDatabase.h"
#include "records/ClsRs.h"
#include "tests/fixtures/recops/FakeComponent.h"
#include "tests/fixtures/recops/RecordOpsFixture.h"

namespace ctb {
namespace {

using recops::FakeComponent;
using recops::RecordEngine;

// Four NUL bytes; a successful read must return a position different from this.
const std::string kNoPos(4, '\0');

// The record engine over the SQLite file back end.
class NewindFileTest : public ::testing::Test {
 protected:
  // A declaration (table 1) with number `number` and fiscal code `code`, inserted.
  void InsertDeclaration(const std::string& number, const std::string& code) {
    // The parent key becomes the record's key 1, so the declaration is found under its number.
    e.area.AreaSetKeyPadre(1, number);
    e.NewRecord(1);
    // Stores the 16-character fiscal code, which key 2 finds.
    e.area.AreaOf(1)->CampoString(248, 16, false, code);
    ASSERT_EQ(e.Insert(1), 0);
  }

  RecordEngine e;
};

TEST_F(NewindFileTest, InsertThenGetEqualLoadsTheAreaAndGivesKeyAndPosition) {
  InsertDeclaration("000123", "RSRLWX43Y41X667P");
  e.area.AreaClear(1);
  // The newind calls act on the table whose number is in g_iTab.
  e.area.g_iTab = 1;
  std::string pos = "none", key;
  // Key number 1 finds the declaration by number, and the area is reloaded from the stored record.
  EXPECT_EQ(e.newind->GetEqual(pos, 1, "000123", key), 0);
  EXPECT_EQ(key, "000123");
  EXPECT_EQ(pos.size(), 4u);
  EXPECT_NE(pos, kNoPos);
  EXPECT_EQ(e.area.AreaOf(1)->CampoString(248, 16, false), "RSRLWX43Y41X667P");
  EXPECT_EQ(e.area.AreaGetValue(1).substr(0, 7), "I000123");
  EXPECT_EQ(e.box.boxes.size(), 0u);
}

TEST_F(NewindFileTest, ReadWithStatus4HandsTheBufferToTheAreaAndGivesNoKeyNorPosition) {
  InsertDeclaration("000123", "RSRLWX43Y41X667P");
  e.area.g_iTab = 1;
  std::string pos = "none", key = "old";
  // 999999 was never stored, so the read gives status 4.
  EXPECT_EQ(e.newind->GetEqual(pos, 1, "999999", key), 4);
  EXPECT_EQ(key, "");
  EXPECT_EQ(pos, "none");
  // The area now holds what the component handed back, not the record it held before.
  EXPECT_EQ(e.area.AreaOf(1)->CampoString(248, 16, false), std::string(16, ' '));
  EXPECT_EQ(e.box.boxes.size(), 0u) << "status 4 is never reported";
}

TEST_F(NewindFileTest, GetFirstOnAnEmptyFileGivesStatus9AndAnEmptyKey) {
  e.area.g_iTab = 7;
  std::string pos = "none", key = "old";
  // Table 7 has no records yet, so GetFirst ends at once with 9.
  EXPECT_EQ(e.newind->GetFirst(pos, 1, key), 9);
  EXPECT_EQ(key, "");
  EXPECT_EQ(pos, "none");
  EXPECT_EQ(e.box.boxes.size(), 0u);
}

TEST_F(NewindFileTest, UpperCaseSegmentComesBackUpperCased) {
  e.area.AreaSetOptionsAll(false, false);  // keep the lower-case letters in the record
  InsertDeclaration("000123", "rsgijz39e32l102q");
  e.area.g_iTab = 1;
  std::string pos, key;
  // Key 2 finds the lower-case stored code from an upper-case key and returns the key upper-cased.
  ASSERT_EQ(e.newind->GetEqual(pos, 2, "RSRLWX43Y41X667P", key), 0);
  EXPECT_EQ(key, "RSRLWX43Y41X667P");
  // The record itself keeps its case.
  EXPECT_EQ(e.area.AreaGetMid(1, 125, 16), "rsgijz39e32l102q");
}

TEST_F(NewindFileTest, OrderedReadsFitTheRecordAndWalkTheKey) {
  for (const char* n : {"000001", "000002", "000005"}) InsertDeclaration(n, "X");
  e.area.g_iTab = 1;
  std::string pos, key;
  // Keys 1, 2 and 5 are stored. The first key at or above 3 is 5, the last below 5 is 2, the next
  // after 2 is 5, and the walk past 5 ends with 9.
  ASSERT_EQ(e.newind->GetGreaterOrEqual(pos, 1, "000003", key), 0);
  EXPECT_EQ(key, "000005");
  ASSERT_EQ(e.newind->GetLessThan(pos, 1, "000005", key), 0);
  EXPECT_EQ(key, "000002");
  ASSERT_EQ(e.newind->GetNext(pos, 1, key, key), 0);
  EXPECT_EQ(key, "000005");
  std::string last = pos;
  EXPECT_EQ(e.newind->GetNext(pos, 1, key, key), 9);
  EXPECT_EQ(pos, last) << "status 9 sets no position";
  // The record length, 420, is what these reads fit the area to.
  EXPECT_EQ(e.area.AreaGetLen(1), 420);
  std::string direct;
  // GetDirect reads by the position kept from the last successful read and returns key 000005.
  ASSERT_EQ(e.newind->GetDirect(last, 1, direct), 0);
  EXPECT_EQ(direct, "000005");
  EXPECT_EQ(e.area.AreaGetValue(1).substr(1, 6), "000005");
}

TEST_F(NewindFileTest, KeyOnlyReadsTouchNoArea) {
  InsertDeclaration("000010", "A");
  InsertDeclaration("000020", "B");
  // NewRecord resets area 1, so any change made by the key-only reads would show.
  e.NewRecord(1);
  const std::string before = e.area.AreaGetValue(1);
  e.area.g_iTab = 1;
  std::string key;
  EXPECT_EQ(e.newind->GetEqualKey(1, "000020", key), 0);
  EXPECT_EQ(key, "000020");
  EXPECT_EQ(e.newind->GetGreaterOrEqualKey(1, "000011", key), 0);
  EXPECT_EQ(key, "000020");
  EXPECT_EQ(e.newind->GetLessThanKey(1, "000020", key), 0);
  EXPECT_EQ(key, "000010");
  // 15 falls between 10 and 20, giving 10; below 10 there is nothing, so the result is 9.
  EXPECT_EQ(e.newind->GetLessOrEqualKey(1, "000015", key), 0);
  EXPECT_EQ(key, "000010");
  EXPECT_EQ(e.newind->GetLessOrEqualKey(1, "000005", key), 9);
  EXPECT_EQ(key, "") << "a key-only read that ends nowhere hands back no key";
  EXPECT_EQ(e.area.AreaGetValue(1), before);
}

TEST_F(NewindFileTest, UpdateAndDeleteAtThePositionRead) {
  InsertDeclaration("000123", "OLD");
  e.area.g_iTab = 1;
  std::string pos, key;
  ASSERT_EQ(e.newind->GetEqual(pos, 1, "000123", key), 0);
  e.area.AreaOf(1)->CampoString(248, 16, false, "NEW");
  // UpdateRec rewrites the record at pos, the position GetEqual returned.
  ASSERT_EQ(e.newind->UpdateRec(pos, 1, key), 0);
  EXPECT_EQ(key, "000123");
  e.area.AreaClear(1);
  ASSERT_EQ(e.newind->GetEqual(pos, 1, "000123", key), 0);
  EXPECT_EQ(e.area.AreaOf(1)->CampoString(248, 3, false), "NEW");
  EXPECT_EQ(e.newind->DeleteRec(pos, 1), 0);
  // After the delete the same key reads 4.
  EXPECT_EQ(e.newind->GetEqual(pos, 1, "000123", key), 4);
}

TEST_F(NewindFileTest, WritesTurnNulsOfTextFieldsAndKeysIntoBlanks) {
  e.area.AreaSetKeyPadre(1, "0001");  // shorter than the key: the rest of the key stays NUL
  e.NewRecord(1);
  ASSERT_EQ(e.Insert(1), 0);
  e.area.g_iTab = 1;
  std::string pos, key;
  // The stored key holds blanks where the short parent key ended.
  ASSERT_EQ(e.newind->GetEqual(pos, 1, "0001  ", key), 0);
  const std::string stored = e.area.AreaGetValue(1);
  EXPECT_EQ(stored.substr(1, 6), "0001  ") << "key segment NULs become blanks";
  EXPECT_EQ(stored.substr(18, 40), std::string(40, ' ')) << "text field 1 (iPrg 36) is blanked";
  EXPECT_EQ(stored.substr(7, 10), std::string(10, '\0')) << "bytes of no text field stay NUL";
}

TEST_F(NewindFileTest, FailingWriteIsReportedUnlessSilent) {
  InsertDeclaration("000123", "A");
  e.NewRecord(1);
  // A second record with the same number breaks key 1 and gives status 5.
  EXPECT_EQ(e.Insert(1), 5);  // duplicate key 1
  EXPECT_EQ(e.Shown(90016), 1);
  // The text is M90016, the table 1, the value 2 that an insert carries, and the status 5,
  // separated by bars, then a newline and the back end's text.
  EXPECT_EQ(e.LastText().rfind("M90016|1|2|5\n", 0), 0u) << "status, then the back end's text";
}

TEST_F(NewindFileTest, SilentModeSilencesAFailingWrite) {
  InsertDeclaration("000123", "A");
  // With Silent set, the failing write still returns its status but shows no box.
  e.env.Silent = true;
  e.NewRecord(1);
  EXPECT_EQ(e.Insert(1), 5);
  EXPECT_EQ(e.box.boxes.size(), 0u);
}

TEST_F(NewindFileTest, LockedReadOfARecordAnotherUserHoldsGives84) {
  InsertDeclaration("000123", "A");
  e.area.g_iTab = 1;
  // othersHold makes the lock service refuse; the extra 400 argument asks for a locked read.
  e.locks.othersHold = true;
  std::string pos = "none", key;
  EXPECT_EQ(e.newind->GetEqual(pos, 1, "000123", key, 400), 84);
  EXPECT_EQ(key, "");
  EXPECT_EQ(pos, "none");
  e.locks.othersHold = false;
  EXPECT_EQ(e.newind->GetEqual(pos, 1, "000123", key, 400), 0);
  // A successful locked read locks the record's key.
  ASSERT_EQ(e.locks.locked.size(), 1u);
  EXPECT_EQ(e.locks.locked[0], "000123");
  EXPECT_EQ(e.newind->UnlockRec(), 0);
  ASSERT_EQ(e.locks.unlocked.size(), 1u);
  e.locks.unlockFails = true;
  // When the lock service fails to unlock, UnlockRec gives 81.
  EXPECT_EQ(e.newind->UnlockRec(), 81);
}

TEST_F(NewindFileTest, OpenAndCloseFollowThePositionBlock) {
  e.area.g_iTab = 7;
  // OpenTab opens file 5, the file of table 7, which fills its position block and creates QC.DAT
  // on disk.
  EXPECT_EQ(e.newind->OpenTab(), 0);
  EXPECT_EQ(e.newind->GetPosBlk(5).size(), kPosBlkLength);
  EXPECT_EQ(e.newind->OpenFile(5, 0), 0);
  EXPECT_TRUE(ArchiveFileExists((e.inst.CompanyFolder() / "QC.DAT").string()));
  // Closing the table clears the position block; CloseFile on the already closed file still gives
  // 0.
  EXPECT_EQ(e.newind->CloseTab(), 0);
  EXPECT_EQ(e.newind->GetPosBlk(5), "");
  EXPECT_EQ(e.newind->CloseFile(5), 0);
  EXPECT_EQ(e.box.boxes.size(), 0u);
}

TEST_F(NewindFileTest, PositionBlockIndexOutOfRangeShows90042) {
  // 500 is past the blocks, so 128 NULs come back and a 90042 box appears.
  EXPECT_EQ(e.newind->GetPosBlk(500), std::string(128, '\0'));
  // The second 90042 box has the text M90042|POSBLK|-1|.
  e.newind->SetPosBlk(-1, "x");
  EXPECT_EQ(e.Shown(90042), 2);
  EXPECT_EQ(e.LastText(), "M90042|POSBLK|-1|");
  // RedimPosBlk widens the array, so 500 becomes valid and its block is empty.
  e.newind->RedimPosBlk(600);
  EXPECT_EQ(e.newind->PosBlkCount(), 600);
  EXPECT_EQ(e.newind->GetPosBlk(500), "");
}

TEST_F(NewindFileTest, FilePathFollowsThePathCode) {
  // Each file resolves to a different folder and name according to its path code.
  const std::string company = "C:\\ZEFIR\\2024\\IMP-2024\\ARCHIVI\\00001\\";
  EXPECT_EQ(e.newind->FilePath(1), company + "DICH.DAT");
  EXPECT_EQ(e.newind->FilePath(11), company + "TMP07_4242.DAT");
  EXPECT_EQ(e.newind->FilePath(12), company + "multi_07.DAT");
  EXPECT_EQ(e.newind->FilePath(13), "C:\\ZEFIR\\2024\\IMP-2024\\ARCHIVI\\xxxxx\\ARC00001.DAT");
  EXPECT_EQ(e.newind->FilePath(14), "C:\\ZEFIR\\2024\\IMP-2024\\ARCHIVI\\TABELLA.DAT");
  EXPECT_EQ(e.newind->FilePath(15), "C:\\ZEFIR\\2023\\IMM-2023\\ARCHIVI\\00003\\IMMOB.DAT");
  EXPECT_EQ(e.newind->FilePath(16), "C:\\ZEFIR\\UTENTI\\UTENTI.DAT");
}

TEST_F(NewindFileTest, MakePathCreatesEveryLevelAndReportsFailures) {
  // The drive C: maps to inst.root, and every missing level is created.
  e.newind->MakePath("C:\\A\\B\\C");
  EXPECT_TRUE(std::filesystem::is_directory(e.inst.root / "A" / "B" / "C"));
  std::ofstream(e.inst.root / "FILE") << "x";
  // A regular file where a folder is needed makes creation fail, shown as 95205 with the requested
  // path.
  e.newind->MakePath("C:\\FILE\\SUB");
  EXPECT_GE(e.Shown(95205), 1);
  EXPECT_NE(e.LastText().find("C:\\FILE\\SUB"), std::string::npos);
}

TEST_F(NewindFileTest, CreationBufferFollowsTheDescriptors) {
  // A 16-byte header, 16 bytes for each of file 1's two segments, and 265 bytes for the upper-case
  // sequence. Those 265 bytes are one byte 0xAC, the name UPPER padded to 8, and a 256-byte table
  // indexed by character code.
  const std::string b = e.newind->CreationBuffer(1);
  ASSERT_EQ(b.size(), 16u + 2 * 16 + 265);
  // The header holds record length 420 at offset 0, then 1024, the key count 2, four blanks, and
  // 0x400 at offset 10.
  EXPECT_EQ(CVI(b.substr(0, 2)), 420);
  EXPECT_EQ(CVI(b.substr(2, 2)), 1024);
  EXPECT_EQ(CVI(b.substr(4, 2)), 2);
  EXPECT_EQ(b.substr(6, 4), "    ");
  EXPECT_EQ(CVI(b.substr(10, 2)), 0x400);
  // The second segment entry starts at 32, with position 125, flags 0x21 at +4 and key number 1 at
  // +14.
  EXPECT_EQ(CVI(b.substr(32 + 0, 2)), 125);
  EXPECT_EQ(CVI(b.substr(32 + 4, 2)), 0x21);
  EXPECT_EQ(b[32 + 14], 1) << "key number of the second key";
  EXPECT_EQ(static_cast<unsigned char>(b[48]), 0xAC);
  EXPECT_EQ(b.substr(49, 8), "UPPER   ");
  // The table maps 'a' to 'A' and leaves digits unchanged.
  EXPECT_EQ(b[57 + 'a'], 'A');
  EXPECT_EQ(b[57 + '1'], '1');
  EXPECT_EQ(e.newind->CreationBuffer(5).size(), 32u) << "no upper-case segment, no sequence";
  // File 9 has one key of three segments, so 0x10 is set on the first two and 0 on the last.
  const std::string rows = e.newind->CreationBuffer(9);
  ASSERT_EQ(rows.size(), 16u + 3 * 16);
  EXPECT_EQ(CVI(rows.substr(16 + 4, 2)), 0x10) << "segments followed by another of their key";
  EXPECT_EQ(CVI(rows.substr(32 + 4, 2)), 0x10);
  EXPECT_EQ(CVI(rows.substr(48 + 4, 2)), 0) << "the last segment ends the key";
}

// ---- With a scripted component -----------------------------------------------------------

class NewindFakeTest : public ::testing::Test {
 protected:
  // The same engine, but its factory hands over a FakeComponent and keeps a pointer to it.
  NewindFakeTest()
      : e([this] {
          auto c = std::make_unique<FakeComponent>();
          fake = c.get();
          return c;
        }) {}
  FakeComponent* fake = nullptr;
  RecordEngine e;
};

TEST_F(NewindFakeTest, DispatchSendsOnlyTheListedCodes) {
  e.area.g_iTab = 7;
  std::string block(128, ' '), data, key;
  int32_t len = 0;
  // Code 405 reaches MyBtrCall_GetEqual, and table 7's ILIN reaches the component with it.
  EXPECT_EQ(e.newind->DispatchBtrCall(405, block, data, len, key, 0), 0);
  EXPECT_EQ(fake->calls.back().member, "MyBtrCall_GetEqual");
  EXPECT_EQ(fake->calls.back().ilin, 7);
  EXPECT_EQ(e.newind->DispatchBtrCall(50, block, data, len, key, 0), 0);
  EXPECT_EQ(fake->calls.back().member, "MyBtrCall_GetGreaterOrEqual");
  EXPECT_EQ(e.newind->DispatchBtrCall(86, block, data, len, key, 0), 0);
  EXPECT_EQ(fake->calls.back().member, "MyBtrCall_GetNextExt");
  const size_t before = fake->calls.size();
  // Scripting GetEqual shows that codes 17 and 450 reach no member: the call count stays the same
  // and 0 comes back.
  fake->script["MyBtrCall_GetEqual"] = {4};
  EXPECT_EQ(e.newind->DispatchBtrCall(17, block, data, len, key, 0), 0);
  EXPECT_EQ(e.newind->DispatchBtrCall(450, block, data, len, key, 0), 0);
  EXPECT_EQ(fake->calls.size(), before);
  // With ILIN reset to 0, code 1 goes through without setting ILIN again.
  fake->ILIN(0);
  e.newind->DispatchBtrCall(1, block, data, len, key, 0);
  EXPECT_EQ(fake->ilin, 0) << "close does not set ILIN";
}

TEST_F(NewindFakeTest, ReadWithStatus4HandsTheReturnedBufferToTheArea) {
  fake->actions["MyBtrCall_GetEqual"] = [](int16_t, std::string& data, std::string& key) {
    data = std::string(60, 'Z');
    key = "XXXXXX";
    return int16_t{4};
  };
  e.area.g_iTab = 7;
  std::string pos = "none", key;
  // The fake answers status 4 with 60 'Z' bytes and a key.
  EXPECT_EQ(e.newind->GetEqual(pos, 1, "000123", key), 4);
  EXPECT_EQ(e.area.AreaGetValue(7), std::string(60, 'Z'));
  EXPECT_EQ(key, "");
  EXPECT_EQ(pos, "none");
  const auto& call = fake->calls.back();
  // Key number 1 is sent as 0, with the key as given and a data buffer of 60 NULs.
  EXPECT_EQ(call.op, 5);
  EXPECT_EQ(call.keyNum, 0);
  EXPECT_EQ(call.keyBuf, "000123");
  EXPECT_EQ(call.dataBuf, std::string(60, '\0'));
}

TEST_F(NewindFakeTest, LockedReadChecksTheOperationLockAfterSuccess) {
  e.area.AreaSetKeyPadre(7, "000123");
  e.NewRecord(7);
  const std::string record = e.area.AreaGetValue(7);
  // The fake returns the area's own record with the status it was given.
  fake->actions["MyBtrCall_GetEqual"] = [record](int16_t s, std::string& data, std::string&) {
    data = record;
    return s;
  };
  e.locks.othersHold = true;
  e.area.g_iTab = 7;
  std::string pos = "none", key;
  // The component read succeeds, then the lock check on key 000123 fails with 84, and no box
  // appears.
  EXPECT_EQ(e.newind->GetEqual(pos, 1, "000123", key, 400), 84);
  EXPECT_EQ(fake->calls.back().op, 405);
  EXPECT_EQ(key, "");
  EXPECT_EQ(pos, "none");
  EXPECT_EQ(e.box.boxes.size(), 0u) << "the lock service reports conflicts itself";
  // Key-ordered reads set the position before the check.
  EXPECT_EQ(e.newind->GetGreaterOrEqual(pos, 1, "000123", key, 400), 84);
  // "POS1" is the position the fake returns.
  EXPECT_EQ(pos, "POS1");
  // With the exclusive lock of the procedure nothing is checked.
  e.locks.exclusive = true;
  EXPECT_EQ(e.newind->GetEqual(pos, 1, "000123", key, 400), 0);
}

TEST_F(NewindFakeTest, InsertMeetingAFileLockFourTimesGives85ReportedOnce) {
  // Five 85s are scripted, but InsertRec stops after four attempts and reports once.
  fake->script["MyBtrCall_Insert"] = {85, 85, 85, 85, 85};
  e.NewRecord(7);
  std::string pos = "none", key = "old";
  e.area.g_iTab = 7;
  EXPECT_EQ(e.newind->InsertRec(pos, 1, key), 85);
  EXPECT_EQ(fake->Count("MyBtrCall_Insert"), 4);
  EXPECT_EQ(e.Shown(90016), 1);
  EXPECT_EQ(e.LastText(), "M90016|7|2|85");
  // On failure the returned key is cleared.
  EXPECT_EQ(key, "");
  EXPECT_EQ(fake->calls.back().keyNum, 0);
}

TEST_F(NewindFakeTest, InsertSucceedsOnALaterAttempt) {
  fake->script["MyBtrCall_Insert"] = {85, 85, 0};
  e.NewRecord(7);
  std::string pos, key;
  e.area.g_iTab = 7;
  // The third attempt succeeds, setting the position and showing no box.
  EXPECT_EQ(e.newind->InsertRec(pos, 1, key), 0);
  EXPECT_EQ(fake->Count("MyBtrCall_Insert"), 3);
  EXPECT_EQ(pos, "POS1");
  EXPECT_EQ(e.box.boxes.size(), 0u);
}

TEST_F(NewindFakeTest, UpdateRetriesAfterReReadingByPosition) {
  fake->script["MyBtrCall_Update"] = {80, 85, 0};
  e.area.AreaSetKeyPadre(7, "000123");
  e.NewRecord(7);
  const std::string image = e.area.AreaGetValue(7);
  e.area.g_iTab = 7;
  std::string pos = "ABCD", key;
  // The script is 80, 85, then 0. Each failed update is followed by a GetDirect re-read at pos, so
  // there are three updates and two re-reads.
  EXPECT_EQ(e.newind->UpdateRec(pos, 1, key), 0);
  EXPECT_EQ(fake->Count("MyBtrCall_Update"), 3);
  EXPECT_EQ(fake->Count("MyBtrCall_GetDirect"), 2);
  for (const auto& c : fake->calls) {
    if (c.member == "MyBtrCall_GetDirect") {
      // GetDirect receives the position in the first four bytes of its data buffer.
      EXPECT_EQ(c.dataBuf.substr(0, 4), "ABCD");
    }
  }
  EXPECT_EQ(e.area.AreaGetValue(7), image) << "the re-read does not replace the area";
  fake->script["MyBtrCall_Update"] = {80, 80, 80, 80, 80};
  // Five 80s give four more attempts, 3 + 4 = 7 in all, and then 80 is reported once.
  EXPECT_EQ(e.newind->UpdateRec(pos, 1, key), 80);
  EXPECT_EQ(fake->Count("MyBtrCall_Update"), 7);
  EXPECT_EQ(e.Shown(90016), 1);
}

TEST_F(NewindFakeTest, DeleteRetriesWithTheRecordReRead) {
  fake->script["MyBtrCall_Delete"] = {85, 0};
  fake->actions["MyBtrCall_GetDirect"] = [](int16_t s, std::string& data, std::string&) {
    data = std::string(60, 'R');
    return s;
  };
  e.area.g_iTab = 7;
  EXPECT_EQ(e.newind->DeleteRec("ABCD", 1), 0);
  EXPECT_EQ(fake->Count("MyBtrCall_Delete"), 2);
  // Unlike the update, the delete retry sends the re-read record and leaves it in the area.
  EXPECT_EQ(fake->calls.back().dataBuf, std::string(60, 'R'));
  EXPECT_EQ(e.area.AreaGetValue(7), std::string(60, 'R'));
}

TEST_F(NewindFakeTest, ExclusiveFileHeldByAnotherProcessGives88WithoutOpening) {
  const auto company = e.inst.CompanyFolder();
  std::filesystem::create_directories(company);
  const std::string host = (company / "ESCL.DAT").string();
  std::ofstream(host) << "";
  // The ready pipe tells the parent that the child holds the lock; the release pipe lets the child
  // exit after OpenTab.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child takes a shared flock on the .lck file beside ESCL.DAT.
    int fd = ::open((host + ".lck").c_str(), O_RDWR | O_CREAT, 0666);
    ::flock(fd, LOCK_SH);
    char c = 'x';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);
    _exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  e.area.g_iTab = 10;
  // Table 10 opens exclusively, so the other process's lock blocks it.
  const int16_t status = e.newind->OpenTab();
  (void)!::write(release[1], &c, 1);
  waitpid(child, nullptr, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
  EXPECT_EQ(status, 88);
  // No component open is tried, the file stays closed, and 90016 is shown.
  EXPECT_EQ(fake->opens, 0);
  EXPECT_EQ(e.newind->GetPosBlk(10), "");
  EXPECT_EQ(e.Shown(90016), 1);
  // Once the other process is gone the file opens, exclusively.
  EXPECT_EQ(e.newind->OpenTab(), 0);
  EXPECT_EQ(fake->opens, 1);
  // The component receives open mode -4.
  EXPECT_EQ(fake->lastOpenMode, -4);
}

TEST_F(NewindFakeTest, OpenOfAnOpenFileDoesNotCallTheComponent) {
  e.area.g_iTab = 7;
  EXPECT_EQ(e.newind->OpenTab(), 0);
  EXPECT_EQ(e.newind->OpenTab(), 0);
  // The second OpenTab finds the position block already set and skips the component, and the file
  // is created only once.
  EXPECT_EQ(fake->opens, 1);
  EXPECT_EQ(fake->creates, 1);
  fake->openStatus = 12;
  e.area.g_iTab = 1;
  // The component's open status 12 is returned unchanged and no block is kept.
  EXPECT_EQ(e.newind->OpenTab(), 12);
  EXPECT_EQ(e.newind->GetPosBlk(1), "") << "a failed open leaves the file closed";
}

TEST_F(NewindFakeTest, CloseAllFilesClosesInOrderAndClearsTemporaryRows) {
  e.area.g_iTab = 7;
  e.newind->OpenTab();
  e.area.g_iTab = 1;
  e.newind->OpenTab();
  e.newind->CloseAllFiles();
  // Each open file is closed once, temporary rows are deleted once, and the blocks are cleared.
  EXPECT_EQ(fake->Count("MyBtrCall_Close"), 2);
  EXPECT_EQ(fake->deletesTmp, 1);
  EXPECT_EQ(e.newind->GetPosBlk(1), "");
  EXPECT_EQ(e.newind->GetPosBlk(5), "");
}

TEST_F(NewindFakeTest, ReportCarriesTheSqlErrorText) {
  fake->script["MyBtrCall_Update"] = {22};
  fake->errorText = "no such column";
  e.area.g_iTab = 7;
  std::string pos, key;
  e.newind->UpdateRec(pos, 1, key);
  // An update carries 3, then the status 22, then the component's error text after a newline.
  EXPECT_EQ(e.LastText(), "M90016|7|3|22\nno such column");
}

TEST_F(NewindFakeTest, StatusesThatAreNeverReported) {
  // None of these statuses shows a box, whatever the table and operation.
  for (int16_t s : {0, 4, 9, 25, 59}) e.newind->ReportStatus(1, 5, s);
  EXPECT_EQ(e.box.boxes.size(), 0u);
}

TEST_F(NewindFakeTest, UnlockReleasesEveryLockOfTheFileAndTheOperationLock) {
  e.area.AreaSetKeyPadre(7, "000123");
  e.NewRecord(7);
  e.area.g_iTab = 7;
  EXPECT_EQ(e.newind->UnlockRec(), 0);
  const auto& call = fake->calls.back();
  EXPECT_EQ(call.member, "MyBtrCall_Unlock");
  EXPECT_EQ(call.op, 27);
  // Unlock sends operation 27 with key number -2 and the record's key.
  EXPECT_EQ(call.keyNum, -2);
  EXPECT_EQ(call.keyBuf, "000123");
  EXPECT_EQ(e.locks.unlocked, std::vector<std::string>{"000123"});
  e.locks.exclusive = true;
  const size_t calls = fake->calls.size();
  // Under the procedure's exclusive lock, UnlockRec makes no component call.
  EXPECT_EQ(e.newind->UnlockRec(), 0);
  EXPECT_EQ(fake->calls.size(), calls);
}

TEST_F(NewindFakeTest, RecordLockKeyFallsBackToTheParentKeyThenToNothing) {
  e.area.AreaClear(7);
  e.area.g_iTab = 7;
  e.area.AreaSetKeyPadre(7, "000777");
  // With the area cleared, the parent key gives the lock key.
  EXPECT_EQ(e.newind->RecordLockKey(true), "000777");
  e.area.AreaSetKeyPadre(7, "");
  // With no key at all, the false form gives "" quietly, while the true form also shows 95256.
  EXPECT_EQ(e.newind->RecordLockKey(false), "");
  EXPECT_EQ(e.Shown(95256), 0);
  EXPECT_EQ(e.newind->RecordLockKey(true), "");
  EXPECT_EQ(e.Shown(95256), 1);
}

}  // namespace
}  // namespace ctb
