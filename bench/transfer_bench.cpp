// Transfers a generated company (by default 1,000 declarations and one record per declaration
// in each of the 33 export files) into a fresh kit installation on the SQLite back end, and
// reports records per second and the peak memory of the process, beside the same record calls
// replayed as plain SQLite statements; and the same on the PostgreSQL back end beside a plain
// libpq replay, when the test server's CTB2IMP_PG_* variables are set (scripts/pg-test-server).
// CTB_BENCH_DECLARATIONS changes the number of declarations.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "driver/ExportFiles.h"
#include "driver/TransferDriver.h"
#include "driver/TransferState.h"
#include "kit/Kit.h"
#include "platform/MessageBox.h"
#include "platform/PathMap.h"
#include "recordengine/DbComponent.h"
#include "recordengine/RecordEnv.h"
#include "recordengine/RecordLocks.h"
#include "records/RecordEngine.h"
#include "bench/PgReplay.h"
#include "bench/SqliteReplay.h"
#include "recordengine/PgComponent.h"
#include "report/ForcedRegister.h"
#include "report/TransferReport.h"
#include "services/Lib_UTIWIN2.h"
#include "startup/DriverModules.h"
#include "startup/QUORVA_.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;
constexpr const char* kBase = "\\ZEFIR-STD\\2024\\IMP-2024";

int Declarations() {
  const char* v = std::getenv("CTB_BENCH_DECLARATIONS");
  const int n = v != nullptr ? std::atoi(v) : 1000;
  return n > 0 && n <= 999999 ? n : 1000;
}

std::string FiscalCode(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%011d", 10000000 + i);
  return buf;
}

// Every module of a run over a fresh installation.
struct Company {
  fs::path root;
  RecordingMessageBox box;
  PathMap paths;
  Lib_UTIWIN2 utiwin{box, paths};
  RecordEnvValues env;
  NoRecordLocks locks;
  // The record calls, kept when `trace` is set, for the plain-SQLite replay.
  bool trace = false;
  bench::SqliteReplay replay;
  // With a libpq connection string the archives are tables of that database.
  std::string postgres;
  bench::PgReplay pgReplay;
  RecordEngine engine{utiwin, box, paths, env, locks,
                      [this] {
                        std::unique_ptr<DbComponent> component;
                        if (postgres.empty()) component = std::make_unique<DbComponent>(paths);
                        else component = std::make_unique<PgComponent>(paths, postgres);
                        if (trace) component->Trace = [this](const DbComponent::TraceEntry& e) {
                          if (postgres.empty()) replay.Record(e);
                          else pgReplay.Record(e);
                        };
                        return component;
                      },
                      [this] { return state.TipoContribuente; }};
  ForcedRegister reg{paths, utiwin, box};
  TransferState state{reg, engine.Gesbuf};
  QUORVA_ run;
  TransferReport report{paths};
  std::unique_ptr<TransferModules> modules;
  std::unique_ptr<TransferDriver> driver;
  int64_t records = 0;

