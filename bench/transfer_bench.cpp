// Transfers a generated company (one record per declaration in each of the 33 export files)
// into a fresh kit installation on the SQLite back end, taking the declaration lock files as a
// real run does, beside the same transfer without locks (command-line field 9 = 1) and beside
// the transfer's own record calls replayed as plain SQLite statements. Each transfer runs in a
// process of its own, so that its peak memory is its own.
//
// Sizes: 100 and 1,000 declarations; CTB_BENCH_LARGE=1 adds 5,000 and 20,000;
// CTB_BENCH_DECLARATIONS=N runs that size only. The replay keeps every record call in memory
// and runs up to CTB_BENCH_REPLAY_MAX declarations (default 1,000).
// `transfer_bench --write-company DIR N` writes such a company for the ctb2imp program.
// The same transfer runs on the PostgreSQL back end when the test server's CTB2IMP_PG_*
// variables are set (scripts/pg-test-server): on loopback and through a relay that delays each
// direction by 0.5 ms, each beside a plain libpq replay of its record calls in the transfer's
// own transactions, with round trips (counted sends), transactions and WAL flushes (the
// server's statistics) per record; and so do four companies of one database
// (CTB_BENCH_FOUR_DECLARATIONS each, default 50), each in a process of its own, all at once
// against one after the other.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/DelayRelay.h"
#include "bench/GeneratedExports.h"
#include "bench/PgReplay.h"
#include "bench/ReadyChildren.h"
#include "bench/RecordCallLog.h"
#include "bench/SqliteReplay.h"
#include "driver/ExportFiles.h"
#include "driver/TransferDriver.h"
#include "kit/Kit.h"
#include "platform/Lib_UTIWIN2.h"
#include "platform/MessageBox.h"
#include "platform/PathMap.h"
#include "recordengine/DbComponent.h"
#include "recordengine/PgComponent.h"
#include "recordengine/PgPipeline.h"
#include "recordengine/RecordEnv.h"
#include "recordengine/RecordLocks.h"
#include "records/RecordModules.h"
#include "report/ForcedRegister.h"
#include "report/TransferReport.h"
#include "services/Locks.h"
#include "services/UserSession.h"
#include "startup/DriverModules.h"
#include "startup/EngineAdapters.h"
#include "startup/QUORVA_.h"
#include "tests/fixtures/install/EngineLocks.h"
#include "tests/fixtures/install/InstallationSetup.h"
#include "tests/recordengine/BackendsUnderTest.h"
#include "transfer/TransferState.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

int EnvNumber(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const int n = v != nullptr ? std::atoi(v) : 0;
  return n > 0 && n <= 999999 ? n : fallback;
}

std::vector<int> Sizes() {
  if (const int n = EnvNumber("CTB_BENCH_DECLARATIONS", 0)) return {n};
  if (EnvNumber("CTB_BENCH_LARGE", 0)) return {100, 1000, 5000, 20000};
  return {100, 1000};
}

// The record locks of the run, chosen once the company is built.
class SwitchLocks : public RecordLocks {
 public:
  RecordLocks* target = &none_;
  bool ExclusiveHeld() const override { return target->ExclusiveHeld(); }
  bool LockOperation(const std::string& k, int32_t p, int32_t v, const std::string& a) override {
    return target->LockOperation(k, p, v, a);
  }
  bool UnlockOperation(const std::string& k, int32_t p, int32_t v, const std::string& a) override {
    return target->UnlockOperation(k, p, v, a);
  }

 private:
  NoRecordLocks none_;
};

// Every module of a run over a fresh installation.
struct Company {
  fs::path root;
  RecordingMessageBox box;
  PathMap paths;
  Lib_UTIWIN2 utiwin{box, paths};
  RecordEnvValues env;
  SwitchLocks locks;
  // The record calls, kept when `trace` is set, for the plain-statement replays.
  bool trace = false;
  bench::RecordCallLog calls;
  // With a libpq connection string the archives are tables of that database.
  std::string postgres;
  std::string companyNumber = "00001";  // the company archive the transfer writes
  RecordModules engine{utiwin, box, paths, env, locks,
                      [this] {
                        std::unique_ptr<StoreComponent> component;
                        if (postgres.empty()) component = std::make_unique<DbComponent>(paths);
                        else component = std::make_unique<PgComponent>(paths, postgres);
                        if (trace) component->Trace = [this](const StoreComponent::TraceEntry& e) { calls.Record(e); };
                        return component;
                      },
                      [this] { return state.TipoContribuente; }};
  ForcedRegister reg{paths, utiwin, box};
  TransferState state{reg, engine.Gesbuf};
  QUORVA_ run;
  TransferReport report{paths};
  // The declaration locks as a run takes them: user 1 of the kit's catalogue, lock files in
  // "C:\ZEFIR-STD\Utenti\Lock".
  testinstall::EngineLocks runLocks{utiwin, box, paths, engine};
  UserSession& session = runLocks.session;
  SessionRecordLocks sessionLocks{runLocks.files};
  bool attached = false;
  std::unique_ptr<TransferModules> modules;
  std::unique_ptr<TransferDriver> driver;
  int64_t records = 0;
  bool keep = false;  // the installation stays after the run

