// A real run: every module of the program, created once and wired together, filling in the
// start-up steps (session, table update, progress window, descriptors and areas, database
// connection, year check, report) and the declaration loop of the transfer driver.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "driver/TransferDriver.h"
#include "driver/TransferState.h"
#include "recordengine/ClsAccessoAdo.h"
#include "recordengine/Lib_CONFIND.h"
#include "recordengine/Lib_NEWIND.h"
#include "recordengine/SqlRunState.h"
#include "records/ClsFrm.h"
#include "records/Lib_AREA.h"
#include "records/Lib_FORMKEY.h"
#include "records/Lib_GESBUF.h"
#include "records/Lib_GETBUF.h"
#include "records/Lib_GETKEY.h"
#include "records/Lib_GETVET.h"
#include "records/Lib_UTITAB.h"
#include "report/ForcedRegister.h"
#include "report/FrmElab.h"
#include "report/FrmRidotto.h"
#include "report/ReportService.h"
#include "report/TransferReport.h"
#include "sections/GETASEC_.h"
#include "services/Locks.h"
#include "services/UserSession.h"
#include "startup/ArchiveLocations.h"
#include "startup/EngineAdapters.h"
#include "startup/StartupSteps.h"

namespace ctb {

class TransferRun : public StartupSteps {
 public:
  explicit TransferRun(ProgramContext& context);
  ~TransferRun() override;
  TransferRun(const TransferRun&) = delete;
  TransferRun& operator=(const TransferRun&) = delete;

  void LoadHostForm() override { host_.Load(); }
  void UnloadHostForm() override { host_.Unload(); }
  void CloseAllFiles() override;
  void EndSession() override { session_.EndSession(false); }

  void SetPathProgramma(const std::string& programDrive) override { sql_.SetPathProgramma(programDrive); }
  bool OpenSession(QUORVA_& run) override;
  bool CopyTablesIfNew(QUORVA_& run) override;
  void LoadProgressWindow(QUORVA_& run) override;
  void LoadTables(QUORVA_& run) override;
  void OpenDatabaseConnection(QUORVA_& run) override;
  bool YearArchiveExists(QUORVA_& run) override;
  bool DatabaseUpToDate(QUORVA_& run) override;
  bool CreateReport(QUORVA_& run, const std::string& reportFile) override;
  void TransferDeclarations(QUORVA_& run) override;

  void ReleaseDatabaseConnection() override { connection_.reset(); }
  void ViewReport(QUORVA_& run, const std::string& reportFile) override;
  void UnloadProgressWindow() override { elab_.UnloadFormElabora(); }

  // The modules, for tests and tools.
  Lib_NEWIND& Newind() { return newind_; }
  Lib_AREA& Area() { return area_; }
  UserSession& Session() { return session_; }

 private:
  void PrepareDatabaseComponent();
  std::string CompanyFolder() const;
  std::string LookupTable(const std::string& table, const std::string& keyColumn, const std::string& value,
                          const std::string& column);

  ProgramContext& ctx_;
  FrmRidotto host_;
  UserSession session_;
  Locks locks_;
  Lib_GETVET getvet_;
  Lib_CONFIND confind_;
  Lib_AREA area_;
  Lib_FORMKEY keys_;
  SqlRunState sql_;
  ArchiveLocations locations_;
  SessionRecordLocks recordLocks_;
  Lib_NEWIND newind_;
  EngineLockAccess lockAccess_;
  ClsFrm frm_;
  ForcedRegister register_;
  Lib_GESBUF gesbuf_;
  TransferState state_;
  GETASEC_ derive_;
  Lib_GETKEY getkey_;
  Lib_UTITAB utitab_;
  Lib_GETBUF getbuf_;
  TransferReport report_;
  FrmElab elab_;
  AdoEnvironment ado_;
  std::optional<ClsAccessoAdo> connection_;
};

// The factory of real runs, for Main.
std::unique_ptr<StartupSteps> MakeTransferRun(ProgramContext& context);

}  // namespace ctb
