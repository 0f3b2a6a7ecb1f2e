// The record calls of a transfer replayed as plain SQLite statements in one process: the floor
// the file back end is measured against. Each table is a plain table (pos INTEGER PRIMARY KEY,
// k BLOB, image BLOB) with an index on k; a write is one autocommitted statement, a successful
// read one lookup by position, a missed read one lookup by key.
#pragma once
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "bench/RecordCallLog.h"

namespace ctb::bench {

class SqliteReplay {
 public:
  // Replays every call into a fresh database at `path`; answers the seconds it took.
  static double ReplaySeconds(const RecordCallLog& log, const std::string& path) {
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    std::map<int16_t, Statements> st;
    for (int16_t t : log.Tables()) {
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
    for (const RecordCallLog::Call& c : log.Calls()) {
      Statements& s = st[c.table];
      sqlite3_stmt* q = nullptr;
      switch (c.kind) {
        case RecordCallLog::Kind::Insert:
          q = s.insert;
          sqlite3_bind_int64(q, 1, c.pos);
          sqlite3_bind_blob(q, 2, c.key.data(), static_cast<int>(c.key.size()), SQLITE_STATIC);
          sqlite3_bind_blob(q, 3, c.image.data(), static_cast<int>(c.image.size()), SQLITE_STATIC);
          break;
        case RecordCallLog::Kind::Update:
          q = s.update;
          sqlite3_bind_blob(q, 1, c.key.data(), static_cast<int>(c.key.size()), SQLITE_STATIC);
          sqlite3_bind_blob(q, 2, c.image.data(), static_cast<int>(c.image.size()), SQLITE_STATIC);
          sqlite3_bind_int64(q, 3, c.pos);
          break;
        case RecordCallLog::Kind::Delete:
          q = s.remove;
          sqlite3_bind_int64(q, 1, c.pos);
          break;
        case RecordCallLog::Kind::Read:
          q = s.read;
          sqlite3_bind_int64(q, 1, c.pos);
          break;
        case RecordCallLog::Kind::Miss:
          q = s.miss;
          sqlite3_bind_blob(q, 1, c.key.data(), static_cast<int>(c.key.size()), SQLITE_STATIC);
          break;
        case RecordCallLog::Kind::UnitEnd: continue;  // each write is autocommitted here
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
  struct Statements {
    sqlite3_stmt *insert = nullptr, *update = nullptr, *remove = nullptr, *read = nullptr, *miss = nullptr;
  };
};

}  // namespace ctb::bench
