/*
 * Tests the operation and program locks of a session: lock file names, the file's contents and
 * removal, the takeover of files left by dead processes, and conflicts between processes. The
 * fixture writes an installation and attaches a SessionEnv as user 1; its locks object takes the
 * locks and its box records every shown text. Other processes are locks_holder helpers started
 * through ChildProcess. Each prints LOCKED or REFUSED with a message and holds its lock until its
 * standard input closes. RecordLockTest adds a fake table, and PgProgramLockTest runs two
 * installations that share only a PostgreSQL schema, whose connection the helpers get through
 * CTB2IMP_TEST_LOCK_DB.
 */
#include "services/Locks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "services/LockFile.h"
#include "services/LookOnlyLockStore.h"
#include "services/PgLockStore.h"
#include "tests/recordengine/BackendsUnderTest.h"
#include "tests/services/ChildProcess.h"
#include "tests/services/ServicesFixture.h"

namespace ctb {
namespace {

using testing::ChildProcess;
using testing::SessionEnv;
using testing::TempFolder;

std::string Holder() { return std::string(CTB_BIN_DIR) + "/locks_holder"; }

// Reads the file as bytes, so the CRLF endings survive for exact comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class LocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing::WriteInstallation(dir.path()), "");
    // Attach reports its problems through the box, so the last box text explains a failure.
    ASSERT_TRUE(env.Attach(1)) << (env.box.boxes.empty() ? "" : env.box.boxes.back().text);
  }
  // Lock files live in the session's lock folder on the host side, under the names
  // OperationLockName gives.
  std::string LockPath(const std::string& name) const { return env.LockFolderHost() + "/" + name; }
  std::string LastBox() const { return env.box.boxes.empty() ? "" : env.box.boxes.back().text; }

  TempFolder dir;
  SessionEnv env{dir.path()};
};

// A name is the program, a five-digit part (00012 by default), the key and .ope. A non-empty
// fourth argument replaces the five-digit part, and the arguments 14, 2 give VAR2023. A table
// number adds T007, and a table kind then takes the place of the five-digit part. asDeclaration
// goes back to the plain form whatever the kind. A slash in the key becomes an underscore.
TEST_F(LocksTest, OperationLockFileNames) {
  EXPECT_EQ(env.locks.OperationLockName("000123", 0, 0, ""), "VAR2024-00012-000123.ope");
  EXPECT_EQ(env.locks.OperationLockName("000123", 0, 0, "00007"), "VAR2024-00007-000123.ope");
  EXPECT_EQ(env.locks.OperationLockName("000123", 14, 2, ""), "VAR2023-00012-000123.ope");
  env.tables.table = 7;
  EXPECT_EQ(env.locks.OperationLockName("K1", 0, 0, ""), "VAR2024-T007-00012-K1.ope");
  env.tables.kind = "TAB";
  EXPECT_EQ(env.locks.OperationLockName("K1", 0, 0, ""), "VAR2024-T007-TAB-K1.ope");
  env.tables.asDeclaration = true;  // locked as the declaration: table 1 and its kind
  env.tables.kind = "ARC";
  EXPECT_EQ(env.locks.OperationLockName("000123", 0, 0, ""), "VAR2024-00012-000123.ope");
  EXPECT_EQ(env.locks.OperationLockName("A/B", 0, 0, ""), "VAR2024-00012-A_B.ope");
}

