// Record-manager file back end against plain SQLite: inserting, reading by key and walking
// 100,000 records of a 2,000-byte table. Both sides use the same schema (three indexed keys),
// the same journal settings (WAL, synchronous NORMAL) and one transaction per insert, as the
// record manager commits every call. CTB_BENCH_RECORDS changes the record count.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "recordengine/DbComponent.h"
#include "tests/recordengine/BtrTestSupport.h"

namespace {

using namespace ctb;
using namespace ctb::testing;

// Every image built by BenchRecord and every buffer sent to the component is this long, so both
// sides store the same 2,000 bytes per record.
constexpr uint16_t kBenchRecLen = 2000;

// An unset variable gives 100,000; so do non-numeric text (atoi answers 0) and non-positive
// values, e.g. "-5" or "abc".
int RecordCount() {
  const char* env = std::getenv("CTB_BENCH_RECORDS");
  const int n = env ? std::atoi(env) : 100000;
  return n > 0 ? n : 100000;
}

// Zero-padded to ten digits, e.g. 42 becomes "0000000042", so byte order matches numeric order and
// the id fills key 0 exactly.
std::string BenchId(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%010d", n);
  return buf;
}

// Key 0 unique (bytes 1-10), key 1 with duplicates (11-18), key 2 upper-case (19-38).
std::string BenchBuffer() {
  return CreationBuffer(kBenchRecLen, 3, {{0, 1, 10, 0x02}, {1, 11, 8, 0x03}, {2, 19, 20, 0x23}});
}

// Bytes 0-9 hold the id, 10-17 "GRP" plus n % 1000 in five digits, 18-37 "name " plus a ten-digit
// number plus five spaces; the rest stays 'x'. For n = 3 that is "0000000003", "GRP00003" and
// "name 0000000021     ".
std::string BenchRecord(int n) {
  std::string r(kBenchRecLen, 'x');
  r.replace(0, 10, BenchId(n));
  char group[16];
  // Only 1,000 distinct groups exist, so at the default count each key 1 value is shared by 100
  // records.
  std::snprintf(group, sizeof group, "GRP%05d", n % 1000);
  r.replace(10, 8, group);
  // n * 7 % 100003 scatters key 2 away from id order; at most 100,000 * 7 = 700,000, well inside
  // int.
  r.replace(18, 20, "name " + BenchId(n * 7 % 100003) + "     ");
  return r;
}

// One temporary folder holding both the component's file and plain.db, with an ARC subfolder
// created inside it.
class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ctb-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why the writable string buffer is passed.
    if (char* made = ::mkdtemp(pattern.data())) path = made;
    std::filesystem::create_directories(path + "/ARC");
  }
  ~BenchFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during static destruction.
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// Function-local static: created on first use, shared by both sides for the whole process, removed
// at exit.
BenchFolder& Folder() {
  static BenchFolder folder;
  return folder;
}

// Ids 0..n-1 in an order fixed by seed 42, so every run and both GetEqual benchmarks read the same
// sequence.
std::vector<int> ShuffledIds(int n) {
  std::vector<int> ids(n);
  std::iota(ids.begin(), ids.end(), 0);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(42));
  return ids;
}

// The "records" counter is what RatioReporter divides by to get a per-record time.
void CountRecords(benchmark::State& state, int n) {
  state.SetItemsProcessed(static_cast<int64_t>(n) * state.iterations());
  state.counters["records"] = n;
}

// ---- the component --------------------------------------------------------------------------

struct ComponentSide {
  PathMap paths;
  std::unique_ptr<StoreComponent> db;
  std::unique_ptr<BtrClient> client;
  // Drive C is mapped to the bench folder before the component is built; the catalog is set before
  // the file is created, and the client opens the file last.
  ComponentSide() {
    paths.SetDrive('C', Folder().path);
    db = std::make_unique<DbComponent>(paths);
    db->SetFileCatalog(TestCatalog(BenchBuffer()));
    std::string blk(kPosBlkLength, ' ');
    db->MyBtrCall_CreateExt(kBigFile, true, blk);
    client = std::make_unique<BtrClient>(*db);
    client->Open(kBigFile);
  }
};
// Static, so the file is built once: GetEqual and Walk read what BM_Component_Insert wrote earlier
// in the same process, and registration order runs Insert first.
ComponentSide& Component() {
  static ComponentSide side;
  return side;
}

// Registered with one iteration, so each of the n records is inserted once.
void BM_Component_Insert(benchmark::State& state) {
  const int n = RecordCount();
  auto& c = *Component().client;
  const std::string key(10, ' ');
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      if (c.Call(2, 0, key, BenchRecord(i)) != 0) state.SkipWithError("insert failed");
    }
  }
  CountRecords(state, n);
}

