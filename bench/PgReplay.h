// The record calls of a transfer replayed as plain libpq statements (prepared, one connection,
// each statement autocommitted) into plain tables (pos bigint PRIMARY KEY, k bytea, image
// bytea) with an index on (k, pos): the floor the PostgreSQL back end is measured against.
#pragma once
#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "recordengine/DbComponent.h"

namespace ctb::bench {

class PgReplay {
 public:
  void Record(const DbComponent::TraceEntry& e) {
    Kind kind;
    switch (e.operation) {
      case 2: kind = Kind::Insert; break;
      case 3: kind = Kind::Update; break;
      case 4: kind = Kind::Delete; break;
      case 1: case 22: case 27: return;  // close, get position, unlock: no data moves
      default: kind = e.status == 0 ? Kind::Read : Kind::Miss;
    }
    if (kind != Kind::Read && kind != Kind::Miss && e.status != 0) return;
    uint32_t pos = 0;
    if (e.posBlk.size() >= 4) std::memcpy(&pos, e.posBlk.data() + e.posBlk.size() - 4, 4);
    calls_.push_back({kind, e.table, pos, e.keyBuf,
                      kind == Kind::Read || kind == Kind::Miss ? std::string() : e.dataBuf});
  }
  size_t Count() const { return calls_.size(); }

  // Replays every call into fresh tables of the database of `conninfo`; seconds, -1 on failure.
  double ReplaySeconds(const std::string& conninfo) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
      PQfinish(c);
      return -1;
    }
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    std::set<int16_t> tables;
    for (const Call& call : calls_) tables.insert(call.table);
    for (int16_t t : tables) {
      const std::string n = "replay_t" + std::to_string(t);
      Exec(c, "DROP TABLE IF EXISTS " + n + "; CREATE TABLE " + n +
                  "(pos bigint PRIMARY KEY, k bytea, image bytea); CREATE INDEX " + n + "_k ON " + n + "(k, pos)");
      Prepare(c, n + "_i", "INSERT INTO " + n + " VALUES($1::bigint, $2, $3) ON CONFLICT (pos) DO UPDATE SET k = $2, image = $3");
      Prepare(c, n + "_u", "UPDATE " + n + " SET k = $2, image = $3 WHERE pos = $1::bigint");
      Prepare(c, n + "_d", "DELETE FROM " + n + " WHERE pos = $1::bigint");
      Prepare(c, n + "_r", "SELECT image FROM " + n + " WHERE pos = $1::bigint");
      Prepare(c, n + "_m", "SELECT image FROM " + n + " WHERE k >= $1 ORDER BY k, pos LIMIT 1");
    }
    const auto start = std::chrono::steady_clock::now();
    for (const Call& call : calls_) {
      const std::string n = "replay_t" + std::to_string(call.table);
      const std::string pos = std::to_string(call.pos);
      const char* values[3] = {pos.c_str(), call.key.data(), call.image.data()};
      int lengths[3] = {0, static_cast<int>(call.key.size()), static_cast<int>(call.image.size())};
      int formats[3] = {0, 1, 1};
      std::string name;
      int count = 1;
      switch (call.kind) {
        case Kind::Insert: name = n + "_i"; count = 3; break;
        case Kind::Update: name = n + "_u"; count = 3; break;
        case Kind::Delete: name = n + "_d"; break;
        case Kind::Read: name = n + "_r"; break;
        case Kind::Miss:
          name = n + "_m";
          values[0] = call.key.data();
          lengths[0] = static_cast<int>(call.key.size());
          formats[0] = 1;
          break;
      }
      PQclear(PQexecPrepared(c, name.c_str(), count, values, lengths, formats, 1));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PQfinish(c);
    return seconds;
  }

 private:
  enum class Kind { Insert, Update, Delete, Read, Miss };
  struct Call {
    Kind kind;
    int16_t table;
    int64_t pos;
    std::string key, image;
  };
  static void Exec(PGconn* c, const std::string& sql) { PQclear(PQexec(c, sql.c_str())); }
  static void Prepare(PGconn* c, const std::string& name, const std::string& sql) {
    PQclear(PQprepare(c, name.c_str(), sql.c_str(), 0, nullptr));
  }
  std::vector<Call> calls_;
};

}  // namespace ctb::bench
