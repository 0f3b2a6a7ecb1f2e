// A whole installation written by the kit in a temporary folder, every module of the record
// engine over it on the SQLite back end, the transfer report, and the driver; export files are
// written into a folder mapped as drive D.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/TransferDriver.h"
#include "kit/Kit.h"
#include "platform/Lib_UTIWIN2.h"
#include "platform/MessageBox.h"
#include "platform/PathMap.h"
#include "recordengine/DbComponent.h"
#include "recordengine/RecordEnv.h"
#include "recordengine/RecordLocks.h"
#include "records/RecordModules.h"
#include "report/ForcedRegister.h"
#include "report/TransferReport.h"
#include "startup/DriverModules.h"
#include "startup/QUORVA_.h"
#include "tests/fixtures/install/EngineLocks.h"
#include "tests/fixtures/install/InstallationSetup.h"
#include "transfer/TransferState.h"

namespace ctb::testdrv {

namespace fs = std::filesystem;

inline constexpr const char* kBase = testinstall::kInstallBase;
inline constexpr const char* kCompany = testinstall::kCompanyFolder;
// Written as a drive-C path; ReportLines reads it back through `paths.Host`, so the report lands
// inside the mapped installation rather than on a real drive C.
inline constexpr const char* kReport = "C:\\ZEFIR-STD\\LOG\\IMPOR007.TXT";

// One export record under construction.
class ExportRecord {
 public:
  // Starts as `length` spaces and places the fields by their position numbers: codFisc at 6 (byte
  // 3), start at 40 (byte 20), end at 56 (byte 28) and the flag at 72 (byte 36).
  ExportRecord(int length, const std::string& codFisc, const std::string& start = "01012023",
               const std::string& end = "31122023", const std::string& flagS = " ")
      : r_(static_cast<size_t>(length), ' ') {
    Put(6, codFisc);
    Put(40, start);
    Put(56, end);
    Put(72, flagS);
  }
  // Text at position iPrg (twice the byte offset).
  ExportRecord& Put(int iPrg, const std::string& text) {
    // Overwrites exactly text.size() bytes, so neighbouring fields stay intact; text running past
    // the end grows the string, and a start past the end throws std::out_of_range.
    r_.replace(static_cast<size_t>(iPrg / 2), text.size(), text);
    return *this;
  }
  // A 12-character amount, right-justified.
  ExportRecord& Amount(int iPrg, const std::string& value) {
    // Pads on the left to 12 characters, e.g. "150" becomes nine spaces then "150".
    return Put(iPrg, std::string(12 - value.size(), ' ') + value);
  }
  const std::string& Text() const { return r_; }

 private:
  std::string r_;
};

class DriverFixture : public ::testing::Test {
 protected:
  // Two random_device draws name the root so concurrent or repeated runs don't share a folder; the
  // exit handler stores the code instead of ending the process.
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("ctb_driver_" + std::to_string(rd()) + std::to_string(rd()));
    utiwin.SetExitHandler([this](int code) { exitCode = code; });
    env.Pid = 4242;
    ASSERT_EQ(testinstall::ReadyInstallation(root_, {}, {paths, utiwin, engine, env, run}), "");
    install_ = kit::PathsOf(root_, {});
    ASSERT_GT(utiwin.Size(), 0u);
    // The run options are set only after the installation is ready and before the driver is built.
    run.Opzione6 = "0";
    run.ViewReport = "0";
    run.LockDeclarations = true;
    ASSERT_TRUE(report.Create(kReport));
    MakeDriver();
    // Drops the messages shown during setup, so tests see only their own.
    box.boxes.clear();
  }