TEST_F(LocksTest, LockFileHoldsTheFourLinesAndGoesAwayOnUnlock) {
  ASSERT_TRUE(env.locks.LockOperation("000123"));
  const std::string path = LockPath("VAR2024-00012-000123.ope");
  // The file holds four CRLF lines, ending with the process id. CheckLockFile takes a drive-letter
  // path and compares that id: it gives -1 for the given process, 1 for any other, and 0 when
  // there is no file.
  int64_t userId = env.session.CurrentUser()->Id;
  EXPECT_EQ(ReadFile(path), "[Lock]\r\nUserID=" + std::to_string(userId) +
                                "\r\nUserName=MARIO ROSSI\r\nProcessId=" + std::to_string(getpid()) + "\r\n");
  EXPECT_EQ(env.locks.CheckLockFile("C:\\ZEFIR-STD\\Utenti\\Lock\\VAR2024-00012-000123.ope", getpid()), -1);
  EXPECT_EQ(env.locks.CheckLockFile("C:\\ZEFIR-STD\\Utenti\\Lock\\VAR2024-00012-000123.ope", getpid() + 1), 1);
  EXPECT_EQ(env.locks.CheckLockFile("C:\\ZEFIR-STD\\Utenti\\Lock\\none.ope", getpid()), 0);
  EXPECT_TRUE(env.locks.UnlockOperation("000123"));
  EXPECT_FALSE(std::filesystem::exists(path));
  // After the unlock, OpenLockFiles must be empty again.
  EXPECT_TRUE(env.locks.OpenLockFiles().empty());
}

TEST_F(LocksTest, LockingTwiceFromTheSameProcessDoesNotRewriteTheFile) {
  ASSERT_TRUE(env.locks.LockOperation("000123"));
  const std::string path = LockPath("VAR2024-00012-000123.ope");
  std::ofstream(path, std::ios::app) << "marker";  // a rewrite would drop it
  struct stat before = {};
  stat(path.c_str(), &before);
  EXPECT_TRUE(env.locks.LockOperation("000123"));
  struct stat after = {};
  stat(path.c_str(), &after);
  // The same inode and the surviving marker show that the file was neither recreated nor
  // rewritten, and the repeated lock shows no box.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_NE(ReadFile(path).find("marker"), std::string::npos);
  EXPECT_TRUE(env.box.boxes.empty());
}

