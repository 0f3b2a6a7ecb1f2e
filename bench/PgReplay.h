// The record calls of a transfer replayed as plain libpq statements (prepared, one connection,
// one round trip each) into plain tables (pos bigint PRIMARY KEY, k bytea, image bytea) with an
// index on (k, pos), in the transfer's own transactions: BEGIN before a unit's first call and
// COMMIT at its end, one transaction a unit. The floor the PostgreSQL back end is measured
// against: the same calls and commits, without the record manager's keys, locks and columns.
#pragma once
#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "bench/RecordCallLog.h"

namespace ctb::bench {

class PgReplay {
 public:
  struct Result {
    double seconds = -1;     // -1 when it could not connect
    int64_t roundTrips = 0;  // statements sent, each awaited
  };
  // Replays every call into fresh tables of the database of `conninfo`.
  static Result Replay(const RecordCallLog& log, const std::string& conninfo) {
    Result r;
    PGconn* c = PQconnectdb(conninfo.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
      PQfinish(c);
      return r;
    }
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    for (int16_t t : log.Tables()) {
      const std::string n = "replay_t" + std::to_string(t);
      Exec(c, "DROP TABLE IF EXISTS " + n + "; CREATE TABLE " + n +
                  "(pos bigint PRIMARY KEY, k bytea, image bytea); CREATE INDEX " + n + "_k ON " + n + "(k, pos)");
      Prepare(c, n + "_i",
              "INSERT INTO " + n + " VALUES($1::bigint, $2, $3) ON CONFLICT (pos) DO UPDATE SET k = $2, image = $3");
      Prepare(c, n + "_u", "UPDATE " + n + " SET k = $2, image = $3 WHERE pos = $1::bigint");
      Prepare(c, n + "_d", "DELETE FROM " + n + " WHERE pos = $1::bigint");
      Prepare(c, n + "_r", "SELECT image FROM " + n + " WHERE pos = $1::bigint");
      Prepare(c, n + "_m", "SELECT image FROM " + n + " WHERE k >= $1 ORDER BY k, pos LIMIT 1");
    }
    Prepare(c, "replay_begin", "BEGIN");
    Prepare(c, "replay_commit", "COMMIT");
    const auto start = std::chrono::steady_clock::now();
    bool inUnit = false;
    for (const RecordCallLog::Call& call : log.Calls()) {
      if (call.kind == RecordCallLog::Kind::UnitEnd) {
        if (inUnit) Run(c, "replay_commit", r);
        inUnit = false;
        continue;
      }
      if (!inUnit) Run(c, "replay_begin", r);
      inUnit = true;
      const std::string n = "replay_t" + std::to_string(call.table);
      const std::string pos = std::to_string(call.pos);
      const char* values[3] = {pos.c_str(), call.key.data(), call.image.data()};
      int lengths[3] = {0, static_cast<int>(call.key.size()), static_cast<int>(call.image.size())};
      int formats[3] = {0, 1, 1};
      std::string name;
      int count = 1;
      switch (call.kind) {
        case RecordCallLog::Kind::Insert: name = n + "_i"; count = 3; break;
        case RecordCallLog::Kind::Update: name = n + "_u"; count = 3; break;
        case RecordCallLog::Kind::Delete: name = n + "_d"; break;
        case RecordCallLog::Kind::Read: name = n + "_r"; break;
        case RecordCallLog::Kind::Miss:
        case RecordCallLog::Kind::UnitEnd:
          name = n + "_m";
          values[0] = call.key.data();
          lengths[0] = static_cast<int>(call.key.size());
          formats[0] = 1;
          break;
      }
      PQclear(PQexecPrepared(c, name.c_str(), count, values, lengths, formats, 1));
      ++r.roundTrips;
    }
    if (inUnit) Run(c, "replay_commit", r);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PQfinish(c);
    return r;
  }

 private:
  static void Exec(PGconn* c, const std::string& sql) { PQclear(PQexec(c, sql.c_str())); }
  static void Prepare(PGconn* c, const std::string& name, const std::string& sql) {
    PQclear(PQprepare(c, name.c_str(), sql.c_str(), 0, nullptr));
  }
  static void Run(PGconn* c, const char* name, Result& r) {
    PQclear(PQexecPrepared(c, name, 0, nullptr, nullptr, nullptr, 1));
    ++r.roundTrips;
  }
};

}  // namespace ctb::bench