  void TearDown() override {
    // The driver holds a reference to *modules, so it must go before modules, and both before the
    // archives close.
    driver.reset();
    modules.reset();
    engine.CloseArchives();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void MakeDriver() {
    // Resetting the driver first keeps it from outliving the modules it refers to; tests may call
    // this again to rebuild after changing `run`.
    driver.reset();
    modules = std::make_unique<TransferModules>(DriverModules(engine, run, utiwin, paths, report, reg, state));
    modules->CompanyFolder = kCompany;
    modules->TableLookup = [this](const std::string& table, const std::string& keyColumn, const std::string& value,
                                  const std::string& column) { return LookupRegion(table, keyColumn, value, column); };
    modules->UserAlias = [] { return std::string("MARIO"); };
    modules->ReadLockOrCreate = [this] {
      // Counts calls so tests can check how often the driver took the lock.
      ++lockCalls;
      return runLocks.files.ReadLockOrCreate();
    };
    modules->ConversionNeeded = [this] { return conversionNeeded; };
    modules->FieldDescription = [](int16_t, int16_t) { return std::string("IMPORTO"); };
    driver = std::make_unique<TransferDriver>(*modules);
    // A fixed clock keeps the time stamps in the report the same on every run.
    driver->Now = [] {
      std::tm t{};
      t.tm_year = 125;
      t.tm_mon = 2;
      t.tm_mday = 14;
      t.tm_hour = 9;
      t.tm_min = 30;
      t.tm_sec = 5;
      return t;
    };
  }

  std::string LookupRegion(const std::string& table, const std::string& keyColumn, const std::string& value,
                           const std::string& column) {
    // Each call is logged as "table.key=value->column"; only province RM yields region 12, and
    // region 12 gives "Lazio" for T130_Descrizione and "12" for any other column; everything else
    // is "".
    lookups.push_back(table + "." + keyColumn + "=" + value + "->" + column);
    if (table == "T181Province") return value == "RM" ? "12" : "";
    if (table == "T130Regioni" && value == "12") return column == "T130_Descrizione" ? "Lazio" : "12";
    return "";
  }

  int Length(int16_t table) { return engine.Confind.NRTABLEN(table); }
  ExportRecord Record(int16_t table, const std::string& codFisc, const std::string& start = "01012023",
                      const std::string& end = "31122023", const std::string& flagS = " ") {
    return ExportRecord(Length(table), codFisc, start, end, flagS);
  }
  // An identity record: taxpayer kind and accounting kind digits.
  ExportRecord Identity(const std::string& codFisc, char kind = '0', char accounting = '0',
                        const std::string& flagS = " ", const std::string& start = "01012023",
                        const std::string& end = "31122023") {
    ExportRecord r = Record(801, codFisc, start, end, flagS);
    // Accounting kind goes to byte 48, taxpayer kind to byte 49.
    r.Put(96, std::string(1, accounting)).Put(98, std::string(1, kind));
    return r;
  }
  // Writes an export file of whole records (CR LF after each) and `tail` bytes.
  void WriteExport(const std::string& name, const std::vector<ExportRecord>& records, const std::string& tail = "") {
    // Binary mode keeps "\r\n" as written; trunc replaces any earlier file of that name.
    std::ofstream out(root_ / "export" / name, std::ios::binary | std::ios::trunc);
    for (const ExportRecord& r : records) out << r.Text() << "\r\n";
    out << tail;
  }

  int Run() {
    return driver->RunTransfer();
  }
  std::vector<std::string> ReportLines() {
    std::ifstream in(paths.Host(kReport), std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      // Lines end in CR LF, so the CR left by getline is removed.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  // The record lines after the five header lines.
  std::vector<std::string> Body() {
    std::vector<std::string> all = ReportLines();
    // A report of five lines or fewer yields an empty body.
    return all.size() > 5 ? std::vector<std::string>(all.begin() + 5, all.end()) : std::vector<std::string>{};
  }

  // Reads the record of table t of declaration `number` by key 1 into its area; true when found.
  bool ReadRecord(int16_t t, const std::string& number) {
    // The area is cleared and repositioned, the declaration number set as parent key on table 1
    // and on t, then an equal search on key 1 sets notFound nonzero when absent.
    area.AreaClear(t);
    area.AreaResetPos(t);
    area.AreaSetKeyPadre(1, number);
    area.AreaSetKeyPadre(t, number);
    area.g_iTab = t;
    int16_t notFound = 0;
    engine.GetKey.GetKeyEqual(1, notFound);
    return notFound == 0;
  }
  int CountRecords(int16_t t) {
    area.g_iTab = t;
    std::string pos = Lib_AREA::EmptyPos(), key;
    int n = 0;
    // Walks index 1 from its first key, counting until GetFirst or GetNext returns a nonzero
    // status.
    for (int16_t st = newind->GetFirst(pos, 1, key); st == 0; st = newind->GetNext(pos, 1, key, key)) ++n;
    return n;
  }
  ClsRs& Rs(int16_t t) { return *area.AreaOf(t); }

  fs::path root_;
  kit::InstallPaths install_;
  RecordingMessageBox box;
  PathMap paths;
  // Members are built in declaration order, so box and paths must come before utiwin, and utiwin
  // before engine.
  Lib_UTIWIN2 utiwin{box, paths};
  int exitCode = -1;
  RecordEnvValues env;
  NoRecordLocks locks;
  // The factory makes a new DbComponent over `paths` on each call; the second lambda reads
  // state.TipoContribuente when called, so `state` being declared later does no harm.
  RecordModules engine{utiwin, box, paths, env, locks, [this] { return std::make_unique<DbComponent>(paths); },
                       [this] { return state.TipoContribuente; }};
  testinstall::EngineLocks runLocks{utiwin, box, paths, engine};  // the driver's locked read-or-create
  // The modules the tests reach by name.
  Lib_AREA& area = engine.Area;
  Lib_NEWIND* const newind = &engine.Newind;
  Lib_UTITAB* const utitab = &engine.Utitab;
  ForcedRegister reg{paths, utiwin, box};
  TransferState state{reg, engine.Gesbuf};
  QUORVA_ run;
  TransferReport report{paths};
  std::unique_ptr<TransferModules> modules;
  std::unique_ptr<TransferDriver> driver;
  std::vector<std::string> lookups;
  int lockCalls = 0;
  // Read by the ConversionNeeded hook at call time, so tests can change it without rebuilding the
  // driver.
  bool conversionNeeded = false;
};

}  // namespace ctb::testdrv
