// The two back ends of the database component for tests that must hold on both: the
// record-manager files on SQLite in a temporary folder, and the tables of the PostgreSQL test
// server (scripts/pg-test-server) in a schema of their own, skipped when no server is there.
#pragma once
#include <libpq-fe.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "kit/PgDatabase.h"
#include "recordengine/DbComponent.h"
#include "recordengine/PgComponent.h"
#include "tests/recordengine/BtrTempDir.h"

namespace ctb::testing {

// Connection text of the test server (password from PGPASSWORD); empty when none is running.
inline std::string PgTestServer(const std::string& extra = "") {
  const char* port = std::getenv("CTB2IMP_PG_PORT");
  const char* user = std::getenv("CTB2IMP_PG_USER");
  const char* password = std::getenv("CTB2IMP_PG_PASSWORD");
  const char* studio = std::getenv("CTB2IMP_PG_STUDIO");
  if (!port || !user || !password || !studio) return {};
  ::setenv("PGPASSWORD", password, 1);
  return std::string("host=127.0.0.1 port=") + port + " user=" + user + " dbname=MRSTUDIO-" + studio +
         " connect_timeout=10" + (extra.empty() ? "" : " " + extra);
}

// A schema of the test server that lives as long as the object.
class PgTestSchema {
 public:
  PgTestSchema() {
    name_ = NewName("t");
    conninfo_ = Create(name_);
    if (conninfo_.empty()) name_.clear();
  }
  ~PgTestSchema() {
    if (!name_.empty()) Exec(PgTestServer(), "DROP SCHEMA IF EXISTS " + name_ + " CASCADE");
  }
  bool Available() const { return !conninfo_.empty(); }
  const std::string& Connection() const { return conninfo_; }
  // Runs SQL in the schema; false on failure.
  bool Run(const std::string& sql) const { return Exec(conninfo_, sql); }

  // A new schema named after `prefix` that stays after this process (benchmarks hand it to
  // the processes they start): its connection text, empty without server.
  static std::string Kept(const std::string& prefix) { return Create(NewName(prefix)); }

 private:
  static std::string NewName(const std::string& prefix) {
    static std::atomic<int> counter{0};
    return prefix + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  }
  // Makes the schema afresh: its connection text, empty without server.
  static std::string Create(const std::string& name) {
    const std::string server = PgTestServer();
    if (server.empty()) return {};
    Exec(server, "DROP SCHEMA IF EXISTS " + name + " CASCADE; CREATE SCHEMA " + name);
    const std::string conninfo = PgTestServer("options='-csearch_path=" + name + "'");
    // What the kit installs for every database of archives: the program's own tables.
    if (!kit::InstallPgCatalogue(conninfo).empty()) return {};
    return conninfo;
  }
  static bool Exec(const std::string& conninfo, const std::string& sql) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
      PGresult* r = PQexec(c, sql.c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
      PQclear(r);
    }
    PQfinish(c);
    return ok;
  }
  std::string name_;
  std::string conninfo_;
};

// Makes components of one back end over one store (folder or schema).
class BackendUnderTest {
 public:
  explicit BackendUnderTest(bool postgres) : postgres_(postgres) {
    std::filesystem::create_directories(dir_.Path() + "/ARC");
    paths_.SetDrive('C', dir_.Path());
    if (postgres_) schema_ = std::make_unique<PgTestSchema>();
  }
  // False (skip) when the back end cannot run here.
  bool Available() const { return !postgres_ || schema_->Available(); }
  bool Postgres() const { return postgres_; }
  // A new component: a second one stands for another process or workstation.
  std::unique_ptr<DbComponent> Make(const std::string& numArc = "00001") const {
    std::unique_ptr<DbComponent> db;
    if (postgres_) db = std::make_unique<PgComponent>(paths_, schema_->Connection());
    else db = std::make_unique<DbComponent>(paths_);
    db->Sys_NumArc(numArc);
    return db;
  }
  const std::string& Folder() const { return dir_.Path(); }
  const PathMap& Paths() const { return paths_; }
  PgTestSchema* Schema() const { return schema_.get(); }

 private:
  bool postgres_;
  TempDir dir_;
  PathMap paths_;
  std::unique_ptr<PgTestSchema> schema_;
};

}  // namespace ctb::testing
