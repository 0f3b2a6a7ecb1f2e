// Record locks, stale copies, open modes and crash safety of the record-manager stores between
// two real processes (the second one is the backend_peer helper program), on both stores.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "recordengine/DbComponent.h"
#include "tests/recordengine/BackendsUnderTest.h"
#include "tests/recordengine/BtrTestSupport.h"

extern char** environ;

namespace ctb {
namespace {

using namespace ctb::testing;

// The helper process, driven one command line at a time.
class Peer {
 public:
  // connection: the PostgreSQL schema's connection text; empty for the files.
  Peer(const std::string& folder, const std::string& connection) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string exe = std::string(CTB_BIN_DIR) + "/backend_peer";
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(folder.c_str()),
                    connection.empty() ? nullptr : const_cast<char*>(connection.c_str()), nullptr};
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
  }
  ~Peer() {
    if (to_) std::fclose(to_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (from_) std::fclose(from_);
  }
  bool Started() const { return pid_ > 0 && to_ && from_; }

  // Sends one command and answers the status the helper printed (-1000 when it is gone).
  int Send(const std::string& command) {
    std::fprintf(to_, "%s\n", command.c_str());
    std::fflush(to_);
    return ReadNumber();
  }
  void SendOnly(const std::string& command) {
    std::fprintf(to_, "%s\n", command.c_str());
    std::fflush(to_);
  }
  long ReadNumber() {
    char line[64];
    if (!std::fgets(line, sizeof line, from_)) return -1000;
    return std::strtol(line, nullptr, 10);
  }
  // Ends the helper as a crash would.
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Ends the helper normally (end of input).
  void Quit() {
    std::fclose(to_);
    to_ = nullptr;
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

class FileBackendProcessTest : public ::testing::Test, public ::testing::WithParamInterface<bool> {
 protected:
  FileBackendProcessTest() : backend_(GetParam()) {}

  void SetUp() override {
    if (!backend_.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
    ASSERT_FALSE(backend_.Folder().empty());
    db_ = Make();
    std::string blk(kPosBlkLength, ' ');
    ASSERT_EQ(db_->MyBtrCall_CreateExt(kFixtureFile, true, blk), 0);
    a_ = std::make_unique<BtrClient>(*db_);
    ASSERT_EQ(a_->Open(kFixtureFile), 0);
    for (const auto& r : {Rec("0001", "G100", "aaa"), Rec("0002", "G200", "bbb", "R1"), Rec("0003", "G200", "ccc")}) {
      ASSERT_EQ(a_->Insert(r), 0);
    }
    peer_ = std::make_unique<Peer>(backend_.Folder(), backend_.Postgres() ? backend_.Schema()->Connection() : "");
    ASSERT_TRUE(peer_->Started());
  }
  std::unique_ptr<StoreComponent> Make() const {
    auto db = backend_.Make();
    db->SetFileCatalog(TestCatalog());
    return db;
  }

  BackendUnderTest backend_;
  std::unique_ptr<StoreComponent> db_;
  std::unique_ptr<BtrClient> a_;
  std::unique_ptr<Peer> peer_;
};

INSTANTIATE_TEST_SUITE_P(Stores, FileBackendProcessTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "PostgreSql" : "SqliteFiles");
                         });

TEST_P(FileBackendProcessTest, LockedRecordIsInUseForTheOtherProcessUntilUnlocked) {
  ASSERT_EQ(peer_->Send("open 0"), 0);
  ASSERT_EQ(a_->Get(405, 0, "0002"), 0);
  EXPECT_EQ(peer_->Send("get 405 0 0002"), btr::kRecordInUse);
  ASSERT_EQ(peer_->Send("get 5 0 0002"), 0);  // reading without a lock is allowed
  EXPECT_EQ(peer_->Send("update fromB"), btr::kRecordInUse);
  EXPECT_EQ(peer_->Send("delete"), btr::kRecordInUse);
  ASSERT_EQ(a_->Call(27, -2, ""), 0);
  EXPECT_EQ(peer_->Send("get 405 0 0002"), 0);
  EXPECT_EQ(a_->Get(405, 0, "0002"), btr::kRecordInUse);
}

TEST_P(FileBackendProcessTest, LocksVanishWhenTheHolderClosesOrEnds) {
  ASSERT_EQ(peer_->Send("open 0"), 0);
  ASSERT_EQ(peer_->Send("get 405 0 0002"), 0);
  EXPECT_EQ(a_->Get(405, 0, "0002"), btr::kRecordInUse);
  ASSERT_EQ(peer_->Send("close"), 0);
  ASSERT_EQ(a_->Get(405, 0, "0002"), 0);
  ASSERT_EQ(a_->Call(27, -2, ""), 0);

  ASSERT_EQ(peer_->Send("open 0"), 0);
  ASSERT_EQ(peer_->Send("get 405 0 0003"), 0);
  EXPECT_EQ(a_->Get(405, 0, "0003"), btr::kRecordInUse);
  peer_->Kill();
  // A server ends the dead process's session, and its locks, once it sees the connection
  // broken: a moment after the kill, not at once as the kernel does with file locks.
  int16_t status = a_->Get(405, 0, "0003");
  for (int i = 0; GetParam() && status == btr::kRecordInUse && i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    status = a_->Get(405, 0, "0003");
  }
  EXPECT_EQ(status, 0);
}

TEST_P(FileBackendProcessTest, StaleCopyFromAnotherProcessGives80) {
  ASSERT_EQ(peer_->Send("open 0"), 0);
  ASSERT_EQ(a_->Get(5, 0, "0002"), 0);
  ASSERT_EQ(peer_->Send("get 5 0 0002"), 0);
  ASSERT_EQ(peer_->Send("update fromB"), 0);
  EXPECT_EQ(a_->Update(Rec("0002", "G200", "bbb", "fromA")), btr::kConflict);
  ASSERT_EQ(a_->Get(5, 0, "0002"), 0);
  EXPECT_EQ(a_->data.substr(11, 5), "fromB");
  EXPECT_EQ(a_->Update(Rec("0002", "G200", "bbb", "fromA")), 0);
}

TEST_P(FileBackendProcessTest, OpenModesBetweenProcesses) {
  ASSERT_EQ(peer_->Send("open 0"), 0);
  ASSERT_EQ(a_->Close(), 0);
  EXPECT_EQ(a_->Open(kFixtureFile, kOpenExclusive), btr::kIncompatibleMode);
  ASSERT_EQ(peer_->Send("close"), 0);
  ASSERT_EQ(a_->Open(kFixtureFile, kOpenExclusive), 0);
  const int status = peer_->Send("open 0");
  EXPECT_TRUE(status == btr::kFileInUse || status == btr::kIncompatibleMode) << status;
  EXPECT_EQ(peer_->Send("open -4"), btr::kIncompatibleMode);
  ASSERT_EQ(a_->Close(), 0);
  EXPECT_EQ(peer_->Send("open 0"), 0);
}

// A file closed here stays known to this process for a quick reopening; replaced meanwhile by
// another process, it must be opened anew, and the old connection's end must leave the new
// file's WAL (records committed there, not yet checkpointed) alone.
TEST_P(FileBackendProcessTest, AFileReplacedAfterItsCloseIsOpenedAnewAndKeepsItsRecords) {
  if (backend_.Postgres()) GTEST_SKIP() << "a table is not replaced by another file";
  ASSERT_EQ(a_->Close(), 0);
  ASSERT_EQ(peer_->Send("create"), 0);
  ASSERT_EQ(peer_->Send("open 0"), 0);
  ASSERT_EQ(peer_->Send("insert 0042 G1 new"), 0);
  ASSERT_EQ(a_->Open(kFixtureFile), 0);
  EXPECT_EQ(a_->Get(5, 0, "0042"), 0);
  EXPECT_EQ(a_->Get(5, 0, "0001"), btr::kKeyNotFound);
  ASSERT_EQ(a_->Close(), 0);
  a_.reset();
  db_.reset();  // every connection of this process ends

  auto fresh = Make();
  BtrClient reader(*fresh);
  ASSERT_EQ(reader.Open(kFixtureFile), 0);
  EXPECT_EQ(reader.Get(5, 0, "0042"), 0);
  EXPECT_EQ(peer_->Send("get 5 0 0042"), 0);
}

TEST_P(FileBackendProcessTest, WritesSeenByTheOtherProcessAtOnce) {
  ASSERT_EQ(peer_->Send("open 0"), 0);
  ASSERT_EQ(peer_->Send("get 12 0 0000"), 0);  // the peer has read once: no snapshot may linger
  ASSERT_EQ(a_->Insert(Rec("0009", "G900", "zzz")), 0);
  EXPECT_EQ(peer_->Send("get 5 0 0009"), 0);
  ASSERT_EQ(peer_->Send("insert 0010 G900 yyy"), 0);
  EXPECT_EQ(a_->Get(5, 0, "0010"), 0);
}

TEST_P(FileBackendProcessTest, KillDuringWritesLosesNoCommittedRecord) {
  ASSERT_EQ(a_->Close(), 0);
  ASSERT_EQ(peer_->Send("open 0"), 0);
  peer_->SendOnly("insertloop 100");
  long last = -1;
  for (int i = 0; i < 400; ++i) last = peer_->ReadNumber();
  ASSERT_GE(last, 100 + 399);
  peer_->Kill();

  BtrClient reader(*db_);
  ASSERT_EQ(reader.Open(kFixtureFile), 0);
  // The server may still finish the statement a killed client sent: wait until the count holds.
  int32_t count = db_->SQLHelper_GetCountResult(kFixtureFile, "");
  for (int32_t before = -1; count != before;) {
    before = count;
    ::usleep(200 * 1000);
    count = db_->SQLHelper_GetCountResult(kFixtureFile, "");
  }
  EXPECT_GE(count, 3 + (last - 100 + 1));
  // The peer may have committed more than the test read from the pipe before the kill: the
  // records it wrote form one unbroken run from 100, every reported one included.
  auto present = [&](long n) {
    char id[24];
    std::snprintf(id, sizeof id, "%04ld", n);
    return reader.Get(5, 0, id) == 0;
  };
  long n = 100;
  while (present(n)) ++n;
  EXPECT_GT(n, last);
  EXPECT_EQ(count, 3 + (n - 100));
  ASSERT_EQ(reader.Insert(Rec("9999", "G1", "end")), 0);  // and the file takes writes again
}

}  // namespace
}  // namespace ctb
