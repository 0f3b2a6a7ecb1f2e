// Operation locks held in the archives' database: another workstation is refused and told the
// holder's name; a holder killed with SIGKILL leaves nothing behind.
#include "services/PgLockStore.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/recordengine/BackendsUnderTest.h"

namespace ctb {
namespace {

// Two stores opened on the same connection string act as two workstations. Taking the lock again
// from the holder's own store is answered Taken, not Held.
TEST(PgLockStore, AnotherWorkstationIsRefusedAndToldTheHolder) {
  testing::PgTestSchema schema;
  // Without a reachable server the test is skipped, not failed.
  if (!schema.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  auto a = std::make_unique<PgLockStore>(schema.Connection());
  PgLockStore b(schema.Connection());
  std::string error;
  // The pid in the name keeps it apart from the names used by other test processes sharing the
  // server.
  const std::string name = "VAR2024-" + std::to_string(::getpid()) + "-000001.ope";
  ASSERT_EQ(a->TakeLock(name, {1, "ADMIN", 111}, error), LockStore::Take::Taken) << error;
  EXPECT_EQ(a->TakeLock(name, {1, "ADMIN", 111}, error), LockStore::Take::Taken);  // again: its own
  EXPECT_EQ(b.TakeLock(name, {2, "OPERATORE", 222}, error), LockStore::Take::Held);
  auto holder = b.Holder(name);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->userName, "ADMIN");
  EXPECT_EQ(holder->processId, 111);
  EXPECT_FALSE(b.Release(name));  // not its lock
  EXPECT_TRUE(a->Release(name));
  EXPECT_FALSE(b.Holder(name));
  ASSERT_EQ(b.TakeLock(name, {2, "OPERATORE", 222}, error), LockStore::Take::Taken);
  EXPECT_EQ(a->TakeLock(name, {1, "ADMIN", 111}, error), LockStore::Take::Held);
  // Destroying a store that holds no lock leaves the other store's lock in place.
  a.reset();
  EXPECT_EQ(b.Holder(name)->userName, "OPERATORE");
}

// A forked child takes the lock and is then killed with SIGKILL, which runs no destructor and no
// Release; the lock can only go when the server drops the child's connection.
TEST(PgLockStore, KilledHolderLeavesNoLock) {
  testing::PgTestSchema schema;
  if (!schema.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  const std::string name = "VAR2024-" + std::to_string(::getpid()) + "-000002.ope";
  int ready[2];
  // The parent waits in read until the child reports, so the checks below never run before the
  // lock has been taken.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child builds its own store, and with it its own server connection, after the fork, and
  // then sleeps in pause until it is killed.
  if (child == 0) {
    PgLockStore holder(schema.Connection());
    std::string error;
    const bool taken = holder.TakeLock(name, {3, "CRASHER", ::getpid()}, error) == LockStore::Take::Taken;
    (void)!::write(ready[1], taken ? "y" : "n", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  PgLockStore other(schema.Connection());
  std::string error;
  EXPECT_EQ(answer, 'y');
  // While the child lives, another store is refused and sees CRASHER as the holder.
  EXPECT_EQ(other.TakeLock(name, {1, "ADMIN", 1}, error), LockStore::Take::Held);
  ASSERT_TRUE(other.Holder(name));
  EXPECT_EQ(other.Holder(name)->userName, "CRASHER");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The server notices the closed connection at once; allow it a moment.
  for (int i = 0; i < 100 && other.Holder(name); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The loop polls up to 100 times at 50 ms, about 5 s in all, and stops as soon as no holder is
  // reported.
  EXPECT_FALSE(other.Holder(name));
  EXPECT_EQ(other.TakeLock(name, {1, "ADMIN", 1}, error), LockStore::Take::Taken) << error;
}

// A row left by a server process that is no more (a crash, a killed workstation) is removed by
// the next store that connects: ctb_locks never names a dead holder.
TEST(PgLockStore, RowsOfGoneServerProcessesAreRemoved) {
  testing::PgTestSchema schema;
  if (!schema.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  // backend_pid 0 belongs to no server process, so this row stands for a holder that is gone.
  ASSERT_TRUE(schema.Run("INSERT INTO ctb_locks(name, user_id, user_name, process_id, backend_pid)"
                         " VALUES ('VAR2024-00001-000009.ope', 3, 'GONE', 42, 0)"));
  PgLockStore store(schema.Connection());
  std::string error;
  // The row with the dead backend pid is no longer reported once this store has connected.
  EXPECT_FALSE(store.Holder("VAR2024-00001-000009.ope"));
  ASSERT_EQ(store.TakeLock("VAR2024-00001-000010.ope", {1, "ADMIN", 1}, error), LockStore::Take::Taken) << error;
  PgLockStore other(schema.Connection());
  EXPECT_EQ(other.Holder("VAR2024-00001-000010.ope")->userName, "ADMIN");
  // A plain libpq connection reads the table itself: exactly one row remains, and its backend_pid
  // matches a live client backend in pg_stat_activity; "t" is how PostgreSQL writes true as text.
  PGconn* c = PQconnectdb(schema.Connection().c_str());
  PGresult* r = PQexec(c, "SELECT name, backend_pid = (SELECT pid FROM pg_stat_activity WHERE backend_type ="
                          " 'client backend' AND pid = backend_pid) FROM ctb_locks ORDER BY name");
  ASSERT_EQ(PQntuples(r), 1);
  EXPECT_STREQ(PQgetvalue(r, 0, 0), "VAR2024-00001-000010.ope");
  EXPECT_STREQ(PQgetvalue(r, 0, 1), "t");
  PQclear(r);
  PQfinish(c);
}

}  // namespace
}  // namespace ctb
