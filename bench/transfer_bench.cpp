// Transfers a generated company (by default 1,000 declarations and one record per declaration
// in each of the 33 export files) into a fresh kit installation on the SQLite back end, and
// reports records per second and the peak memory of the process.
// CTB_BENCH_DECLARATIONS changes the number of declarations.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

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
#include "recordengine/Lib_CONFIND.h"
#include "recordengine/Lib_NEWIND.h"
#include "recordengine/RecordEnv.h"
#include "recordengine/RecordLocks.h"
#include "recordengine/SqlRunState.h"
#include "records/ClsFrm.h"
#include "records/INITCLSAREE_.h"
#include "records/Lib_AREA.h"
#include "records/Lib_FORMKEY.h"
#include "records/Lib_GESBUF.h"
#include "records/Lib_GETBUF.h"
#include "records/Lib_GETKEY.h"
#include "records/Lib_GETVET.h"
#include "records/Lib_UTITAB.h"
#include "report/ForcedRegister.h"
#include "report/TransferReport.h"
#include "sections/GETASEC_.h"
#include "services/Lib_UTIWIN2.h"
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
  Lib_GETVET getvet{utiwin, box, paths};
  Lib_CONFIND confind{utiwin, box, paths};
  Lib_AREA area{utiwin, confind, getvet};
  Lib_FORMKEY keys{confind, area};
  ForcedRegister reg{paths, utiwin, box};
  Lib_GESBUF gesbuf{utiwin, area, getvet};
  TransferState state{reg, gesbuf};
  GETASEC_ derive{area, [this] { return state.TipoContribuente; }};
  ClsFrm frm;
  std::unique_ptr<SqlRunState> sql;
  std::unique_ptr<Lib_NEWIND> newind;
  std::unique_ptr<Lib_GETKEY> getkey;
  std::unique_ptr<Lib_UTITAB> utitab;
  std::unique_ptr<Lib_GETBUF> getbuf;
  QUORVA_ run;
  TransferReport report{paths};
  std::unique_ptr<TransferModules> modules;
  std::unique_ptr<TransferDriver> driver;
  int64_t records = 0;

  bool Build(int declarations) {
    std::random_device rd;
    root = fs::temp_directory_path() / ("ctb_bench_" + std::to_string(rd()));
    if (!kit::WriteInstallation(root).empty()) return false;
    const kit::InstallPaths ip = kit::PathsOf(root, {});
    fs::create_directories(root / "export");
    fs::create_directories(ip.driveDir / "ZEFIR-STD" / "LOG");
    paths.SetDrive('C', ip.driveDir.string());
    paths.SetDrive('D', (root / "export").string());
    paths.SetCurrentDrive('C');
    utiwin.Suppressed = true;
    utiwin.SetExitHandler([](int) {});
    utiwin.LoadMessages(std::string("C:") + kBase + "\\MESSAGGI.XML");
    if (!getvet.LoadVectors("IMP", "C:", kBase) || !getvet.LoadVectors("TCO", "C:", kBase)) return false;
    if (!confind.LoadDescriptors("IMP", "C:", kBase) || !confind.LoadDescriptors("TCO", "C:", kBase)) return false;
    area.AreasCreate();
    area.AreaSetOptionsAll(true, true);
    env.Drive = "C:";
    env.Archivi = std::string(kBase) + "\\ARCHIVI";
    env.Pattern = env.Archivi + "\\xxxxx";
    env.User = 7;
    env.Pid = 1;
    sql = std::make_unique<SqlRunState>([this] { return std::make_unique<DbComponent>(paths); });
    sql->SetNumArc("00001");
    newind = std::make_unique<Lib_NEWIND>(utiwin, paths, confind, area, getvet, keys, *sql, env, locks);
    if (!sql->DbSqlCreate()) return false;
    getkey = std::make_unique<Lib_GETKEY>(confind, area, keys, *newind);
    utitab = std::make_unique<Lib_UTITAB>(utiwin, confind, area, keys, *newind, frm, derive);
    getbuf = std::make_unique<Lib_GETBUF>(utiwin, confind, area, keys, *newind, *utitab, frm);
    for (int16_t t : INITCLSAREE_::kAreaTables) {
      if (t > 800) continue;
      area.g_iTab = t;
      newind->CreateTab();
    }
    run.Source = SourceLocation{"D", "\\"};
    run.Opzione5 = "1";
    run.UserNumber = 7;
    if (!report.Create("C:\\ZEFIR-STD\\LOG\\IMPOR007.TXT")) return false;
    modules = std::make_unique<TransferModules>(TransferModules{
        .Run = run, .Messages = utiwin, .Paths = paths, .Confind = confind, .Area = area, .Newind = *newind,
        .Keys = keys, .GetKey = *getkey, .Getvet = getvet, .Gesbuf = gesbuf, .Getbuf = *getbuf,
        .Utitab = *utitab, .Frm = frm, .Getasec = derive, .Report = report, .Register = reg, .State = state,
        .ReadLockOrCreate = [this] { return ReadLockOrCreate(); },
        .CompanyFolder = std::string("C:") + kBase + "\\ARCHIVI\\00001\\",
        .ConversionNeeded = nullptr, .FieldDescription = nullptr, .TableLookup = nullptr,
        .UserAlias = nullptr, .Progress = nullptr});
    driver = std::make_unique<TransferDriver>(*modules);
    WriteExports(declarations);
    return true;
  }

  int16_t ReadLockOrCreate() {
    const int16_t t = area.g_iTab;
    const std::string key = keys.FormKey(1);
    std::string pos = Lib_AREA::EmptyPos(), out;
    int16_t st = newind->GetEqual(pos, 1, key, out, opcode::kLockBias);
    if (st == 0) {
      area.AreaSetPos(t, pos);
      return 0;
    }
    area.AreaResetPos(t);
    area.AreaNewRecord(t);
    if (st != 4) return st;
    if ((st = newind->InsertRec(pos, 1, out)) != 0) return st;
    st = newind->GetEqual(pos, 1, key, out, opcode::kLockBias);
    area.AreaSetPos(t, pos);
    return st == 0 ? 4 : 999;
  }

  void WriteExports(int declarations) {
    std::mt19937 rng(42);
    for (const ExportFile& f : ExportFilesCheckOrder()) {
      const int length = confind.NRTABLEN(f.table);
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
    if (newind) newind->CloseAllFiles();
    getbuf.reset();
    utitab.reset();
    getkey.reset();
    newind.reset();
    sql.reset();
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

}  // namespace
}  // namespace ctb

BENCHMARK_MAIN();