// Each id is read once per iteration by its key 0 value, into a zeroed buffer of record length.
void BM_Component_GetEqual(benchmark::State& state) {
  const int n = RecordCount();
  auto& c = *Component().client;
  const auto ids = ShuffledIds(n);
  const std::string empty(kBenchRecLen, '\0');
  for (auto _ : state) {
    for (int id : ids) {
      if (c.Call(5, 0, BenchId(id), empty) != 0) state.SkipWithError("get equal failed");
    }
  }
  CountRecords(state, n);
}

void BM_Component_Walk(benchmark::State& state) {
  const int n = RecordCount();
  auto& c = *Component().client;
  const std::string empty(kBenchRecLen, '\0');
  const std::string key(10, '\0');
  for (auto _ : state) {
    int seen = 0;
    // The first call starts the walk; each following call passes back the client's key from the
    // previous call, counting successes until a non-zero status ends it.
    for (int16_t s = c.Call(12, 0, key, empty); s == 0; s = c.Call(6, 0, c.key, empty)) ++seen;
    // Holds only if the file contains exactly n records, i.e. Insert ran once with the same
    // CTB_BENCH_RECORDS.
    if (seen != n) state.SkipWithError("walk saw the wrong number of records");
  }
  CountRecords(state, n);
}

// ---- plain SQLite ---------------------------------------------------------------------------

struct SqliteSide {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* walk = nullptr;
  sqlite3_stmt* next = nullptr;
  // The schema mirrors the component's three keys: key0 unique, key1 and key2 indexed together
  // with pos so duplicates stay in insertion order.
  SqliteSide() {
    const std::string path = Folder().path + "/plain.db";
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE records(pos INTEGER PRIMARY KEY AUTOINCREMENT, image BLOB NOT NULL,"
                 " version INTEGER NOT NULL DEFAULT 0, key0 BLOB, key1 BLOB, key2 BLOB);"
                 "CREATE UNIQUE INDEX records_key0 ON records(key0);"
                 "CREATE INDEX records_key1 ON records(key1, pos);"
                 "CREATE INDEX records_key2 ON records(key2, pos);",
                 nullptr, nullptr, nullptr);
    // Positions are assigned by SQLite; only the image and the three key slices are bound.
    sqlite3_prepare_v2(db, "INSERT INTO records(image, key0, key1, key2) VALUES (?1, ?2, ?3, ?4)", -1, &insert,
                       nullptr);
    sqlite3_prepare_v2(db, "SELECT pos, image FROM records WHERE key0 = ?1", -1, &get, nullptr);
    sqlite3_prepare_v2(db, "SELECT pos, image FROM records ORDER BY key0", -1, &walk, nullptr);
    // The row-value comparison resumes strictly after the last row seen. E.g. after key0
    // "0000000004" it returns the row with the next larger key0.
    sqlite3_prepare_v2(db,
                       "SELECT pos, image, key0 FROM records WHERE (key0, pos) > (?1, ?2) ORDER BY key0, pos LIMIT 1",
                       -1, &next, nullptr);
  }
  // Runs at process exit, because the side is a function-local static.
  ~SqliteSide() {
    sqlite3_finalize(insert);
    sqlite3_finalize(get);
    sqlite3_finalize(walk);
    sqlite3_finalize(next);
    sqlite3_close(db);
  }
};
SqliteSide& Plain() {
  static SqliteSide side;
  return side;
}

// Each insert runs in autocommit, i.e. one transaction per record, as the component does.
void BM_Sqlite_Insert(benchmark::State& state) {
  const int n = RecordCount();
  auto& p = Plain();
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      const std::string r = BenchRecord(i);
      std::string upper = r.substr(18, 20);
      // Key 2 is stored upper-cased, as the component's key 2 is declared, e.g. "name 0000000021
      // " becomes "NAME 0000000021     ".
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      sqlite3_bind_blob(p.insert, 1, r.data(), static_cast<int>(r.size()), SQLITE_STATIC);
      sqlite3_bind_blob(p.insert, 2, r.data(), 10, SQLITE_STATIC);
      sqlite3_bind_blob(p.insert, 3, r.data() + 10, 8, SQLITE_STATIC);
      sqlite3_bind_blob(p.insert, 4, upper.data(), 20, SQLITE_STATIC);
      // Repeating the same ids would break the unique index on key0, which is one reason for the
      // single iteration.
      if (sqlite3_step(p.insert) != SQLITE_DONE) state.SkipWithError("insert failed");
      sqlite3_reset(p.insert);
    }
  }
  CountRecords(state, n);
}