  bool Build(int declarations, bool withLocks) {
    if (root.empty()) {
      std::random_device rd;
      root = fs::temp_directory_path() / ("ctb_bench_" + std::to_string(rd()));
    }
    utiwin.Suppressed = true;
    utiwin.SetExitHandler([](int) {});
    env.Pid = 1;
    kit::KitOptions options;
    options.postgres = postgres;
    options.company = companyNumber;
    if (!testinstall::ReadyInstallation(root, options, {paths, utiwin, engine, env, run}).empty()) return false;
    if (!report.Create("C:\\ZEFIR-STD\\LOG\\IMPOR007.TXT")) return false;
    modules = std::make_unique<TransferModules>(DriverModules(engine, run, utiwin, paths, report, reg, state));
    modules->ReadLockOrCreate = [this] { return runLocks.files.ReadLockOrCreate(); };
    if (withLocks) {
      session.RootPathOf = [](const std::string& drive) { return drive == "C:" ? std::string("ZEFIR-STD") : ""; };
      session.CurrentFolder = "C:\\ZEFIR-STD";
      session.UserEnv.ArchiveDrive = "C:";
      session.UserEnv.Number = 1;
      if (!session.AttachUser(14, 1, true)) return false;
      attached = true;
      session.UserEnv.ArchiveDrive = "C:";
      locks.target = &sessionLocks;
    }
    modules->CompanyFolder = testinstall::kCompanyFolder;
    driver = std::make_unique<TransferDriver>(*modules);
    WriteExports(declarations);
    return true;
  }

  void WriteExports(int declarations) {
    records += bench::WriteGeneratedExports(root / "export", engine.Confind, declarations, 42);
  }

  ~Company() {
    driver.reset();
    if (attached) session.EndSession(false);
    engine.CloseArchives();
    std::error_code ec;
    if (!keep) fs::remove_all(root, ec);
  }
};

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Measure {
  double seconds = 0;
  double cpuSeconds = 0;
  int64_t records = 0;
  double peakMiB = 0;
  bool ok = false;
};

