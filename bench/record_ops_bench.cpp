// Insert, update and keyed read of declaration records (420 bytes, 6-byte key) through the
// record operations and the SQLite file back end, beside the same work done with plain SQLite
// statements on the same images. Compare items_per_second of each pair.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "tests/fixtures/recops/RecordOpsFixture.h"

namespace {

using ctb::recops::RecordEngine;

// Six zero-padded digits of n mod 1,000,000, e.g. 42 becomes "000042" and 1,234,567 becomes
// "234567", so 1 and 1,000,001 share a key.
std::string Number(int64_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%06lld", static_cast<long long>(n % 1000000));
  return text;
}

// A declaration with number n in the area of table 1.
void PrepareDeclaration(RecordEngine& e, int64_t n) {
  e.area.AreaSetKeyPadre(1, Number(n));
  e.area.AreaClear(1);
  e.area.AreaNewRecord(1);
  // Every declaration gets the same value here, so records differ only in their number.
  e.area.AreaOf(1)->CampoString(248, 16, false, "RSSMRA80A01H501U");
}

// The raw baseline: one table of positions, images and key values, as the back end keeps them.
class RawStore {
 public:
  // Same journal settings as the back end; the index is unique on (k0, pos), and since pos is
  // already unique, duplicate k0 values are accepted.
  explicit RawStore(const std::filesystem::path& file) {
    sqlite3_open(file.c_str(), &db_);
    sqlite3_exec(db_,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE records(pos INTEGER PRIMARY KEY, image BLOB, k0 BLOB);"
                 "CREATE UNIQUE INDEX k0 ON records(k0, pos);",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db_, "INSERT INTO records(image, k0) VALUES(?, ?)", -1, &insert_, nullptr);
    sqlite3_prepare_v2(db_, "UPDATE records SET image = ?, k0 = ? WHERE pos = ?", -1, &update_, nullptr);
    // With duplicates, the row with the lowest position for that key is answered.
    sqlite3_prepare_v2(db_, "SELECT pos, image FROM records WHERE k0 = ? ORDER BY k0, pos LIMIT 1",
                       -1, &select_, nullptr);
  }
  ~RawStore() {
    sqlite3_finalize(insert_);
    sqlite3_finalize(update_);
    sqlite3_finalize(select_);
    sqlite3_close(db_);
  }
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller can change its strings right
  // after; the returned rowid is the position BM_RawUpdate updates.
  int64_t Insert(const std::string& image, const std::string& key) {
    sqlite3_bind_blob(insert_, 1, image.data(), static_cast<int>(image.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert_, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert_);
    sqlite3_reset(insert_);
    return sqlite3_last_insert_rowid(db_);
  }
  void Update(int64_t pos, const std::string& image, const std::string& key) {
    sqlite3_bind_blob(update_, 1, image.data(), static_cast<int>(image.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(update_, 2, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(update_, 3, pos);
    sqlite3_step(update_);
    sqlite3_reset(update_);
  }
  // An empty string means no row matched; BM_RawGetEqual treats it as a failed read.
  std::string Read(const std::string& key) {
    sqlite3_bind_blob(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    std::string image;
    if (sqlite3_step(select_) == SQLITE_ROW)
      image.assign(static_cast<const char*>(sqlite3_column_blob(select_, 1)),
                   static_cast<size_t>(sqlite3_column_bytes(select_, 1)));
    sqlite3_reset(select_);
    return image;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
};

// Keys 1 to 2,000 are loaded before timing starts in both GetEqual benchmarks.
constexpr int kPreloaded = 2000;

// A fixed 5,000 iterations keeps every number 1..5,000 distinct under Number's six digits.
void BM_NewindInsert(benchmark::State& state) {
  RecordEngine e;
  int64_t n = 0;
  for (auto _ : state) {
    PrepareDeclaration(e, ++n);
    e.area.g_iTab = 1;
    std::string pos, key;
    if (e.newind->InsertRec(pos, 1, key) != 0) state.SkipWithError("insert failed");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RawInsert(benchmark::State& state) {
  RecordEngine e;  // the same temporary folder arrangement
  RawStore raw(e.inst.root / "raw.db");
  PrepareDeclaration(e, 0);
  std::string image = e.area.AreaGetValue(1);
  int64_t n = 0;
  for (auto _ : state) {
    const std::string key = Number(++n);
    // Bytes 1-6 of the image carry the key, so image and key stay consistent, as in a real
    // declaration.
    image.replace(1, 6, key);
    raw.Insert(image, key);
  }
  state.SetItemsProcessed(state.iterations());
}

// One record is inserted before timing; each iteration changes one value and rewrites that same
// position.
void BM_NewindUpdate(benchmark::State& state) {
  RecordEngine e;
  PrepareDeclaration(e, 1);
  e.area.g_iTab = 1;
  std::string pos, key;
  e.newind->InsertRec(pos, 1, key);
  int64_t n = 0;
  for (auto _ : state) {
    e.area.AreaOf(1)->CampoLong(300, static_cast<int32_t>(++n));
    if (e.newind->UpdateRec(pos, 1, key) != 0) state.SkipWithError("update failed");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RawUpdate(benchmark::State& state) {
  RecordEngine e;
  RawStore raw(e.inst.root / "raw.db");
  PrepareDeclaration(e, 1);
  std::string image = e.area.AreaGetValue(1);
  const int64_t pos = raw.Insert(image, Number(1));
  int64_t n = 0;
  for (auto _ : state) {
    const std::string value = std::to_string(++n);
    // Replacing value.size() bytes with value keeps the image length fixed while the number grows
    // from one digit to several.
    image.replace(150, value.size(), value);
    raw.Update(pos, image, Number(1));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_NewindGetEqual(benchmark::State& state) {
  RecordEngine e;
  for (int i = 1; i <= kPreloaded; ++i) {
    PrepareDeclaration(e, i);
    e.area.g_iTab = 1;
    std::string pos, key;
    e.newind->InsertRec(pos, 1, key);
  }
  // random() % kPreloaded is 0..1999, so keys run 1..2,000; the raw side uses the same seed and
  // reads the same key sequence.
  std::mt19937 random(7);
  for (auto _ : state) {
    e.area.g_iTab = 1;
    std::string pos, key;
    if (e.newind->GetEqual(pos, 1, Number(1 + random() % kPreloaded), key) != 0)
      state.SkipWithError("read failed");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RawGetEqual(benchmark::State& state) {
  RecordEngine e;
  RawStore raw(e.inst.root / "raw.db");
  PrepareDeclaration(e, 0);
  std::string image = e.area.AreaGetValue(1);
  for (int i = 1; i <= kPreloaded; ++i) {
    image.replace(1, 6, Number(i));
    raw.Insert(image, Number(i));
  }
  std::mt19937 random(7);
  for (auto _ : state) {
    if (raw.Read(Number(1 + random() % kPreloaded)).empty()) state.SkipWithError("read failed");
  }
  state.SetItemsProcessed(state.iterations());
}

// Inserts run a fixed count; update and read let the library choose how many iterations.
BENCHMARK(BM_NewindInsert)->Iterations(5000)->UseRealTime();
BENCHMARK(BM_RawInsert)->Iterations(5000)->UseRealTime();
BENCHMARK(BM_NewindUpdate)->UseRealTime();
BENCHMARK(BM_RawUpdate)->UseRealTime();
BENCHMARK(BM_NewindGetEqual)->UseRealTime();
BENCHMARK(BM_RawGetEqual)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