  bool Build(int declarations) {
    std::random_device rd;
    root = fs::temp_directory_path() / ("ctb_bench_" + std::to_string(rd()));
    kit::KitOptions options;
    options.postgres = postgres;
    if (!kit::WriteInstallation(root, options).empty()) return false;
    const kit::InstallPaths ip = kit::PathsOf(root, {});
    fs::create_directories(root / "export");
    fs::create_directories(ip.driveDir / "ZEFIR-STD" / "LOG");
    paths.SetDrive('C', ip.driveDir.string());
    paths.SetDrive('D', (root / "export").string());
    paths.SetCurrentDrive('C');
    utiwin.Suppressed = true;
    utiwin.SetExitHandler([](int) {});
    utiwin.LoadMessages(std::string("C:") + kBase + "\\MESSAGGI.XML");
    if (!engine.LoadSets("C:", kBase)) return false;
    engine.Area.AreasCreate();
    engine.Area.AreaSetOptionsAll(true, true);
    env.Drive = "C:";
    env.Archivi = std::string(kBase) + "\\ARCHIVI";
    env.Pattern = env.Archivi + "\\xxxxx";
    env.User = 7;
    env.Pid = 1;
    engine.Sql.SetNumArc("00001");
    if (!engine.Sql.DbSqlCreate()) return false;
    engine.CreateTables();
    run.Source = SourceLocation{"D", "\\"};
    run.Opzione5 = "1";
    run.UserNumber = 7;
    if (!report.Create("C:\\ZEFIR-STD\\LOG\\IMPOR007.TXT")) return false;
    modules = std::make_unique<TransferModules>(DriverModules(engine, run, utiwin, paths, report, reg, state));
    modules->ReadLockOrCreate = [this] { return ReadLockOrCreate(); };
    modules->CompanyFolder = std::string("C:") + kBase + "\\ARCHIVI\\00001\\";
    driver = std::make_unique<TransferDriver>(*modules);
    WriteExports(declarations);
    return true;
  }

  int16_t ReadLockOrCreate() {
    const int16_t t = engine.Area.g_iTab;
    const std::string key = engine.Keys.FormKey(1);
    std::string pos = Lib_AREA::EmptyPos(), out;
    int16_t st = engine.Newind.GetEqual(pos, 1, key, out, opcode::kLockBias);
    if (st == 0) {
      engine.Area.AreaSetPos(t, pos);
      return 0;
    }
    engine.Area.AreaResetPos(t);
    engine.Area.AreaNewRecord(t);
    if (st != 4) return st;
    if ((st = engine.Newind.InsertRec(pos, 1, out)) != 0) return st;
    st = engine.Newind.GetEqual(pos, 1, key, out, opcode::kLockBias);
    engine.Area.AreaSetPos(t, pos);
    return st == 0 ? 4 : 999;
  }

  void WriteExports(int declarations) {
    std::mt19937 rng(42);
    for (const ExportFile& f : ExportFilesCheckOrder()) {
      const int length = engine.Confind.NRTABLEN(f.table);
      std::ofstream out(root / "export" / f.name, std::ios::binary);
      for (int i = 1; i <= declarations; ++i) {
        std::string r(static_cast<size_t>(length), ' ');
        r.replace(3, 11, FiscalCode(i));
        r.replace(20, 8, "01012023");
        r.replace(28, 8, "31122023");
        if (f.table == 801) {
          r[48] = '0';
          r[49] = '0';
        } else {
          // A few amounts in the first columns of the section data.
          for (int a = 0; a < 4 && 37 + 12 * (a + 1) <= length; ++a) {
            const std::string v = std::to_string(rng() % 100000) + ".50";
            r.replace(37 + 12 * a + (12 - v.size()), v.size(), v);
          }
        }
        out << r << "\r\n";
        ++records;
      }
    }
  }

