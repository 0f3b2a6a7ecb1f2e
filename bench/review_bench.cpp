// The cost of seeing before and after: a generated company (CTB_BENCH_DECLARATIONS, default
// 1,000 declarations with one record each in the 33 export files) is transferred once untimed,
// then transferred again timed in four ways on the SQLite back end:
//   BM_PlainRun       the record engine's own component (the baseline);
//   BM_ChangeList     the component watched and the change list written;
//   BM_RealRun        a real run as the program makes it: change list, undo snapshot before the
//                     first write and digest after the last;
//   BM_SimulatedRun   a simulated run: private copy of the company, change list, copy removed.
// Compare each with BM_PlainRun of the same run (ratios printed as counters). With the test
// server's CTB2IMP_PG_* variables set (scripts/pg-test-server) BM_PgPlainRun, BM_PgRealRun and
// BM_PgSimulatedRun do the same with the archives on PostgreSQL (the undo keeps the company's
// rows in the database, the simulation works on temporary copies of the tables).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench/GeneratedExports.h"
#include "driver/ExportFiles.h"
#include "driver/TransferDriver.h"
#include "kit/Kit.h"
#include "platform/Lib_UTIWIN2.h"
#include "platform/MessageBox.h"
#include "platform/PathMap.h"
#include "recordengine/DbComponent.h"
#include "recordengine/PgComponent.h"
#include "recordengine/RecordEnv.h"
#include "recordengine/RecordLocks.h"
#include "recordengine/RecordingComponent.h"
#include "records/RecordModules.h"
#include "report/ChangeList.h"
#include "report/ForcedRegister.h"
#include "report/TransferReport.h"
#include "archives/PgArchiveStore.h"
#include "archives/RunSnapshot.h"
#include "startup/DriverModules.h"
#include "startup/QUORVA_.h"
#include "startup/Simulation.h"
#include "tests/fixtures/install/EngineLocks.h"
#include "tests/fixtures/install/InstallationSetup.h"
#include "tests/recordengine/BackendsUnderTest.h"
#include "transfer/TransferState.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

enum class Mode { kPlain, kChangeList, kReal, kSimulated };

int Declarations() {
  const char* v = std::getenv("CTB_BENCH_DECLARATIONS");
  const int n = v != nullptr ? std::atoi(v) : 1000;
  return n > 0 && n <= 999999 ? n : 1000;
}


struct Company {
  Company(Mode m, std::string pg = {}) : mode(m), postgres(std::move(pg)) {}
  Mode mode;
  std::string postgres;  // a libpq connection string: the archives are tables of that database
  fs::path root, companyDir;
  RecordingMessageBox box;
  PathMap paths;
  Lib_UTIWIN2 utiwin{box, paths};
  RecordEnvValues env;
  NoRecordLocks locks;
  bool watched = false;  // the component is watched from the timed transfer on
  RecordModules engine{utiwin, box, paths, env, locks, [this] { return Component(); },
                       [this] { return state.TipoContribuente; }};
  testinstall::EngineLocks runLocks{utiwin, box, paths, engine};
  ForcedRegister reg{paths, utiwin, box};
  TransferState state{reg, engine.Gesbuf};
  ChangeList changes{engine.Getvet, [this] { return ChangeContext{state.NumDich, state.CodFisc, state.SectionCode}; }};
  Simulation simulation{paths};
  QUORVA_ run;
  TransferReport report{paths};
  int64_t records = 0;

  std::unique_ptr<DatabaseComponent> Component() {
    std::unique_ptr<StoreComponent> own;
    if (postgres.empty()) own = std::make_unique<DbComponent>(paths);
    else own = std::make_unique<PgComponent>(paths, postgres);
    if (mode == Mode::kPlain) return own;
    return std::make_unique<RecordingComponent>(
        std::move(own), &changes,  // writes nothing until it is opened for the timed run
        mode == Mode::kSimulated ? RecordingComponent::WriteGuard([this](const std::string& w) {
          return !watched || simulation.Covers(paths.Host(w));
        })
                                 : nullptr);
  }

  bool Build(int declarations) {
    std::random_device rd;
    root = fs::temp_directory_path() / ("ctb_review_bench_" + std::to_string(rd()));
    utiwin.Suppressed = true;
    utiwin.SetExitHandler([](int) {});
    env.Pid = 1;
    kit::KitOptions options;
    options.postgres = postgres;
    if (!testinstall::ReadyInstallation(root, options, {paths, utiwin, engine, env, run}).empty()) return false;
    companyDir = kit::PathsOf(root, options).companyDir;
    state.OnForcedValueKept = [this](int16_t t, int16_t f, const std::string& b, const std::string& k) {
      if (watched) changes.RecordKept(t, RecordPosition(engine.Area.AreaGetPos(t)), f, b, k);
    };
    WriteExports(declarations);
    return Transfer();  // the declarations exist before the timed run
  }