// One transfer in a fresh process of its own (this program started again with --measure).
Measure MeasureInChild(int declarations, bool withLocks) {
  Measure m;
  int fds[2];
  if (pipe(fds) != 0) return m;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    const std::string n = std::to_string(declarations);
    execl("/proc/self/exe", "transfer_bench", "--measure", n.c_str(), withLocks ? "locks" : "nolocks",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t got;
  while ((got = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  long long records = 0;
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         std::sscanf(out.c_str(), "%lf %lf %lld %lf", &m.seconds, &m.cpuSeconds, &records, &m.peakMiB) == 4;
  m.records = records;
  return m;
}

// The high-water mark of this program's memory since it was started (VmHWM): getrusage's
// ru_maxrss would also count the process it was forked from, which Linux keeps across exec.
double PeakMiBOfThisProgram() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0;
}

// The child's side: builds the company untimed, times the transfer, prints
// "seconds cpu-seconds records peakMiB".
int MeasureHere(int declarations, bool withLocks) {
  auto company = std::make_unique<Company>();
  if (!company->Build(declarations, withLocks)) return 2;
  const double cpuStart = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const int check = company->driver->RunTransfer();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuStart;
  if (check != kFilesUsable) return 3;
  std::printf("%.6f %.6f %lld %.1f\n", seconds, cpu, static_cast<long long>(company->records), PeakMiBOfThisProgram());
  return 0;
}

// A child of the four companies' runs: builds company `number` with `declarations` in the
// database of `conninfo` untimed, says "ready", waits for "go", transfers it and answers
// "seconds records".
int ReadyCompanyHere(const std::string& conninfo, const std::string& number, int declarations) {
  auto company = std::make_unique<Company>();
  company->postgres = conninfo;
  company->companyNumber = number;
  if (!company->Build(declarations, false)) return 2;
  std::printf("ready\n");
  std::fflush(stdout);
  char go[8] = {};
  if (!std::fgets(go, sizeof go, stdin)) return 4;
  const auto start = std::chrono::steady_clock::now();
  const int check = company->driver->RunTransfer();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (check != kFilesUsable) return 3;
  std::printf("%.6f %lld\n", seconds, static_cast<long long>(company->records));
  return 0;
}

// The four companies' runs: wall seconds at once and one after the other, and the records.
struct FourCompanies {
  double atOnce = 0, oneAfterAnother = 0;
  long long records = 0;
};
FourCompanies& FourCompaniesResult() {
  static FourCompanies result;
  return result;
}

// Four companies of one studio database (one schema), each transferred by a process of its own
// as four workstations would: all four at once (range 1 = 1) or one after the other, each
// mode in a fresh database. Processes are built untimed; the time runs from the first start
// of a transfer to the end of the last.
void BM_FourCompaniesPostgres(benchmark::State& st) {
  const int declarations = static_cast<int>(st.range(0));
  const bool atOnce = st.range(1) != 0;
  for (auto _ : st) {
    const std::string conninfo = testing::PgTestSchema::Kept("four");
    if (conninfo.empty()) {
      st.SkipWithError("no PostgreSQL test server (eval \"$(scripts/pg-test-server start)\")");
      return;
    }
    std::vector<std::vector<std::string>> children;
    for (const char* number : {"00001", "00002", "00003", "00004"})
      children.push_back({"--ready-pg", conninfo, number, std::to_string(declarations)});
    std::vector<std::string> answers;
    const double seconds = bench::TimeChildren(children, atOnce, answers);
    if (seconds < 0) {
      st.SkipWithError("a company could not be transferred");
      return;
    }
    long long records = 0;
    for (const std::string& answer : answers) records += std::atoll(answer.substr(answer.find(' ') + 1).c_str());
    FourCompanies& result = FourCompaniesResult();
    (atOnce ? result.atOnce : result.oneAfterAnother) = seconds;
    result.records = records;
    st.SetIterationTime(seconds);
    st.counters["records"] = static_cast<double>(records);
    st.counters["records_per_s"] = static_cast<double>(records) / seconds;
  }
}

// A transfer or replay on PostgreSQL: time, round trips and what the server counted.
struct PgMeasure {
  double seconds = 0;
  int64_t records = 0;
  int64_t roundTrips = 0;
  int64_t commits = 0;    // pg_stat_database.xact_commit of the database (read-only ones too)
  int64_t walFlushes = 0; // pg_stat_wal.wal_sync of the server
  bool ok = false;
};

struct Row {
  Measure locks, noLocks;
  double replaySeconds = 0;
  double replayCpuSeconds = 0;
  PgMeasure pg, pgLink, pgReplay, pgReplayLink;
};
std::map<int, Row>& Results() {
  static std::map<int, Row> rows;
  return rows;
}

void Report(benchmark::State& st, const Measure& m) {
  if (!m.ok) {
    st.SkipWithError("transfer could not run");
    return;
  }
  st.SetIterationTime(m.seconds);
  st.counters["records"] = static_cast<double>(m.records);
  st.counters["us_per_record"] = m.seconds * 1e6 / static_cast<double>(m.records);
  st.counters["cpu_us_per_record"] = m.cpuSeconds * 1e6 / static_cast<double>(m.records);
  st.counters["peak_rss_MiB"] = m.peakMiB;
}

void BM_TransferCompany(benchmark::State& st) {
  const int declarations = static_cast<int>(st.range(0));
  for (auto _ : st) {
    const Measure m = MeasureInChild(declarations, true);
    Results()[declarations].locks = m;
    Report(st, m);
  }
}

void BM_TransferCompanyNoLocks(benchmark::State& st) {
  const int declarations = static_cast<int>(st.range(0));
  for (auto _ : st) {
    const Measure m = MeasureInChild(declarations, false);
    Results()[declarations].noLocks = m;
    Report(st, m);
  }
}

// The same company's record calls, kept during an untimed transfer, replayed as plain SQLite
// statements in one process: the floor of the record operations without the record manager's
// semantics (keys, currency, locks, descriptors).
void BM_PlainSqliteReplay(benchmark::State& st) {
  const int declarations = static_cast<int>(st.range(0));
  for (auto _ : st) {
    auto company = std::make_unique<Company>();
    company->trace = true;
    if (!company->Build(declarations, false) || company->driver->RunTransfer() != kFilesUsable) {
      st.SkipWithError("transfer could not run");
      return;
    }
    const double cpuStart = CpuSeconds();
    const double seconds = bench::SqliteReplay::ReplaySeconds(company->calls, (company->root / "replay.db").string());
    Results()[declarations].replayCpuSeconds = CpuSeconds() - cpuStart;
    Results()[declarations].replaySeconds = seconds;
    st.SetIterationTime(seconds);
    st.counters["calls"] = static_cast<double>(company->calls.Count());
    st.counters["us_per_record"] = seconds * 1e6 / static_cast<double>(company->records);
  }
}


// The server's counters that tell commits and WAL flushes, read on a connection of their own.
struct ServerCounters {
  int64_t commits = 0;
  int64_t walFlushes = 0;
};
ServerCounters ReadServerCounters() {
  ServerCounters counters;
  PGconn* c = PQconnectdb(testing::PgTestServer().c_str());
  if (PQstatus(c) == CONNECTION_OK) {
    PGresult* r = PQexec(c,
                         "SELECT (SELECT xact_commit FROM pg_stat_database WHERE datname = current_database()),"
                         " (SELECT wal_sync FROM pg_stat_wal)");
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
      counters.commits = std::atoll(PQgetvalue(r, 0, 0));
      counters.walFlushes = std::atoll(PQgetvalue(r, 0, 1));
    }
    PQclear(r);
  }
  PQfinish(c);
  return counters;
}

// The server's statistics of a connection reach the shared counters when it ends (or within a
// second): read them once the measured connections are closed.
ServerCounters CountersSince(const ServerCounters& before) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  const ServerCounters after = ReadServerCounters();
  return {after.commits - before.commits, after.walFlushes - before.walFlushes};
}

