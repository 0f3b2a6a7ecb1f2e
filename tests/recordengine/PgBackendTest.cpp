// The PostgreSQL back end when the server is not there or goes away: statuses and clear
// texts, never a crash, never a password shown.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <thread>

#include "recordengine/PgComponent.h"
#include "recordengine/PgStore.h"
#include "tests/recordengine/BackendsUnderTest.h"
#include "tests/recordengine/BtrTestSupport.h"

namespace ctb {
namespace {

using namespace ctb::testing;

TEST(PgBackend, ServerDownOrPasswordInTheSettingGiveAStatusAndAText) {
  PathMap paths;
  struct Case {
    std::string conninfo;
    std::string says;
  } cases[] = {
      {"host=127.0.0.1 port=1 connect_timeout=2 dbname=x", "cannot connect"},
      {"host=127.0.0.1 port=1 password=topsecret", "holds a password"},
      {"host='unterminated", "unusable connection setting"},
      {"host=db password=topsecret x", "unusable connection setting"},  // libpq quotes where it stops
  };
  for (const auto& c : cases) {
    PgComponent db(paths, c.conninfo);
    db.SetFileCatalog(TestCatalog());
    std::string blk(kPosBlkLength, ' ');
    EXPECT_EQ(db.MyBtrCall_OpenExt(kFixtureFile, 0, blk), btr::kIoError) << c.conninfo;
    EXPECT_NE(db.TextERRORSQL().find(c.says), std::string::npos) << db.TextERRORSQL();
    EXPECT_EQ(db.TextERRORSQL().find("topsecret"), std::string::npos);
    EXPECT_EQ(db.SQLHelper_GetCountResult(kFixtureFile, ""), -1);
    EXPECT_FALSE(db.SQLHelper_LastError().empty());
  }
}

TEST(PgBackend, DroppedConnectionEndsTheCallWithAStatus) {
  BackendUnderTest backend(true);
  if (!backend.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  const std::string app = "ctb_drop_" + std::to_string(::getpid());
  PgComponent db(backend.Paths(), backend.Schema()->Connection() + " application_name=" + app);
  db.Sys_NumArc("00001");
  db.SetFileCatalog(TestCatalog());
  std::string blk(kPosBlkLength, ' ');
  ASSERT_EQ(db.MyBtrCall_CreateExt(kFixtureFile, true, blk), 0) << db.TextERRORSQL();
  BtrClient c(db);
  ASSERT_EQ(c.Open(kFixtureFile), 0);
  ASSERT_EQ(db.BeginRecordWork(), 0);
  ASSERT_EQ(c.Insert(Rec("0001", "G1", "a")), 0);
  ASSERT_TRUE(backend.Schema()->Run(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" + app + "'"));
  EXPECT_EQ(c.Insert(Rec("0002", "G1", "b")), btr::kIoError);
  EXPECT_NE(db.TextERRORSQL().find("connection"), std::string::npos) << db.TextERRORSQL();
  EXPECT_NE(db.LostConnection().find("connection to the database server lost (host="), std::string::npos)
      << db.LostConnection();
  EXPECT_NE(db.EndRecordWork(true, nullptr), 0);
  EXPECT_EQ(c.Get(12, 0), btr::kIoError);
  EXPECT_EQ(c.Close(), 0);
  // Nothing of the unfinished unit reached the tables.
  PgComponent reader(backend.Paths(), backend.Schema()->Connection());
  reader.Sys_NumArc("00001");
  reader.SetFileCatalog(TestCatalog());
  EXPECT_EQ(reader.SQLHelper_GetCountResult(kFixtureFile, ""), 0) << reader.SQLHelper_LastError();
  EXPECT_EQ(reader.LostConnection(), "");
}

// Which units wait for which: those of one declaration (subject) of a company take turns; those
// of other declarations and of other companies go on beside them; a unit without subject, and
// the units' lock held outside a unit (undo, snapshot), wait for every unit of the company and
// they for it; the allocation of new numbers is one unit's at a time within a company. A wait
// is cut short by lock_timeout, so a refused begin is one that would have waited.
TEST(PgBackend, UnitsWaitOnlyForTheirOwnDeclarationAndForTheNumbering) {
  BackendUnderTest backend(true);
  if (!backend.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  std::string conninfo = backend.Schema()->Connection();
  const std::string options = "options='";
  ASSERT_NE(conninfo.find(options), std::string::npos) << conninfo;
  conninfo.insert(conninfo.find(options) + options.size(), "-clock_timeout=300 ");
  auto company = [&](const std::string& numArc) {
    auto db = std::make_unique<PgComponent>(backend.Paths(), conninfo);
    db->Sys_NumArc(numArc);
    db->SetFileCatalog(TestCatalog());
    return db;
  };
  auto first = company("00001"), sameDeclaration = company("00001"), otherDeclaration = company("00001"),
       otherCompany = company("00002"), wholeCompany = company("00001");
  ASSERT_EQ(first->BeginRecordWorkOn("A"), 0) << first->TextERRORSQL();
  EXPECT_EQ(otherDeclaration->BeginRecordWorkOn("B"), 0) << otherDeclaration->TextERRORSQL();
  EXPECT_EQ(otherCompany->BeginRecordWorkOn("A"), 0) << otherCompany->TextERRORSQL();
  EXPECT_EQ(sameDeclaration->BeginRecordWorkOn("A"), btr::kRecordInUse) << "two units of one declaration at once";
  EXPECT_EQ(wholeCompany->BeginRecordWork(), btr::kRecordInUse) << "a unit of the whole company beside others";
  // Numbering: one unit of the company at a time, until its end.
  EXPECT_EQ(first->LockNumbering(), 0) << first->TextERRORSQL();
  EXPECT_EQ(otherCompany->LockNumbering(), 0) << otherCompany->TextERRORSQL();
  EXPECT_EQ(otherDeclaration->LockNumbering(), btr::kRecordInUse) << "two units of one company allocating";
  EXPECT_NE(otherDeclaration->EndRecordWork(true, nullptr), 0) << "a unit whose lock failed was kept";
  EXPECT_EQ(wholeCompany->LockNumbering(), btr::kInvalidOperation) << "numbering outside a unit";
  bool kept = false;
  EXPECT_EQ(first->EndRecordWork(true, [&] { kept = true; }), 0) << first->TextERRORSQL();
  EXPECT_TRUE(kept);
  ASSERT_EQ(sameDeclaration->BeginRecordWorkOn("A"), 0) << sameDeclaration->TextERRORSQL();
  EXPECT_EQ(sameDeclaration->LockNumbering(), 0) << sameDeclaration->TextERRORSQL();
  EXPECT_EQ(sameDeclaration->EndRecordWork(false, nullptr), 0);
  EXPECT_EQ(otherCompany->EndRecordWork(true, nullptr), 0);
  // The whole company's unit, then the lock held outside a unit.
  ASSERT_EQ(wholeCompany->BeginRecordWork(), 0) << wholeCompany->TextERRORSQL();
  EXPECT_EQ(first->BeginRecordWorkOn("C"), btr::kRecordInUse) << "a declaration's unit beside the whole company's";
  EXPECT_EQ(wholeCompany->EndRecordWork(true, nullptr), 0);
  ASSERT_EQ(wholeCompany->HoldUnitLock(), 0);
  EXPECT_EQ(otherCompany->BeginRecordWorkOn("A"), 0) << otherCompany->TextERRORSQL();
  EXPECT_EQ(otherCompany->EndRecordWork(true, nullptr), 0);
  EXPECT_EQ(first->BeginRecordWorkOn("A"), btr::kRecordInUse) << "a unit of 00001 began while its lock was held";
  wholeCompany->ReleaseUnitLock();
  EXPECT_EQ(first->BeginRecordWorkOn("A"), 0) << first->TextERRORSQL();
  // The lock a kept unit holds while onKept runs is its declaration's, not the company's.
  EXPECT_EQ(first->EndRecordWork(true,
                                 [&] {
                                   EXPECT_EQ(otherDeclaration->BeginRecordWorkOn("B"), 0);
                                   EXPECT_EQ(otherDeclaration->EndRecordWork(true, nullptr), 0);
                                   EXPECT_EQ(sameDeclaration->BeginRecordWorkOn("A"), btr::kRecordInUse);
                                 }),
            0);
}

// Two units of one company that wait for each other's new keys (each inserts one, then the
// other's): the server ends the deadlock by refusing one insertion (84). Its unit is undone as
// the transfer undoes a unit with a failed write; the other unit goes on and keeps both its
// records. Nothing of the refused unit stays, nothing of the other is lost.
TEST(PgBackend, ADeadlockBetweenTwoUnitsEndsOneCleanly) {
  BackendUnderTest backend(true);
  if (!backend.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  auto unit = [&] {
    auto db = std::make_unique<PgComponent>(backend.Paths(), backend.Schema()->Connection());
    db->Sys_NumArc("00001");
    db->SetFileCatalog(TestCatalog());
    return db;
  };
  auto first = unit(), second = unit();
  std::string blk(kPosBlkLength, ' ');
  ASSERT_EQ(first->MyBtrCall_CreateExt(kFixtureFile, true, blk), 0) << first->TextERRORSQL();
  BtrClient a(*first), b(*second);
  ASSERT_EQ(a.Open(kFixtureFile), 0);
  ASSERT_EQ(b.Open(kFixtureFile), 0);
  ASSERT_EQ(first->BeginRecordWorkOn("A"), 0);
  ASSERT_EQ(second->BeginRecordWorkOn("B"), 0);
  ASSERT_EQ(a.Insert(Rec("0001", "G1", "a")), 0);
  ASSERT_EQ(b.Insert(Rec("0002", "G1", "b")), 0);
  struct Outcome {
    int16_t insert = -1, end = -1;
  };
  auto crossInsert = [](BtrClient& client, PgComponent& db, const std::string& id, const std::string& name,
                        Outcome& out) {
    out.insert = client.Insert(Rec(id, "G1", name));
    out.end = db.EndRecordWork(out.insert == 0, nullptr);
  };
  Outcome ofFirst, ofSecond;
  std::thread waiting([&] { crossInsert(a, *first, "0002", "a", ofFirst); });
  crossInsert(b, *second, "0001", "b", ofSecond);
  waiting.join();
  ASSERT_NE(ofFirst.insert == 0, ofSecond.insert == 0) << ofFirst.insert << " " << ofSecond.insert;
  const Outcome& refused = ofFirst.insert != 0 ? ofFirst : ofSecond;
  const Outcome& kept = ofFirst.insert != 0 ? ofSecond : ofFirst;
  EXPECT_EQ(refused.insert, btr::kRecordInUse);
  EXPECT_EQ(refused.end, 0);
  EXPECT_EQ(kept.end, 0);
  // Both records are the kept unit's.
  const std::string winner = &kept == &ofFirst ? "a" : "b";
  PgComponent reader(backend.Paths(), backend.Schema()->Connection());
  reader.Sys_NumArc("00001");
  reader.SetFileCatalog(TestCatalog());
  BtrClient r(reader);
  ASSERT_EQ(r.Open(kFixtureFile), 0);
  EXPECT_EQ(reader.SQLHelper_GetCountResult(kFixtureFile, ""), 2);
  for (const std::string id : {"0001", "0002"}) {
    ASSERT_EQ(r.Get(5, 0, id), 0) << id;
    EXPECT_EQ(r.data.substr(8, 3), winner + "  ") << id;
  }
}

// A simulation's session works on private copies of its company's rows: it reads them, its
// writes and new files stay its own, it waits for no unit of another workstation, and when it
// ends the real tables are as they were.
TEST(PgBackend, APrivateCopyKeepsEveryWriteToItsSession) {
  BackendUnderTest backend(true);
  if (!backend.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  auto component = [&](const std::string& numArc) {
    auto db = backend.Make(numArc);
    db->SetFileCatalog(TestCatalog());
    return db;
  };
  auto real = component("00001");
  auto otherCompany = component("00002");
  std::string blk(kPosBlkLength, ' ');
  ASSERT_EQ(real->MyBtrCall_CreateExt(kFixtureFile, true, blk), 0) << real->TextERRORSQL();
  ASSERT_EQ(otherCompany->MyBtrCall_CreateExt(kFixtureFile, true, blk), 0);
  BtrClient r(*real), o(*otherCompany);
  ASSERT_EQ(r.Open(kFixtureFile), 0);
  ASSERT_EQ(r.Insert(Rec("0001", "G1", "a")), 0);
  ASSERT_EQ(o.Open(kFixtureFile), 0);
  ASSERT_EQ(o.Insert(Rec("0009", "G9", "z")), 0);
  const auto tables = [&] {
    return backend.Schema()->Run("DO $$ BEGIN IF (SELECT count(*) FROM pg_tables WHERE schemaname = current_schema())"
                                 " <> 7 THEN RAISE 'tables'; END IF; END $$");
  };
  ASSERT_TRUE(tables());  // the file's table and the six of the kit's catalogue

  {
    auto simulation = component("00001");
    ASSERT_TRUE(static_cast<PgComponent&>(*simulation).Backend().UsePrivateCopy("00001"));
    // Another workstation holds the unit lock: the simulation's units do not wait for it.
    UnitLockScope held(real.get());
    ASSERT_TRUE(held.Held());
    BtrClient s(*simulation);
    ASSERT_EQ(s.Open(kFixtureFile), 0) << simulation->TextERRORSQL();
    ASSERT_EQ(s.Get(12, 0), 0);
    EXPECT_EQ(s.Id(), "0001");
    ASSERT_EQ(simulation->BeginRecordWork(), 0);
    ASSERT_EQ(s.Update(Rec("0001", "G1", "b")), 0) << simulation->TextERRORSQL();
    ASSERT_EQ(s.Insert(Rec("0002", "G1", "c")), 0);
    ASSERT_EQ(simulation->EndRecordWork(true, nullptr), 0);
    EXPECT_EQ(simulation->SQLHelper_GetCountResult(kFixtureFile, ""), 2);
    ASSERT_EQ(simulation->MyBtrCall_CreateExt(kUpperFile, true, blk), 0) << simulation->TextERRORSQL();
    // Meanwhile nobody else sees any of it.
    EXPECT_EQ(real->SQLHelper_GetCountResult(kFixtureFile, ""), 1);
    ASSERT_EQ(r.Get(12, 0), 0);
    EXPECT_EQ(r.data.substr(8, 1), "a");
    EXPECT_TRUE(tables());
    EXPECT_EQ(s.Close(), 0);
  }
  EXPECT_EQ(real->SQLHelper_GetCountResult(kFixtureFile, ""), 1);
  EXPECT_EQ(otherCompany->SQLHelper_GetCountResult(kFixtureFile, ""), 1);
  EXPECT_TRUE(tables());

  // A search path that puts the copies behind the real tables: no simulation at all.
  std::string conninfo = backend.Schema()->Connection();
  ASSERT_EQ(conninfo.back(), '\'');
  conninfo.insert(conninfo.size() - 1, ",pg_temp");
  PgComponent behind(backend.Paths(), conninfo);
  behind.Sys_NumArc("00001");
  behind.SetFileCatalog(TestCatalog());
  ASSERT_TRUE(behind.Backend().UsePrivateCopy("00001"));
  BtrClient b(behind);
  EXPECT_EQ(b.Open(kFixtureFile), btr::kIoError);
  EXPECT_NE(behind.TextERRORSQL().find("search_path"), std::string::npos) << behind.TextERRORSQL();
}

}  // namespace
}  // namespace ctb