  bool Transfer() {
    if (!report.Create("C:\\ZEFIR-STD\\LOG\\IMPOR007.TXT")) return false;
    TransferModules modules = DriverModules(engine, run, utiwin, paths, report, reg, state);
    modules.ReadLockOrCreate = [this] { return runLocks.files.ReadLockOrCreate(); };
    modules.CompanyFolder = testinstall::kCompanyFolder;
    TransferDriver driver(modules);
    return driver.RunTransfer() == kFilesUsable;
  }

  // The timed part: the transfer and what the mode adds around it.
  bool TimedRun() {
    watched = true;
    std::string error;
    std::unique_ptr<CompanyArchiveStore> store;
    if (postgres.empty()) store = std::make_unique<FolderArchiveStore>(companyDir.string());
    else store = std::make_unique<PgArchiveStore>(companyDir.string(), postgres, "00001");
    RunSnapshots undo(*store, UndoFolderOf(companyDir.string()));
    if (mode == Mode::kSimulated) {
      engine.Newind.CloseAllFiles();  // the copy is opened afresh
      if (!simulation.Prepare({companyDir.string()}, error)) return false;
      if (auto* watching = dynamic_cast<RecordingComponent*>(engine.Sql.Component()))
        if (auto* server = dynamic_cast<PgComponent*>(&watching->Inner()))
          if (!server->Backend().UsePrivateCopy("00001")) return false;
    }
    if (mode != Mode::kPlain && !changes.Open((root / "changes.csv").string())) return false;
    if (mode == Mode::kReal && !undo.BeginRun("bench", 3, error)) return false;
    const bool ok = Transfer();
    if (mode == Mode::kReal && !undo.EndRun(error)) return false;
    if (mode != Mode::kPlain) changes.Close();
    if (mode == Mode::kSimulated) {
      engine.Newind.CloseAllFiles();
      simulation.Discard();
    }
    return ok;
  }

  // Amounts differ from the first transfer's on the second, so the timed run updates.
  void WriteExports(int declarations, unsigned seed = 42) {
    records = bench::WriteGeneratedExports(root / "export", engine.Confind, declarations, seed);
  }

  ~Company() {
    engine.CloseArchives();
    simulation.Discard();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

double g_plainSeconds = 0, g_pgPlainSeconds = 0;

void RunMode(benchmark::State& st, Mode mode, bool postgres = false) {
  const int declarations = Declarations();
  double& plainSeconds = postgres ? g_pgPlainSeconds : g_plainSeconds;
  for (auto _ : st) {
    std::string conninfo;
    if (postgres && (conninfo = testing::PgTestSchema::Kept("review")).empty()) {
      st.SkipWithError("no PostgreSQL test server (eval \"$(scripts/pg-test-server start)\")");
      return;
    }
    auto company = std::make_unique<Company>(mode, conninfo);
    if (!company->Build(declarations)) {
      st.SkipWithError("the company could not be built");
      return;
    }
    company->WriteExports(declarations, 4242);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = company->TimedRun();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) st.SkipWithError("the timed run failed");
    st.SetIterationTime(seconds);
    if (mode == Mode::kPlain) plainSeconds = seconds;
    st.counters["records"] = static_cast<double>(company->records);
    st.counters["changed_fields"] = static_cast<double>(company->changes.Rows());
    if (plainSeconds > 0) st.counters["x_plain"] = seconds / plainSeconds;
  }
}

void BM_PlainRun(benchmark::State& st) { RunMode(st, Mode::kPlain); }
void BM_ChangeList(benchmark::State& st) { RunMode(st, Mode::kChangeList); }
void BM_RealRun(benchmark::State& st) { RunMode(st, Mode::kReal); }
void BM_SimulatedRun(benchmark::State& st) { RunMode(st, Mode::kSimulated); }
void BM_PgPlainRun(benchmark::State& st) { RunMode(st, Mode::kPlain, true); }
void BM_PgRealRun(benchmark::State& st) { RunMode(st, Mode::kReal, true); }
void BM_PgSimulatedRun(benchmark::State& st) { RunMode(st, Mode::kSimulated, true); }

BENCHMARK(BM_PlainRun)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK(BM_ChangeList)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK(BM_RealRun)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK(BM_SimulatedRun)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK(BM_PgPlainRun)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK(BM_PgRealRun)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK(BM_PgSimulatedRun)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

}  // namespace
}  // namespace ctb

BENCHMARK_MAIN();