// The link of 0.5 ms each way to the test server, made at its first use.
int LinkPort() {
  static bench::DelayRelay relay(EnvNumber("CTB2IMP_PG_PORT", 0), std::chrono::microseconds(500));
  return relay.Port();
}

// The test server's connection text in a schema of its own, through the link when asked.
std::string BenchConnection(bool link) {
  std::string conninfo = testing::PgTestSchema::Kept("bench");
  if (link && !conninfo.empty()) conninfo += " port=" + std::to_string(LinkPort());
  return conninfo;
}

// The transfer with the company's archives on the PostgreSQL server, the untimed installation
// and counters aside.
PgMeasure MeasurePostgres(int declarations, bool link, std::string& failure) {
  PgMeasure m;
  auto company = std::make_unique<Company>();
  company->postgres = BenchConnection(link);
  if (company->postgres.empty()) {
    failure = "no PostgreSQL test server (eval \"$(scripts/pg-test-server start)\")";
    return m;
  }
  if (!company->Build(declarations, false)) {
    failure = "installation could not be built";
    return m;
  }
  const ServerCounters before = ReadServerCounters();
  const PgTraffic trafficBefore = PgTrafficSoFar();
  const auto start = std::chrono::steady_clock::now();
  const int check = company->driver->RunTransfer();
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.roundTrips = PgTrafficSoFar().roundTrips - trafficBefore.roundTrips;
  m.records = company->records;
  company.reset();
  const ServerCounters server = CountersSince(before);
  m.commits = server.commits;
  m.walFlushes = server.walFlushes;
  m.ok = check == kFilesUsable;
  if (!m.ok) failure = "export files refused";
  return m;
}

void ReportPostgres(benchmark::State& st, const PgMeasure& m) {
  const double records = static_cast<double>(m.records);
  st.SetIterationTime(m.seconds);
  st.counters["records"] = records;
  st.counters["us_per_record"] = m.seconds * 1e6 / records;
  st.counters["trips_per_record"] = static_cast<double>(m.roundTrips) / records;
  st.counters["xacts_per_record"] = static_cast<double>(m.commits) / records;
  st.counters["wal_flushes_per_record"] = static_cast<double>(m.walFlushes) / records;
}

