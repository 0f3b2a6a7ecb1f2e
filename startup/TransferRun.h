// A real run: every module of the program, created once and wired together, filling in the
// start-up steps (session, table update, progress window, descriptors and areas, database
// connection, year check, report) and the declaration loop of the transfer driver.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "driver/TransferDriver.h"
#include "recordengine/ClsAccessoAdo.h"
#include "recordengine/RecordingComponent.h"
#include "records/RecordModules.h"
#include "report/ChangeList.h"
#include "report/ForcedRegister.h"
#include "report/FrmElab.h"
#include "report/FrmRidotto.h"
#include "report/ReportService.h"
#include "report/TransferReport.h"
#include "services/Locks.h"
#include "archives/RunSnapshot.h"
#include "services/UserSession.h"
#include "startup/ArchiveLocations.h"
#include "startup/ChangeListDescriptions.h"
#include "startup/EngineAdapters.h"
#include "startup/Simulation.h"
#include "startup/StartupSteps.h"
#include "transfer/TransferState.h"

namespace ctb {

class PgComponent;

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

  void SetPathProgramma(const std::string& programDrive) override { engine_.Sql.SetPathProgramma(programDrive); }
  bool OpenSession(QUORVA_& run) override;
  bool CopyTablesIfNew(QUORVA_& run) override;
  void LoadProgressWindow(QUORVA_& run) override;
  void LoadTables(QUORVA_& run) override;
  void OpenDatabaseConnection(QUORVA_& run) override;
  bool YearArchiveExists(QUORVA_& run) override;
  bool DatabaseUpToDate(QUORVA_& run) override;
  bool InstallationUsable(QUORVA_& run) override;
  std::string YearArchivePlace(QUORVA_& run) override;
  bool ExportFilesPresent(QUORVA_& run) override;
  bool KeepUndo(QUORVA_& run) override;
  bool CreateReport(QUORVA_& run, const std::string& reportFile) override;
  void TransferDeclarations(QUORVA_& run) override;

  void ReleaseDatabaseConnection() override { connection_.reset(); }
  void ViewReport(QUORVA_& run, const std::string& reportFile) override;
  void UnloadProgressWindow() override { elab_.UnloadFormElabora(); }

  // The modules, for tests and tools.
  Lib_NEWIND& Newind() { return engine_.Newind; }
  const ChangeList& Changes() const { return changes_; }
  Lib_AREA& Area() { return engine_.Area; }
  UserSession& Session() { return session_; }
  FrmElab& Progress() { return elab_; }
  SqlRunState& Sql() { return engine_.Sql; }

 private:
  void PrepareDatabaseComponent();
  // The database component of the run: the archives' own, watched for the change list and,
  // in a simulation, kept inside the private copy.
  std::unique_ptr<DatabaseComponent> MakeComponent();
  bool PrepareSimulation(QUORVA_& run);
  // Rolls forward the restore of an undo killed half-way, before the run touches the company;
  // false, after a message, when it cannot be finished now.
  bool FinishInterruptedUndo(QUORVA_& run);
  // Host paths of the company folder as the archives and the registers name it.
  std::vector<std::string> CompanyHostFolders(const QUORVA_& run) const;
  void Warn(const std::string& text);
  // The component of the archives on a server; null when they are record-manager files.
  PgComponent* ServerComponent();
  // Ends the run with the server's error (critical message, the password masked).
  void ShowDatabaseError(const std::string& step, const std::string& error);
  // The archives are record-manager files (SQLite), not tables of a server.
  bool ArchivesInFiles() const;
  // What the undo keeps of the company's archives on this back end; null when it keeps nothing.
  std::unique_ptr<CompanyArchiveStore> ArchiveStore(const std::string& companyHostFolder) const;
  std::string CompanyFolder() const;
  // The first archive file of the year or the company that cannot be used, with the reason.
  bool ArchiveFilesUsable();
  // Notes a failure when the lock folder can be neither found nor created.
  void CheckLockFolder(QUORVA_& run);
  std::string LookupTable(const std::string& table, const std::string& keyColumn, const std::string& value,
                          const std::string& column);

  ProgramContext& ctx_;
  FrmRidotto host_;
  UserSession session_;
  Locks locks_;
  // Operation locks in the archives' database when they live on a server (else lock files).
  std::unique_ptr<LockStore> lockStore_;
  std::unique_ptr<LockStore> lookOnlyLocks_;  // a simulation's view of lockStore_
  SessionRecordLocks recordLocks_;
  RecordModules engine_;  // answers its run questions through locations_, made just after it
  ArchiveLocations locations_;
  EngineLockAccess lockAccess_;
  ForcedRegister register_;
  TransferState state_;
  TransferReport report_;
  FrmElab elab_;
  AdoEnvironment ado_;
  std::optional<ClsAccessoAdo> connection_;
  ChangeListDescriptions descriptions_;
  ChangeList changes_;
  Simulation simulation_;
  // The undo of this run: what keeps the company's archives, and its snapshots once taken.
  std::unique_ptr<CompanyArchiveStore> undoStore_;
  std::optional<RunSnapshots> undo_;
};

// The factory of real runs, for Main.
std::unique_ptr<StartupSteps> MakeTransferRun(ProgramContext& context);

}  // namespace ctb
