// The one kind of connection the program makes to its PostgreSQL server: it names the
// workstation, refuses a password in the setting, masks the setting in every message, and
// reports a dropped connection once without remaking it.
#include "platform/PgSession.h"

#include <gtest/gtest.h>

#include "tests/recordengine/BackendsUnderTest.h"

namespace ctb {
namespace {

TEST(PgSession, NamesTheWorkstationAndReportsADroppedConnection) {
  const std::string server = testing::PgTestServer();
  if (server.empty()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  PgSession session(server);
  std::string error;
  PGresult* res = session.Exec("SELECT current_setting('application_name'), pg_backend_pid()::text", {}, error);
  ASSERT_NE(res, nullptr) << error;
  EXPECT_EQ(std::string(PQgetvalue(res, 0, 0)), PgApplicationName());
  EXPECT_EQ(PgApplicationName().rfind("ctb2imp ", 0), 0u);
  EXPECT_NE(PgApplicationName().find('@'), std::string::npos);
  const std::string pid = PQgetvalue(res, 0, 1);
  PQclear(res);
  // The same text again is the prepared statement of the first time.
  ASSERT_TRUE(session.Run("SELECT current_setting('application_name'), pg_backend_pid()::text", {}, error)) << error;

  PgSession other(server);
  ASSERT_TRUE(other.Run("SELECT pg_terminate_backend($1::integer)", {pid}, error)) << error;
  EXPECT_FALSE(session.Run("SELECT 1", {}, error));
  EXPECT_EQ(error.rfind("connection to the database server lost (", 0), 0u) << error;
  EXPECT_FALSE(session.Connect(error));  // never remade: its locks are gone
  EXPECT_EQ(error.rfind("connection to the database server lost (", 0), 0u) << error;
}

TEST(PgSession, APasswordInTheSettingIsRefusedAndNeverShown) {
  for (const std::string setting : {"host=nowhere password=secret1 dbname=x", "postgresql://u:secret1@nowhere/x"}) {
    PgSession session(setting);
    std::string error;
    EXPECT_FALSE(session.Connect(error));
    EXPECT_EQ(error.find("secret1"), std::string::npos) << error;
    EXPECT_NE(error.find("PGPASSWORD"), std::string::npos) << error;
  }
  PgSession unreadable("host='unterminated password=secret1");
  std::string error;
  EXPECT_FALSE(unreadable.Connect(error));
  EXPECT_EQ(error.find("secret1"), std::string::npos) << error;
}

}  // namespace
}  // namespace ctb