void BM_Sqlite_GetEqual(benchmark::State& state) {
  const int n = RecordCount();
  auto& p = Plain();
  const auto ids = ShuffledIds(n);
  std::string image;
  for (auto _ : state) {
    for (int id : ids) {
      const std::string key = BenchId(id);
      sqlite3_bind_blob(p.get, 1, key.data(), 10, SQLITE_STATIC);
      if (sqlite3_step(p.get) != SQLITE_ROW) state.SkipWithError("get failed");
      // Copying the image makes SQLite pay for bringing the 2,000 bytes out, as the component
      // does.
      image.assign(static_cast<const char*>(sqlite3_column_blob(p.get, 1)), sqlite3_column_bytes(p.get, 1));
      sqlite3_reset(p.get);
    }
  }
  CountRecords(state, n);
}

void BM_Sqlite_Walk(benchmark::State& state) {
  const int n = RecordCount();
  auto& p = Plain();
  std::string image;
  for (auto _ : state) {
    int seen = 0;
    // One statement is stepped across every row; the reset after it lets the next iteration start
    // again from the first row.
    while (sqlite3_step(p.walk) == SQLITE_ROW) {
      image.assign(static_cast<const char*>(sqlite3_column_blob(p.walk, 1)), sqlite3_column_bytes(p.walk, 1));
      ++seen;
    }
    sqlite3_reset(p.walk);
    if (seen != n) state.SkipWithError("walk saw the wrong number of records");
  }
  CountRecords(state, n);
}

// The walk as the record manager must do it, one short query per record, in plain SQLite: the
// floor of a walk that keeps no statement open between calls.
void BM_Sqlite_WalkByQuery(benchmark::State& state) {
  const int n = RecordCount();
  auto& p = Plain();
  std::string image, key;
  for (auto _ : state) {
    int seen = 0;
    int64_t pos = 0;
    key.assign("");
    for (;;) {
      sqlite3_bind_blob(p.next, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      sqlite3_bind_int64(p.next, 2, pos);
      if (sqlite3_step(p.next) != SQLITE_ROW) break;
      // Position, image and key are copied before the reset, because column pointers are valid
      // only until the statement is stepped again or reset.
      pos = sqlite3_column_int64(p.next, 0);
      image.assign(static_cast<const char*>(sqlite3_column_blob(p.next, 1)), sqlite3_column_bytes(p.next, 1));
      key.assign(static_cast<const char*>(sqlite3_column_blob(p.next, 2)), sqlite3_column_bytes(p.next, 2));
      sqlite3_reset(p.next);
      ++seen;
    }
    // The last step returned no row; the reset readies the statement for the next iteration.
    sqlite3_reset(p.next);
    if (seen != n) state.SkipWithError("walk saw the wrong number of records");
  }
  CountRecords(state, n);
}

// Inserts run once and reads three times, in this order, since the reads depend on the inserted
// records.
BENCHMARK(BM_Component_Insert)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite_Insert)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Component_GetEqual)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite_GetEqual)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Component_Walk)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite_Walk)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite_WalkByQuery)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the component / plain SQLite ratio per operation after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      const double items = run.counters.count("records") ? run.counters.at("records").value : 0;
      if (items <= 0 || run.iterations == 0) continue;
      // real_accumulated_time covers all iterations, e.g. 0.6 s over 3 iterations of 100,000
      // records gives 0.6e9 / 3 / 100,000 = 2,000 ns.
      const double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations) / items;
      nsPerOp_[run.run_name.function_name] = ns;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nper record: component vs plain SQLite\n");
    for (const char* op : {"Insert", "GetEqual", "Walk"}) {
      // operator[] answers 0 for a benchmark that did not report, and the check below then skips
      // that pair; a ratio above 1 means the component was slower.
      const double c = nsPerOp_[std::string("BM_Component_") + op];
      const double s = nsPerOp_[std::string("BM_Sqlite_") + op];
      if (c > 0 && s > 0) std::printf("%-9s component %8.0f ns  sqlite %8.0f ns  ratio %.2f\n", op, c, s, c / s);
    }
    // The component walk is also set against the one-query-per-record walk, which is how the
    // component has to move.
    const double c = nsPerOp_["BM_Component_Walk"], q = nsPerOp_["BM_Sqlite_WalkByQuery"];
    if (c > 0 && q > 0) {
      std::printf("Walk      component %8.0f ns  sqlite, one query per record %8.0f ns  ratio %.2f\n", c, q, c / q);
    }
  }

 private:
  std::map<std::string, double> nsPerOp_;
};

}  // namespace

// Passing the custom reporter makes the ratio table print after the console results.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
