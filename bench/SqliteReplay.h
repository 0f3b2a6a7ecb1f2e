// The record calls of a transfer, kept as they were answered and replayed as plain SQLite
// statements in one process: the floor the file back end is measured against. Each table is a
// plain table (pos INTEGER PRIMARY KEY, k BLOB, image BLOB) with an index on k; a write is one
// autocommitted statement, a successful read one lookup by position, a missed read one lookup
// by key.
#pragma once
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "recordengine/DbComponent.h"

namespace ctb::bench {

class SqliteReplay {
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
    calls_.push_back({kind, e.table, Position(e.posBlk), e.keyBuf, kind == Kind::Read || kind == Kind::Miss ? std::string() : e.dataBuf});
  }
  size_t Count() const { return calls_.size(); }

  // Replays every call into a fresh database at `path`; answers the seconds it took.
  double ReplaySeconds(const std::string& path) {
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    std::set<int16_t> tables;
    for (const Call& c : calls_) tables.insert(c.table);
    std::map<int16_t, Statements> st;
    for (int16_t t : tables) {
      const std::string name = "t" + std::to_string(t);
      sqlite3_exec(db, ("CREATE TABLE " + name + "(pos INTEGER PRIMARY KEY, k BLOB, image BLOB);CREATE INDEX " +
                        name + "_k ON " + name + "(k, pos);").c_str(), nullptr, nullptr, nullptr);
      Statements& s = st[t];
      sqlite3_prepare_v2(db, ("INSERT OR REPLACE INTO " + name + " VALUES(?,?,?)").c_str(), -1, &s.insert, nullptr);
      sqlite3_prepare_v2(db, ("UPDATE " + name + " SET k=?, image=? WHERE pos=?").c_str(), -1, &s.update, nullptr);
      sqlite3_prepare_v2(db, ("DELETE FROM " + name + " WHERE pos=?").c_str(), -1, &s.remove, nullptr);
      sqlite3_prepare_v2(db, ("SELECT image FROM " + name + " WHERE pos=?").c_str(), -1, &s.read, nullptr);
      sqlite3_prepare_v2(db, ("SELECT image FROM " + name + " WHERE k>=? ORDER BY k, pos LIMIT 1").c_str(), -1,
                         &s.miss, nullptr);
    }
    const auto start = std::chrono::steady_clock::now();
    for (const Call& c : calls_) {
      Statements& s = st[c.table];
      sqlite3_stmt* q = nullptr;
      switch (c.kind) {
        case Kind::Insert:
          q = s.insert;
          sqlite3_bind_int64(q, 1, c.pos);
          sqlite3_bind_blob(q, 2, c.key.data(), static_cast<int>(c.key.size()), SQLITE_STATIC);
          sqlite3_bind_blob(q, 3, c.image.data(), static_cast<int>(c.image.size()), SQLITE_STATIC);
          break;
        case Kind::Update:
          q = s.update;
          sqlite3_bind_blob(q, 1, c.key.data(), static_cast<int>(c.key.size()), SQLITE_STATIC);
          sqlite3_bind_blob(q, 2, c.image.data(), static_cast<int>(c.image.size()), SQLITE_STATIC);
          sqlite3_bind_int64(q, 3, c.pos);
          break;
        case Kind::Delete:
          q = s.remove;
          sqlite3_bind_int64(q, 1, c.pos);
          break;
        case Kind::Read:
          q = s.read;
          sqlite3_bind_int64(q, 1, c.pos);
          break;
        case Kind::Miss:
          q = s.miss;
          sqlite3_bind_blob(q, 1, c.key.data(), static_cast<int>(c.key.size()), SQLITE_STATIC);
          break;
      }
      while (sqlite3_step(q) == SQLITE_ROW) {
      }
      sqlite3_reset(q);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto& [t, s] : st)
      for (sqlite3_stmt* q : {s.insert, s.update, s.remove, s.read, s.miss}) sqlite3_finalize(q);
    sqlite3_close(db);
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
  struct Statements {
    sqlite3_stmt *insert = nullptr, *update = nullptr, *remove = nullptr, *read = nullptr, *miss = nullptr;
  };
  // The record position the component left in the last 4 bytes of the position block.
  static int64_t Position(const std::string& posBlk) {
    uint32_t pos = 0;
    if (posBlk.size() >= 4) std::memcpy(&pos, posBlk.data() + posBlk.size() - 4, 4);
    return pos;
  }
  std::vector<Call> calls_;
};

}  // namespace ctb::bench
