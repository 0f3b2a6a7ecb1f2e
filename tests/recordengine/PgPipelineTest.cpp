// The batches of the PostgreSQL record store: a held statement's failure is the batch's, with
// its own SQL state; a posted statement's failure names the cause of the next batch's; each
// statement is prepared once per connection; plain commands run between batches.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "recordengine/PgPipeline.h"
#include "tests/recordengine/BackendsUnderTest.h"

namespace ctb {
namespace {

struct Connection {
  explicit Connection(const std::string& conninfo) : conn(PQconnectdb(conninfo.c_str())) {
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    pipeline.Reset(conn);
  }
  ~Connection() { PQfinish(conn); }
  // Runs `sql` after what is held: its first value, or "ERROR <state>: <message>".
  std::string Ask(const std::string& sql) {
    std::string error;
    PGresult* res = pipeline.Exec(sql, {}, error);
    const ExecStatusType st = PQresultStatus(res);
    std::string answer;
    if (res && (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK)) {
      answer = PQntuples(res) > 0 ? std::string(PQgetvalue(res, 0, 0), PQgetlength(res, 0, 0)) : "";
    } else {
      const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
      answer = "ERROR " + std::string(state ? state : "") + ": " + error;
    }
    if (res) PQclear(res);
    return answer;
  }
  PGconn* conn;
  PgPipeline pipeline;
};

TEST(PgPipeline, HeldAndPostedStatementsAnswerForTheirFailures) {
  testing::PgTestSchema schema;
  if (!schema.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  ASSERT_TRUE(schema.Run("CREATE TABLE t(k integer PRIMARY KEY)"));
  Connection c(schema.Connection());
  ASSERT_EQ(PQstatus(c.conn), CONNECTION_OK);

  // Held statements run before the awaited one, in one batch: BEGIN opens the transaction.
  c.pipeline.Hold("BEGIN");
  c.pipeline.Hold("INSERT INTO t VALUES (1)");
  EXPECT_EQ(c.Ask("SELECT count(*)::text FROM t"), "1");
  // A held failure stops the batch and is its answer, with its own SQL state.
  c.pipeline.Hold("SAVEPOINT w");
  c.pipeline.Hold("INSERT INTO t VALUES (1)");
  const std::string failed = c.Ask("SELECT 'not reached'");
  EXPECT_EQ(failed.rfind("ERROR 23505: ", 0), 0u) << failed;
  c.pipeline.Post("ROLLBACK TO SAVEPOINT w");
  EXPECT_EQ(c.Ask("SELECT count(*)::text FROM t"), "1");
  // A posted failure is the cause a later failing batch reports.
  c.pipeline.Post("INSERT INTO t VALUES (1)");
  const std::string aborted = c.Ask("SELECT 1");
  EXPECT_NE(aborted.find("duplicate key"), std::string::npos) << aborted;
  c.pipeline.Post("ROLLBACK");
  EXPECT_EQ(c.Ask("SELECT count(*)::text FROM t"), "0");

  // Plain commands run once what was posted is read.
  c.pipeline.Post("SELECT pg_advisory_lock(42)");
  std::string error;
  ASSERT_TRUE(c.pipeline.Drain(error)) << error;
  PGresult* plain = PQexec(c.conn, "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 42");
  ASSERT_EQ(PQresultStatus(plain), PGRES_TUPLES_OK) << PQerrorMessage(c.conn);
  EXPECT_STREQ(PQgetvalue(plain, 0, 0), "1");
  PQclear(plain);

  // Every statement text was prepared once, under a name of its own.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.Ask("SELECT count(*)::text FROM t"), "0");
  EXPECT_EQ(c.Ask("SELECT (count(*) = count(DISTINCT statement))::text FROM pg_prepared_statements"), "true");
  EXPECT_EQ(c.Ask("SELECT count(*)::text FROM pg_prepared_statements WHERE statement = "
                  "'SELECT count(*)::text FROM t'"),
            "1");
}

}  // namespace
}  // namespace ctb