// The transfer on the PostgreSQL server: on loopback (range 1 = 0) or through the link of
// 0.5 ms each way (range 1 = 1).
void BM_TransferCompanyPostgres(benchmark::State& st) {
  const int declarations = static_cast<int>(st.range(0));
  const bool link = st.range(1) != 0;
  for (auto _ : st) {
    std::string failure;
    const PgMeasure m = MeasurePostgres(declarations, link, failure);
    if (!m.ok) {
      st.SkipWithError(failure.c_str());
      return;
    }
    (link ? Results()[declarations].pgLink : Results()[declarations].pg) = m;
    ReportPostgres(st, m);
  }
}

// The same company's record calls on PostgreSQL replayed as plain libpq statements in the
// transfer's transactions, on loopback or through the link.
void BM_PlainLibpqReplay(benchmark::State& st) {
  const int declarations = static_cast<int>(st.range(0));
  const bool link = st.range(1) != 0;
  for (auto _ : st) {
    auto company = std::make_unique<Company>();
    company->postgres = testing::PgTestSchema::Kept("bench");
    company->trace = true;
    if (company->postgres.empty() || !company->Build(declarations, false) ||
        company->driver->RunTransfer() != kFilesUsable) {
      st.SkipWithError("transfer could not run (is the PostgreSQL test server up?)");
      return;
    }
    const ServerCounters before = ReadServerCounters();
    const bench::PgReplay::Result r = bench::PgReplay::Replay(company->calls, BenchConnection(link));
    if (r.seconds < 0) {
      st.SkipWithError("replay could not connect");
      return;
    }
    PgMeasure m;
    m.seconds = r.seconds;
    m.records = company->records;
    m.roundTrips = r.roundTrips;
    const ServerCounters server = CountersSince(before);
    m.commits = server.commits;
    m.walFlushes = server.walFlushes;
    m.ok = true;
    (link ? Results()[declarations].pgReplayLink : Results()[declarations].pgReplay) = m;
    st.counters["calls"] = static_cast<double>(company->calls.Count());
    ReportPostgres(st, m);
  }
}

// One line per size: wall and CPU time per record of each run, the transfer with locks
// against the replay, and the peak memory of each transfer process; then the four companies.
void PrintSummary() {
  const FourCompanies& four = FourCompaniesResult();
  if (four.atOnce > 0 && four.oneAfterAnother > 0)
    std::printf("\nfour companies on PostgreSQL, %lld records: at once %.1f s, one after the other %.1f s, "
                "ratio %.2f\n",
                four.records, four.atOnce, four.oneAfterAnother, four.atOnce / four.oneAfterAnother);
  std::printf("\n%7s %8s | %-23s | %-23s | %-23s | %-13s | %s\n", "", "", "with locks (us/record)",
              "lock-free (us/record)", "replay (us/record)", "locks/replay", "peak MiB");
  std::printf("%7s %8s | %11s %11s | %11s %11s | %11s %11s | %6s %6s | %6s %6s\n", "decls", "records", "wall",
              "cpu", "wall", "cpu", "wall", "cpu", "wall", "cpu", "locks", "free");
  for (const auto& [n, r] : Results()) {
    const double records = static_cast<double>(r.locks.records ? r.locks.records : r.noLocks.records);
    if (records == 0) continue;
    auto per = [&](double s) { return s * 1e6 / records; };
    auto ratio = [](double a, double b) {
      char text[16] = "-";
      if (a > 0 && b > 0) std::snprintf(text, sizeof text, "%.2fx", a / b);
      return std::string(text);
    };
    std::printf("%7d %8.0f | %11.1f %11.1f | %11.1f %11.1f | %11.1f %11.1f | %6s %6s | %6.1f %6.1f\n", n, records,
                per(r.locks.seconds), per(r.locks.cpuSeconds), per(r.noLocks.seconds), per(r.noLocks.cpuSeconds),
                per(r.replaySeconds), per(r.replayCpuSeconds), ratio(r.locks.seconds, r.replaySeconds).c_str(),
                ratio(r.locks.cpuSeconds, r.replayCpuSeconds).c_str(), r.locks.peakMiB, r.noLocks.peakMiB);
  }
}