  ~Company() {
    driver.reset();
    engine.CloseArchives();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_TransferCompany(benchmark::State& st) {
  const int declarations = Declarations();
  for (auto _ : st) {
    st.PauseTiming();
    auto company = std::make_unique<Company>();
    if (!company->Build(declarations)) {
      st.SkipWithError("installation could not be built");
      return;
    }
    st.ResumeTiming();
    const int check = company->driver->RunTransfer();
    st.PauseTiming();
    if (check != kFilesUsable) st.SkipWithError("export files refused");
    st.counters["records"] = static_cast<double>(company->records);
    st.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(company->records), benchmark::Counter::kIsRate);
    company.reset();
    st.ResumeTiming();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  st.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(BM_TransferCompany)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same company's record calls, kept during an untimed transfer, replayed as plain SQLite
// statements in one process: the floor of the record operations without the record manager's
// semantics (keys, currency, locks, descriptors).
void BM_PlainSqliteReplay(benchmark::State& st) {
  const int declarations = Declarations();
  for (auto _ : st) {
    st.PauseTiming();
    auto company = std::make_unique<Company>();
    company->trace = true;
    if (!company->Build(declarations) || company->driver->RunTransfer() != kFilesUsable) {
      st.SkipWithError("transfer could not run");
      return;
    }
    const double seconds = company->replay.ReplaySeconds((company->root / "replay.db").string());
    st.SetIterationTime(seconds);
    st.counters["calls"] = static_cast<double>(company->replay.Count());
    st.counters["records_per_s"] = static_cast<double>(company->records) / seconds;
    company.reset();
    st.ResumeTiming();
  }
}

BENCHMARK(BM_PlainSqliteReplay)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

// A fresh schema of the test server for one run: its connection string, empty without server.
std::string PgBenchSchema() {
  const char* port = std::getenv("CTB2IMP_PG_PORT");
  const char* user = std::getenv("CTB2IMP_PG_USER");
  const char* password = std::getenv("CTB2IMP_PG_PASSWORD");
  const char* studio = std::getenv("CTB2IMP_PG_STUDIO");
  if (!port || !user || !password || !studio) return {};
  ::setenv("PGPASSWORD", password, 1);
  const std::string server = std::string("host=127.0.0.1 port=") + port + " user=" + user + " dbname=MRSTUDIO-" + studio;
  static int run = 0;
  const std::string schema = "bench" + std::to_string(::getpid()) + "_" + std::to_string(run++);
  PGconn* c = PQconnectdb(server.c_str());
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  PQclear(PQexec(c, ("DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema).c_str()));
  PQfinish(c);
  return server + " options='-csearch_path=" + schema + "'";
}

// The transfer with the company's archives on the PostgreSQL server.
void BM_TransferCompanyPostgres(benchmark::State& st) {
  const int declarations = Declarations();
  for (auto _ : st) {
    st.PauseTiming();
    auto company = std::make_unique<Company>();
    company->postgres = PgBenchSchema();
    if (company->postgres.empty()) {
      st.SkipWithError("no PostgreSQL test server (eval \"$(scripts/pg-test-server start)\")");
      return;
    }
    if (!company->Build(declarations)) {
      st.SkipWithError("installation could not be built");
      return;
    }
    st.ResumeTiming();
    const int check = company->driver->RunTransfer();
    st.PauseTiming();
    if (check != kFilesUsable) st.SkipWithError("export files refused");
    st.counters["records"] = static_cast<double>(company->records);
    st.counters["records_per_s"] =
        benchmark::Counter(static_cast<double>(company->records), benchmark::Counter::kIsRate);
    company.reset();
    st.ResumeTiming();
  }
}

BENCHMARK(BM_TransferCompanyPostgres)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same company's record calls on PostgreSQL replayed as plain libpq statements.
void BM_PlainLibpqReplay(benchmark::State& st) {
  const int declarations = Declarations();
  for (auto _ : st) {
    st.PauseTiming();
    auto company = std::make_unique<Company>();
    company->postgres = PgBenchSchema();
    company->trace = true;
    if (company->postgres.empty() || !company->Build(declarations) ||
        company->driver->RunTransfer() != kFilesUsable) {
      st.SkipWithError("transfer could not run (is the PostgreSQL test server up?)");
      return;
    }
    const double seconds = company->pgReplay.ReplaySeconds(company->postgres);
    if (seconds < 0) {
      st.SkipWithError("replay could not connect");
      return;
    }
    st.SetIterationTime(seconds);
    st.counters["calls"] = static_cast<double>(company->pgReplay.Count());
    st.counters["records_per_s"] = static_cast<double>(company->records) / seconds;
    company.reset();
    st.ResumeTiming();
  }
}

BENCHMARK(BM_PlainLibpqReplay)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

}  // namespace
}  // namespace ctb

BENCHMARK_MAIN();