TEST_F(LocksTest, StaleFileOfADeadProcessIsTakenOver) {
  std::filesystem::create_directories(env.LockFolderHost());
  const std::string path = LockPath("VAR2024-00012-000123.ope");
  // This file names a process that is not running, so LockOperation overwrites it with this
  // process's lines.
  std::ofstream(path) << "[Lock]\r\nUserID=99\r\nUserName=OLD\r\nProcessId=4\r\n";
  // A file with no ProcessId line at all is treated as stale too, and is removed by the sweep.
  std::ofstream(LockPath("VAR2024-00012-000999.ope")) << "[Lock]\r\nUserID=98\r\n";
  ASSERT_TRUE(env.locks.LockOperation("000123"));
  EXPECT_NE(ReadFile(path).find("UserName=MARIO ROSSI"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(LockPath("VAR2024-00012-000999.ope")))
      << "every stale lock file goes at the next lock";
}

TEST_F(LocksTest, DeleteLockFileNeverDeletesAnotherUsersFile) {
  std::filesystem::create_directories(env.LockFolderHost());
  // The file belongs to UserID 99, not the current user, so DeleteLockFile refuses it even though
  // its process is gone.
  std::ofstream(LockPath("VAR2024-00012-000555.ope")) << "[Lock]\r\nUserID=99\r\nUserName=OLD\r\nProcessId=4\r\n";
  std::string error = "x";
  EXPECT_FALSE(env.locks.DeleteLockFile("VAR2024-00012-000555.ope", error));
  // error is reset to empty, which marks a refusal rather than a failure.
  EXPECT_EQ(error, "");
  EXPECT_TRUE(std::filesystem::exists(LockPath("VAR2024-00012-000555.ope")));
  EXPECT_FALSE(env.locks.UnlockOperation("000555"));
  EXPECT_TRUE(env.box.boxes.empty()) << "a refusal without an error text shows nothing";
}

TEST_F(LocksTest, UnlockingAFileThatIsGoneIsNoError) {
  std::string error = "x";
  // Deleting a file that does not exist succeeds and clears error.
  EXPECT_TRUE(env.locks.DeleteLockFile("VAR2024-00012-000777.ope", error));
  EXPECT_EQ(error, "");
  // Held, then removed by hand: the next lock takes a new file, the unlock removes it.
  ASSERT_TRUE(env.locks.LockOperation("000777"));
  std::filesystem::remove(LockPath("VAR2024-00012-000777.ope"));
  ASSERT_TRUE(env.locks.LockOperation("000777"));
  EXPECT_TRUE(std::filesystem::exists(LockPath("VAR2024-00012-000777.ope")));
  EXPECT_TRUE(env.locks.UnlockOperation("000777"));
  // A second unlock of the same key also succeeds without a box, since the file is already gone.
  EXPECT_TRUE(env.locks.UnlockOperation("000777"));
  EXPECT_FALSE(std::filesystem::exists(LockPath("VAR2024-00012-000777.ope")));
  EXPECT_TRUE(env.box.boxes.empty()) << LastBox();
}

// Stale files are swept only at the first lock of a run: the stale file written afterwards
// survives the lock of 000003 and is taken over only when its own key is locked.
TEST_F(LocksTest, StaleFilesAreSweptByTheFirstLockAndTakenOverLater) {
  ASSERT_TRUE(env.locks.LockOperation("000001"));
  const std::string stale = LockPath("VAR2024-00012-000002.ope");
  std::ofstream(stale) << "[Lock]\r\nUserID=99\r\nUserName=OLD\r\nProcessId=4\r\n";
  ASSERT_TRUE(env.locks.UnlockOperation("000001"));
  ASSERT_TRUE(env.locks.LockOperation("000003"));
  EXPECT_TRUE(std::filesystem::exists(stale)) << "swept once per run, not at every lock";
  ASSERT_TRUE(env.locks.LockOperation("000002"));
  EXPECT_NE(ReadFile(stale).find("UserName=MARIO ROSSI"), std::string::npos);
  EXPECT_TRUE(env.locks.UnlockOperation("000002"));
  EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST_F(LocksTest, EmptyKeyTakesNoLockAndUnwiredEngineIsAnError) {
  // An empty key succeeds without creating even the lock folder; with the record access unwired, a
  // lock fails and the box starts with the LockOperation error, which rfind at position 0 tests as
  // a prefix.
  EXPECT_TRUE(env.locks.LockOperation(""));
  EXPECT_FALSE(std::filesystem::exists(env.LockFolderHost()));
  env.locks.SetRecordAccess(nullptr, nullptr);
  EXPECT_FALSE(env.locks.LockOperation("000123"));
  EXPECT_EQ(LastBox().rfind("Errore chiamata LockOperation", 0), 0u);
}

// Without TalbroWs the name is the program plus .lck; with it, the last non-empty path part
// follows an underscore and there is no extension, so 'srv/ws07/' gives ws07.
TEST_F(LocksTest, ExclusiveLockNameFollowsTheWorkstation) {
  env.locks.TalbroWs.reset();
  EXPECT_EQ(env.locks.ExclusiveLockName("VAR2024"), "VAR2024.lck");
  env.locks.TalbroWs = "srv/ws07/";
  EXPECT_EQ(env.locks.ExclusiveLockName("VAR2024"), "VAR2024_ws07");
  env.locks.TalbroWs = "ws08";
  EXPECT_EQ(env.locks.ExclusiveLockName("VAR2024"), "VAR2024_ws08");
}

TEST_F(LocksTest, ExclusiveLockIsTakenAndReleased) {
  env.locks.TalbroWs.reset();
  ASSERT_TRUE(env.locks.LockProgramExclusive(14, 1));
  EXPECT_TRUE(env.locks.ExclusiveLockHeld());
  EXPECT_EQ(env.session.Component()->GetLockUserName("VAR2024.lck"), "MARIO ROSSI");
  env.locks.UnlockProgramExclusive(14, 1);
  EXPECT_FALSE(env.locks.ExclusiveLockHeld());
  EXPECT_EQ(env.session.Component()->GetLockUserName("VAR2024.lck"), "");
}

// --- two processes ---

TEST_F(LocksTest, SecondProcessCannotTakeTheSameOperationLock) {
  // ReadLine blocks until LOCKED, so the second helper starts only after the lock exists.
  ChildProcess first({Holder(), dir.path(), "3", "hold", "000123"});
  ASSERT_EQ(first.ReadLine(), "LOCKED");
  ChildProcess second({Holder(), dir.path(), "1", "hold", "000123"});
  EXPECT_EQ(second.ReadLine(), "REFUSED La dichiarazione 000123 \xE8 in uso dall'utente ANNA");
  // In this process as well: status 84 for the engine, message 95255 naming the holder.
  EXPECT_FALSE(env.locks.LockOperation("000123"));
  EXPECT_EQ(LastBox(), "La dichiarazione 000123 \xE8 in uso dall'utente ANNA");
  // In silent mode the lock is still refused; only the box is suppressed.
  env.silentMode = true;
  size_t shown = env.box.boxes.size();
  EXPECT_FALSE(env.locks.LockOperation("000123"));
  EXPECT_EQ(env.box.boxes.size(), shown) << "SilentMode shows no conflict";
  env.silentMode = false;

  // Closing the helper's input makes it release its lock and end; Wait reaps it, so the process is
  // gone before the retry.
  first.Release();
  first.Wait();
  EXPECT_TRUE(env.locks.LockOperation("000123")) << "free once its holder has gone";
}

TEST_F(LocksTest, LockOfAKilledProcessIsTakenOver) {
  ChildProcess holder({Holder(), dir.path(), "3", "hold", "000123"});
  ASSERT_EQ(holder.ReadLine(), "LOCKED");
  EXPECT_FALSE(env.locks.LockOperation("000123"));
  // SIGKILL gives the helper no chance to delete its file, so the takeover rests on the process
  // check alone.
  holder.KillHard();
  const std::string path = LockPath("VAR2024-00012-000123.ope");
  ASSERT_TRUE(std::filesystem::exists(path)) << "kill -9 leaves the file behind";
  ASSERT_TRUE(env.locks.LockOperation("000123"));
  // The file now names this process.
  EXPECT_NE(ReadFile(path).find("ProcessId=" + std::to_string(getpid())), std::string::npos);
}

// Six helpers alternate between users 1 and 3 and each waits for the barrier file, so all of them
// try at once; exactly one prints LOCKED, and every other refusal names whichever user won.
TEST_F(LocksTest, OfProcessesRacingForOneLockExactlyOneWins) {
  const std::string barrier = dir.path() + "/go";
  std::vector<std::unique_ptr<ChildProcess>> racers;
  for (int i = 0; i < 6; ++i)
    racers.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{Holder(), dir.path(), i % 2 ? "1" : "3", "race", "000777", barrier}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let them all wait at the barrier
  std::ofstream(barrier) << "go";
  int winners = 0;
  // ReadLine gives up after its default timeout, so a hung helper reads as TIMEOUT and fails the
  // prefix check.
  for (auto& r : racers) {
    std::string line = r->ReadLine();
    if (line == "LOCKED") ++winners;
    else EXPECT_EQ(line.rfind("REFUSED La dichiarazione 000777 \xE8 in uso dall'utente ", 0), 0u) << line;
  }
  EXPECT_EQ(winners, 1);
}

TEST_F(LocksTest, ExclusiveProgramLockOfAnotherUserStopsAStandAloneStart) {
  ChildProcess holder({Holder(), dir.path(), "3", "exclusive"});
  ASSERT_EQ(holder.ReadLine(), "LOCKED");

  // The stand-alone start fails, shows the holder, transfers no user and does not start.
  SessionEnv standAlone(dir.path());
  EXPECT_FALSE(standAlone.StandAlone());
  ASSERT_FALSE(standAlone.box.boxes.empty());
  EXPECT_EQ(standAlone.box.boxes.back().text, "E' in corso un'operazione esclusiva sugli archivi dall'utente: ANNA");
  EXPECT_EQ(standAlone.session.UserEnv.Number, 0) << "nothing is transferred";
  EXPECT_FALSE(standAlone.session.Started());

  // Nor can a second exclusive operation begin while it lasts.
  EXPECT_FALSE(env.locks.LockProgramExclusive(14, 1));
  EXPECT_EQ(LastBox(), "Funzione non attivabile. Ci sono altri utenti!");

  holder.KillHard();
  SessionEnv later(dir.path());
  EXPECT_TRUE(later.StandAlone()) << "the lock of a dead process does not count";
}

TEST_F(LocksTest, ExclusiveLockIsRefusedWhileAnotherProcessRunsTheProgram) {
  // This session stays alive for the whole test, so its run is what the helper's exclusive request
  // meets.
  SessionEnv running(dir.path());
  ASSERT_TRUE(running.StandAlone());
  // The started program belongs to this very process, so take the lock from a helper.
  ChildProcess other({Holder(), dir.path(), "3", "exclusive"});
  EXPECT_EQ(other.ReadLine(), "REFUSED Funzione non attivabile. Ci sono altri utenti!");
}

// --- locked read-or-create and insertion under a new key, on a fake table ---

class FakeTable : public LockRecordOps {
 public:
  std::map<std::string, bool> rows;  // key -> exists
  std::string areaKey;               // key 1 built from the area
  std::string parentKey;
  int16_t lockedStatus = 0;          // forced status of locked reads (0 = normal)
  // Counters that the tests read to see how often the locks code read with a lock, unlocked and
  // inserted.
  int lockedReads = 0, unlocks = 0, inserts = 0;
  // When non-zero, InsertRec returns it, for the failed-insertion case.
  int16_t insertStatus = 0;
  std::vector<std::string> stolen;   // keys another process inserts just before us

  // Returns 0 when the area's key is in rows and 4 otherwise, unless lockedStatus forces a status.
  int16_t GetEqualKey1Locked() override {
    ++lockedReads;
    if (lockedStatus) return lockedStatus;
    return rows.count(areaKey) ? 0 : 4;
  }
  int16_t GetEqualLocked(const std::string& key, int16_t) override {
    ++lockedReads;
    if (lockedStatus) return lockedStatus;
    return rows.count(key) ? 0 : 4;
  }
  // lower_bound gives the first key not below key, so its predecessor is the greatest key strictly
  // below; for rows {A0007, ZZ} and B9999 that is A0007. It returns 9 when no key lies below.
  int16_t GetLessThanKey(const std::string& key, int16_t, std::string& found) override {
    auto it = rows.lower_bound(key);
    if (it == rows.begin()) return 9;
    found = std::prev(it)->first;
    return 0;
  }
  int16_t GetEqualKey(const std::string& key, int16_t) override { return rows.count(key) ? 0 : 4; }
  void SetAreaParentKey(const std::string& key) override { parentKey = key; }
  void AreaNewRecord() override {}
  void ResetAreaPosition() override {}
  // Uses parentKey when set, else areaKey. It first adds the last stolen key, as if another
  // process had inserted it just before, and returns 5 when the key already exists.
  int16_t InsertRec() override {
    ++inserts;
    if (insertStatus) return insertStatus;
    const std::string& key = parentKey.empty() ? areaKey : parentKey;
    if (!stolen.empty()) {
      rows[stolen.back()] = true;
      stolen.pop_back();
    }
    if (rows.count(key)) return 5;
    rows[key] = true;
    return 0;
  }
  // Counted so that tests can check that each new-key insertion releases its record.
  int16_t UnlockRec() override {
    ++unlocks;
    return 0;
  }
};

class RecordLockTest : public LocksTest {
 protected:
  void SetUp() override {
    LocksTest::SetUp();
    // Wires the session's tables and this fake table into the locks object after the attach.
    env.locks.SetRecordAccess(&env.tables, &table);
  }
  FakeTable table;
};

// An existing row gives 0; a missing one is inserted and the call returns 4 with the row added; a
// failing insertion's status, or a forced status of the locked read, is returned as it is;
// silentMode must stay off afterwards.
TEST_F(RecordLockTest, ReadLockOrCreate) {
  table.areaKey = "000123";
  table.rows["000123"] = true;
  EXPECT_EQ(env.locks.ReadLockOrCreate(), 0);
  EXPECT_FALSE(env.silentMode);

  table.areaKey = "000124";
  EXPECT_EQ(env.locks.ReadLockOrCreate(), 4) << "created and locked";
  EXPECT_TRUE(table.rows.count("000124"));

  table.areaKey = "000125";
  table.insertStatus = 2;
  EXPECT_EQ(env.locks.ReadLockOrCreate(), 2) << "the insertion's status";
  table.insertStatus = 0;

  table.rows["000126"] = true;
  table.areaKey = "000126";
  table.lockedStatus = 84;
  EXPECT_EQ(env.locks.ReadLockOrCreate(), 84);
  EXPECT_FALSE(env.silentMode);
}

TEST_F(RecordLockTest, InsertWithNewKeyTakesTheNextFreeNumber) {
  std::string key;
  // On an empty table no key lies below 999, so numbering starts at 001; the next call finds 001
  // and takes 002.
  EXPECT_EQ(env.locks.InsertWithNewKey("999", "", 1, 3, 1, &key), 0);
  EXPECT_EQ(key, "001") << "an empty table starts at 1";
  EXPECT_EQ(env.locks.InsertWithNewKey("999", "", 1, 3, 1, &key), 0);
  EXPECT_EQ(key, "002");
  // Each successful insertion is followed by one unlock.
  EXPECT_EQ(table.unlocks, 2);

  table.rows.clear();
  table.rows["A0007"] = true;
  table.rows["ZZ"] = true;
  // With rows A0007 and ZZ, the key below B9999 is A0007, whose prefix is not B, so B starts at
  // B0001; A9999 finds A0007 and takes A0008.
  EXPECT_EQ(env.locks.InsertWithNewKey("B9999", "B", 2, 4, 1, &key), 0);
  EXPECT_EQ(key, "B0001") << "the key below belongs to another prefix";
  EXPECT_EQ(env.locks.InsertWithNewKey("B9999", "B", 2, 4, 1, &key), 0);
  EXPECT_EQ(key, "B0002");
  EXPECT_EQ(env.locks.InsertWithNewKey("A9999", "A", 2, 4, 1, &key), 0);
  EXPECT_EQ(key, "A0008");

  // InsertRec adds A0009 before its own check, so A0009 gets 5 and the call moves on to A0010.
  table.stolen = {"A0009"};  // another process inserts A0009 first
  EXPECT_EQ(env.locks.InsertWithNewKey("A9999", "A", 2, 4, 1, &key), 0);
  EXPECT_EQ(key, "A0010");
  EXPECT_FALSE(env.silentMode);
}

TEST_F(RecordLockTest, InsertWithNewKeyStopsWhenNoNumberIsLeft) {
  table.rows["98"] = true;
  std::string key;
  EXPECT_EQ(env.locks.InsertWithNewKey("99", "", 1, 2, 1, &key), 0);
  EXPECT_EQ(key, "99");
  // The second call returns 5 without calling InsertRec again, since inserts stays at 1: 99 is the
  // last number of the two-digit width.
  EXPECT_EQ(env.locks.InsertWithNewKey("99", "", 1, 2, 1, &key), 5) << "99 is taken and nothing lies above";
  EXPECT_EQ(table.inserts, 1);
  EXPECT_FALSE(env.silentMode);
}

// --- the program's exclusive lock between workstations that share no folder, with the locks
// in the archives' PostgreSQL database ---

// A workstation of an installation whose locks are also held in the test server's schema.
struct PgWorkstation {
  PgWorkstation(const std::string& driveC, const std::string& conninfo) : env(driveC), store(conninfo) {
    // Every lock of this session also goes through the given connection.
    env.locks.SetLockStore(&store);
  }
  std::string LastBox() const { return env.box.boxes.empty() ? "" : env.box.boxes.back().text; }
  SessionEnv env;
  PgLockStore store;
};

class PgProgramLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!schema.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
    ASSERT_EQ(testing::WriteInstallation(here.path()), "");
    ASSERT_EQ(testing::WriteInstallation(there.path()), "");
    ::setenv("CTB2IMP_TEST_LOCK_DB", schema.Connection().c_str(), 1);  // for the helper processes
  }
  void TearDown() override { ::unsetenv("CTB2IMP_TEST_LOCK_DB"); }
  // Waits until the server has dropped the program lock of a dead process.
  void AwaitProgramLockFree() {
    // Polls every 50 ms for at most 100 tries, about 5 seconds; on timeout it returns without a
    // word, and the checks that follow fail instead.
    PgLockStore probe(schema.Connection());
    for (int i = 0; i < 100 && probe.Holder("VAR2024.lck"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  testing::PgTestSchema schema;
  TempFolder here, there;  // two installations: no catalogue and no lock folder in common
};

TEST_F(PgProgramLockTest, AnExclusiveLockOnOneWorkstationStopsTheOthersUntilItsHolderDies) {
  // The helper holds the exclusive lock in the other installation; no folder is shared, so only
  // the database lock can stop this one.
  ChildProcess holder({Holder(), there.path(), "3", "exclusive"});
  ASSERT_EQ(holder.ReadLine(), "LOCKED");
  {
    PgWorkstation standAlone(here.path(), schema.Connection());
    EXPECT_FALSE(standAlone.env.StandAlone());
    EXPECT_EQ(standAlone.LastBox(), "E' in corso un'operazione esclusiva sugli archivi dall'utente: ANNA");
    EXPECT_EQ(standAlone.env.session.UserEnv.Number, 0) << "nothing is transferred";
  }
  {
    PgWorkstation attached(here.path(), schema.Connection());
    // An attached session is refused as well, both when entering the program and when taking its
    // own exclusive lock.
    ASSERT_TRUE(attached.env.Attach(1));
    EXPECT_FALSE(attached.env.locks.EnterProgram());
    EXPECT_EQ(attached.LastBox(), "E' in corso un'operazione esclusiva sugli archivi dall'utente: ANNA");
    EXPECT_FALSE(attached.env.locks.LockProgramExclusive(14, 1));
    EXPECT_EQ(attached.LastBox(), "Funzione non attivabile. Ci sono altri utenti!");
  }
  // Killing the helper ends its connection; the server then drops the lock, which
  // AwaitProgramLockFree waits for before the new start.
  holder.KillHard();
  AwaitProgramLockFree();
  PgWorkstation later(here.path(), schema.Connection());
  EXPECT_TRUE(later.env.StandAlone()) << later.LastBox();
  EXPECT_TRUE(later.env.locks.LockProgramExclusive(14, 1)) << later.LastBox();
}

TEST_F(PgProgramLockTest, AnExclusiveLockWaitsForTheRunsOfOtherWorkstations) {
  // A stand-alone run here holds the program in the database, so the exclusive request from the
  // other installation is refused.
  auto running = std::make_unique<PgWorkstation>(here.path(), schema.Connection());
  ASSERT_TRUE(running->env.StandAlone());
  {
    ChildProcess other({Holder(), there.path(), "3", "exclusive"});
    EXPECT_EQ(other.ReadLine(), "REFUSED Funzione non attivabile. Ci sono altri utenti!");
  }
  // A run's own exclusive lock is not refused by its own run.
  EXPECT_TRUE(running->env.locks.LockProgramExclusive(14, 1)) << running->LastBox();
  running->env.locks.UnlockProgramExclusive(14, 1);
  running.reset();  // the run ends: its connection and its shared hold go
  // With the run gone, the same request from the other installation succeeds.
  ChildProcess other({Holder(), there.path(), "3", "exclusive"});
  EXPECT_EQ(other.ReadLine(), "LOCKED");
}

// With the locks also in the database, the lock folder is still honoured and used: a lock is
// the lock file first and then the database lock, so a program that knows only the files and a
// workstation that shares no folder both refuse it; a refusal leaves neither half behind.
TEST_F(PgProgramLockTest, OperationLocksTakeTheLockFileAndThenTheDatabaseLock) {
  PgWorkstation station(here.path(), schema.Connection());
  ASSERT_TRUE(station.env.Attach(1));
  // The first helper runs without the environment variable, so it takes only the lock file for
  // 000123; the second, in the other installation, holds only a database lock for 000124 as far as
  // this lock folder goes.
  PgLockStore probe(schema.Connection());
  auto file = [&](const std::string& key) { return station.env.LockFolderHost() + "/VAR2024-00012-" + key + ".ope"; };
  auto storeHolds = [&](const std::string& key) { return probe.Holder("VAR2024-00012-" + key + ".ope").has_value(); };

  ::unsetenv("CTB2IMP_TEST_LOCK_DB");
  ChildProcess filesOnly({Holder(), here.path(), "3", "hold", "000123"});  // the suite's other programs
  ASSERT_EQ(filesOnly.ReadLine(), "LOCKED");
  ::setenv("CTB2IMP_TEST_LOCK_DB", schema.Connection().c_str(), 1);
  ChildProcess elsewhere({Holder(), there.path(), "3", "hold", "000124"});  // no folder in common
  ASSERT_EQ(elsewhere.ReadLine(), "LOCKED");

  struct Case {
    const char* key;
    bool taken;
  } cases[] = {{"000123", false}, {"000124", false}, {"000125", true}};
  // 000123 fails on the lock file, 000124 on the database, and 000125 is free; the lock file names
  // this process only when the lock was taken, and 000124 is left out of the store check because
  // the helper holds it there.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(station.env.locks.LockOperation(c.key), c.taken) << station.LastBox();
    const std::string text = ReadFile(file(c.key));
    EXPECT_EQ(text.find("ProcessId=" + std::to_string(::getpid())) != std::string::npos, c.taken) << text;
    if (std::string(c.key) != "000124") { EXPECT_EQ(storeHolds(c.key), c.taken); }
  }
  EXPECT_FALSE(LockFileHeld(file("000124"))) << "the refused database lock left its lock file taken";
  // The unlock releases both the lock file and the database lock.
  EXPECT_TRUE(station.env.locks.UnlockOperation("000125"));
  EXPECT_FALSE(LockFileHeld(file("000125")));
  EXPECT_FALSE(storeHolds("000125"));

  // A simulation meets both kinds of lock of others and takes neither.
  SessionEnv look(here.path());
  // The wrapper lets the simulation see the database locks of others; the free key 000126 succeeds
  // yet leaves neither a file nor a database lock.
  LookOnlyLockStore lookOnly(station.store);
  look.locks.SetLockStore(&lookOnly);
  ASSERT_TRUE(look.Attach(1));
  EXPECT_FALSE(look.locks.LockOperation("000123"));
  EXPECT_FALSE(look.locks.LockOperation("000124"));
  EXPECT_TRUE(look.locks.LockOperation("000126"));
  EXPECT_FALSE(std::filesystem::exists(file("000126")));
  EXPECT_FALSE(storeHolds("000126"));
}

// The server drops the lock store's connection: the run's locks went with it, so the next lock
// ends the run with the critical message naming the connection.
TEST_F(PgProgramLockTest, ALostLockConnectionEndsTheRun) {
  // A unique application_name lets the query find and end only this station's backend through
  // pg_stat_activity.
  const std::string app = "ctb_locks_" + std::to_string(::getpid());
  PgWorkstation station(here.path(), schema.Connection() + " application_name=" + app);
  ASSERT_TRUE(station.env.Attach(1));
  ASSERT_TRUE(station.env.locks.LockOperation("000001"));
  ASSERT_TRUE(
      schema.Run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" + app + "'"));
  EXPECT_FALSE(station.env.locks.LockOperation("000002"));
  // The run's exit code becomes 3, and all boxes are searched because the message naming the
  // connection need not be the last one.
  EXPECT_EQ(station.env.exitCode, 3);
  ASSERT_GE(station.env.box.boxes.size(), 1u);
  bool named = false;
  for (const auto& box : station.env.box.boxes)
    named = named || box.text.find("connection to the database server lost (host=") != std::string::npos;
  EXPECT_TRUE(named) << station.LastBox();
}

}  // namespace
}  // namespace ctb