// One line per size and PostgreSQL run: time, round trips, commits and WAL flushes per
// record, against the SQLite files (lock-free, the same work) and the libpq replay of the same
// link.
void PrintPostgresSummary() {
  std::printf("\n%7s %-14s | %10s %8s %8s %8s | %10s %10s\n", "decls", "PostgreSQL", "us/record", "trips",
              "xacts", "flushes", "/sqlite", "/replay");
  auto ratio = [](double a, double b) {
    char text[16] = "-";
    if (a > 0 && b > 0) std::snprintf(text, sizeof text, "%.2fx", a / b);
    return std::string(text);
  };
  for (const auto& [n, r] : Results()) {
    const std::pair<const char*, const PgMeasure*> runs[] = {{"transfer", &r.pg},
                                                              {"transfer link", &r.pgLink},
                                                              {"replay", &r.pgReplay},
                                                              {"replay link", &r.pgReplayLink}};
    for (const auto& [name, m] : runs) {
      if (!m->ok || m->records == 0) continue;
      const double records = static_cast<double>(m->records);
      const PgMeasure& replay = m == &r.pgLink ? r.pgReplayLink : r.pgReplay;
      const bool transfer = m == &r.pg || m == &r.pgLink;
      std::printf("%7d %-14s | %10.1f %8.2f %8.2f %8.2f | %10s %10s\n", n, name, m->seconds * 1e6 / records,
                  static_cast<double>(m->roundTrips) / records, static_cast<double>(m->commits) / records,
                  static_cast<double>(m->walFlushes) / records, ratio(m->seconds, r.noLocks.seconds).c_str(),
                  transfer ? ratio(m->seconds, replay.seconds).c_str() : "-");
    }
  }
}

// Writes a kit installation with a generated company of `declarations` into `folder`, for
// the ctb2imp program itself: export files in "C:\EXPORT-BENCH".
int WriteCompany(const std::string& folder, int declarations) {
  Company company;
  company.root = fs::absolute(folder);
  company.keep = true;
  if (!company.Build(declarations, false)) return 2;
  const fs::path target = kit::PathsOf(company.root, {}).driveDir / "EXPORT-BENCH";
  std::error_code ec;
  fs::create_directories(target, ec);
  for (const auto& entry : fs::directory_iterator(company.root / "export"))
    fs::rename(entry.path(), target / entry.path().filename(), ec);
  fs::remove_all(company.root / "export", ec);
  std::printf("ctb2imp --machine %s/machine.ini C C C\\EXPORT-BENCH 1 1 1 0 1 0\n", company.root.c_str());
  return ec ? 1 : 0;
}

}  // namespace
}  // namespace ctb

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write-company") return ctb::WriteCompany(argv[2], std::atoi(argv[3]));
  if (argc == 4 && std::string(argv[1]) == "--measure")
    return ctb::MeasureHere(std::atoi(argv[2]), std::string(argv[3]) == "locks");
  if (argc == 5 && std::string(argv[1]) == "--ready-pg")
    return ctb::ReadyCompanyHere(argv[2], argv[3], std::atoi(argv[4]));
  const int replayMax = ctb::EnvNumber("CTB_BENCH_REPLAY_MAX", 1000);
  for (int n : ctb::Sizes()) {
    benchmark::RegisterBenchmark("BM_TransferCompany", ctb::BM_TransferCompany)
        ->Arg(n)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
    benchmark::RegisterBenchmark("BM_TransferCompanyNoLocks", ctb::BM_TransferCompanyNoLocks)
        ->Arg(n)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
    if (n <= replayMax)
      benchmark::RegisterBenchmark("BM_PlainSqliteReplay", ctb::BM_PlainSqliteReplay)
          ->Arg(n)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
    for (int link : {0, 1}) {
      benchmark::RegisterBenchmark("BM_TransferCompanyPostgres", ctb::BM_TransferCompanyPostgres)
          ->Args({n, link})->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
      if (n <= replayMax)
        benchmark::RegisterBenchmark("BM_PlainLibpqReplay", ctb::BM_PlainLibpqReplay)
            ->Args({n, link})->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
    }
  }
  const int four = ctb::EnvNumber("CTB_BENCH_FOUR_DECLARATIONS", 50);
  for (int atOnce : {0, 1})
    benchmark::RegisterBenchmark("BM_FourCompaniesPostgres", ctb::BM_FourCompaniesPostgres)
        ->Args({four, atOnce})->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ctb::PrintSummary();
  ctb::PrintPostgresSummary();
  return 0;
}
