// The PostgreSQL back end when the server is not there or goes away: statuses and clear
// texts, never a crash, never a password shown.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "recordengine/PgBackend.h"
#include "tests/recordengine/BackendsUnderTest.h"
#include "tests/recordengine/BtrTestSupport.h"

namespace ctb {
namespace {

using namespace ctb::testing;

TEST(PgBackend, PasswordsAreMaskedInConnectionTexts) {
  EXPECT_EQ(MaskPgPassword("host=db password=secret user=u"), "host=db password=*** user=u");
  EXPECT_EQ(MaskPgPassword("host=db PASSWORD = 'a b' x=1"), "host=db PASSWORD = *** x=1");
  EXPECT_EQ(MaskPgPassword("postgresql://u@db/x?password=s&y=1"), "postgresql://u@db/x?password=***&y=1");
}

TEST(PgBackend, ServerDownOrPasswordInTheSettingGiveAStatusAndAText) {
  PathMap paths;
  struct Case {
    std::string conninfo;
    std::string says;
  } cases[] = {
      {"host=127.0.0.1 port=1 connect_timeout=2 dbname=x", "cannot connect"},
      {"host=127.0.0.1 port=1 password=topsecret", "holds a password"},
      {"host='unterminated", "unusable connection setting"},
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
  ASSERT_TRUE(backend.Schema()->Run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" +
                                     app + "'"));
  EXPECT_EQ(c.Insert(Rec("0002", "G1", "b")), btr::kIoError);
  EXPECT_NE(db.TextERRORSQL().find("connection"), std::string::npos) << db.TextERRORSQL();
  EXPECT_NE(db.LostConnection().find("connection to the database server lost (host="), std::string::npos)
      << db.LostConnection();
  EXPECT_NE(db.EndRecordWork(true), 0);
  EXPECT_EQ(c.Get(12, 0), btr::kIoError);
  EXPECT_EQ(c.Close(), 0);
  // Nothing of the unfinished unit reached the tables.
  PgComponent reader(backend.Paths(), backend.Schema()->Connection());
  reader.Sys_NumArc("00001");
  reader.SetFileCatalog(TestCatalog());
  EXPECT_EQ(reader.SQLHelper_GetCountResult(kFixtureFile, ""), 0) << reader.SQLHelper_LastError();
  EXPECT_EQ(reader.LostConnection(), "");
}

}  // namespace
}  // namespace ctb
