#include "startup/TransferRun.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/FileTests.h"
#include "platform/Cp1252.h"
#include "platform/PgConnectionText.h"
#include "recordengine/ArchiveProbe.h"
#include "recordengine/DatabaseChoice.h"
#include "recordengine/DbComponent.h"
#include "recordengine/FolderDatabase.h"
#include "recordengine/PgComponent.h"
#include "recordengine/RecordingComponent.h"
#include "services/LockFolderLookup.h"
#include "services/LookOnlyLockStore.h"
#include "services/PgLockStore.h"
#include "startup/DatabaseVersion.h"
#include "startup/SimulationCopies.h"
#include "platform/MachineProfile.h"
#include "platform/Process.h"
#include "services/ComboDebugSwitch.h"
#include "services/LIB_COPYTAB.h"
#include "report/ChangeSummary.h"
#include "archives/PgArchiveStore.h"
#include "archives/RunSnapshot.h"
#include "startup/CauseLine.h"
#include "startup/DriverModules.h"
#include "startup/ExportFolderSurvey.h"
#include "startup/QUORVA_.h"

namespace ctb {
namespace {

constexpr int16_t kTaxProcedure = 14;
constexpr int16_t kSharedDbProcedure = 16;
constexpr const char* kProgressTitle = "Trasf. Dati da Contabilita' a CALCOLO IMPOSTE 2024";
constexpr const char* kTableDatabase = "CVBD2004TAB";
constexpr int32_t kTableDatabaseProcedure = 37;
constexpr int kIconWarning = 48;
// The user catalogue keeps the studio prefix as an attribute of the tax program.
constexpr const char* kStudioPrefixAttribute = "PrefissoStudio";

// One line about a run for the undo: when, who, from where.
std::string RunDescription(const QUORVA_& run) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char when[32];
  std::strftime(when, sizeof when, "%d/%m/%Y %H:%M:%S", &tm);
  return std::string("del ") + when + " (utente " + std::to_string(run.UserEnv.Number) + ", azienda " +
         run.CompanyArchive + ", cartella " + run.Source.Drive + ":" + run.Source.Folder + ")";
}

// A killed undo left its journal in one of the company's folders (host paths).
bool InterruptedUndoIn(const std::vector<std::string>& companyFolders) {
  for (const std::string& folder : companyFolders) {
    if (folder.empty()) continue;
    FolderArchiveStore store(folder);
    if (RunSnapshots(store, UndoFolderOf(folder)).InterruptedUndoPending()) return true;
  }
  return false;
}

// The change list lies beside the report: IMPOR007.TXT, IMPOR007.CSV (host paths).
std::string ChangeListPath(std::string reportHostPath) {
  if (reportHostPath.size() > 4) reportHostPath.replace(reportHostPath.size() - 4, 4, ".CSV");
  return reportHostPath;
}

}  // namespace

TransferRun::TransferRun(ProgramContext& context)
    : ctx_(context),
      session_(context.Messages, context.Box, context.Paths),
      locks_(session_, context.Run.SilentMode),
      recordLocks_(locks_),
      engine_(context.Messages, context.Box, context.Paths, locations_, recordLocks_,
              [this] { return MakeComponent(); },
              [this] { return state_.TipoContribuente; }),
      locations_(context.Run, session_, engine_.Sql, context.Paths),
      lockAccess_(engine_.Newind, engine_.Area, engine_.Confind, engine_.Keys, engine_.Sql),
      register_(context.Paths, context.Messages, context.Box),
      state_(register_, engine_.Gesbuf),
      report_(context.Paths),
      elab_(context.Messages),
      ado_(context.Messages, context.Paths, [this](int32_t procedure, int32_t year) {
        CatalogueProgram p = session_.GetProgram(static_cast<int16_t>(procedure), static_cast<int16_t>(year));
        // The table database is no program of the catalogue: its settings lie in the root
        // folder of the archive drive's product line, whatever the current folder is.
        // Messages name the procedure: the table database, unknown to the catalogue, by its own name.
        const std::string name = p.name.empty() && procedure == kTableDatabaseProcedure ? kTableDatabase : p.name;
        if (p.CompletePath.empty())
          return ProcedureInfo{name, ctx_.Run.ArchiveDriveFromLine, "\\" + ctx_.Run.RootPath + "\\"};
        return ProcedureInfo{name, p.ArchiveDrive, p.CompletePath};
      }),
      descriptions_(engine_.Getvet,
                    [this](int16_t table, int16_t field) { return engine_.Sql.FieldDescription(table, field); }),
      changes_(engine_.Getvet,
               [this] { return ChangeContext{state_.NumDich, state_.CodFisc, state_.SectionCode}; },
               [this](int16_t table, int16_t field) { return descriptions_.Describe(table, field); }),
      simulation_(context.Paths) {
  locations_.SetRecordEngine(&engine_.Newind, &engine_.Area, &engine_.Confind, &engine_.Getbuf);
  locks_.SetRecordAccess(&lockAccess_, &lockAccess_);
  if (!ArchivesInFiles()) {
    lockStore_ = std::make_unique<PgLockStore>(ctx_.Machine.DatabaseConnection());
    // A simulation meets the locks of others but holds none they could meet.
    if (ctx_.Run.Simulation) lookOnlyLocks_ = std::make_unique<LookOnlyLockStore>(*lockStore_);
    locks_.SetLockStore(lookOnlyLocks_ ? lookOnlyLocks_.get() : lockStore_.get());
  } else if (ctx_.Run.Simulation) {
    // Lock files: a simulation looks at those of the others and makes none of its own.
    auto lookup = std::make_unique<LockFolderLookup>([this] { return ctx_.Paths.Host(locks_.LockFolder()); });
    // The locks of the moment the copy is taken, as its archives are of that moment.
    simulation_.WhileCopying = [store = lookup.get()] { store->Freeze(); };
    lockStore_ = std::move(lookup);
    lookOnlyLocks_ = std::make_unique<LookOnlyLockStore>(*lockStore_);
    locks_.SetLockStore(lookOnlyLocks_.get());
  }
  session_.RootPathOf = [this](const std::string& drive) { return ctx_.Machine.RootPath(drive); };
  session_.ResetPositionBlocks = [this] { engine_.Newind.RedimPosBlk(0); };
  session_.CreateDatabaseComponent = [this] { PrepareDatabaseComponent(); };
  // The orderly end of a critical message.
  ctx_.Messages.AddShutdownStep([this] { session_.EndSession(false); });
  ctx_.Messages.AddShutdownStep([this] { engine_.Area.AreasRelease(); });
  ctx_.Messages.AddShutdownStep([this] { engine_.CloseArchives(); });
  ctx_.Messages.AddShutdownStep([this] { simulation_.Discard(); });
  state_.OnForcedValueKept = [this](int16_t table, int16_t field, const std::string& brought, const std::string& kept) {
    changes_.RecordKept(table, RecordPosition(engine_.Area.AreaGetPos(table)), field, brought, kept);
  };
}

TransferRun::~TransferRun() = default;

void TransferRun::CloseAllFiles() {
  if (engine_.Newind.PosBlkCount() > 0) engine_.Newind.CloseAllFiles();
  simulation_.Discard();  // the copy's files are closed now
}

std::unique_ptr<DatabaseComponent> TransferRun::MakeComponent() {
  RecordingComponent::WriteGuard guard;
  std::unique_ptr<DatabaseComponent> component = MakeDatabaseComponent(ctx_.Machine, ctx_.Paths);
  if (ctx_.Run.Simulation) {
    guard = [this](const std::string& winPath) { return simulation_.Covers(ctx_.Paths.Host(winPath)); };
    // Archives on a server: the session's private copies of the company's tables.
    if (auto* server = dynamic_cast<PgComponent*>(component.get()))
      server->Backend().UsePrivateCopy(ctx_.Run.CompanyArchive);
  }
  return std::make_unique<RecordingComponent>(std::move(component), &changes_, std::move(guard));
}

std::unique_ptr<CompanyArchiveStore> TransferRun::ArchiveStore(const std::string& companyHostFolder) const {
  if (ArchivesInFiles()) return std::make_unique<FolderArchiveStore>(companyHostFolder);
  return std::make_unique<PgArchiveStore>(companyHostFolder, ctx_.Machine.DatabaseConnection(),
                                          ctx_.Run.CompanyArchive);
}

bool TransferRun::ArchivesInFiles() const { return ctx_.Machine.Engine() == ArchiveEngine::kFiles; }

void TransferRun::Warn(const std::string& text) {
  if (!ctx_.Messages.Suppressed) ctx_.Box.Show(ctx_.Messages.Title, text, kIconExclamation);
}

std::vector<std::string> TransferRun::CompanyHostFolders(const QUORVA_& run) const {
  return {ctx_.Paths.Host(run.ArchiveDriveFromLine + run.CompanyPath()),
          ctx_.Paths.Host(run.UserEnv.ArchiveDrive + run.CompanyPath()), ctx_.Paths.Host(CompanyFolder())};
}

bool TransferRun::PrepareSimulation(QUORVA_& run) {
  std::string error;
  // The company folder's files (archives on SQLite, registers) go to a private copy; tables
  // on a server to the session's private copies (see MakeComponent).
  if (InterruptedUndoIn(CompanyHostFolders(run)))
    // Whether the killed undo reached its point of no return is known only when it is finished.
    error = "un annullamento del passaggio interrotto va completato prima; completarlo con "
            "ctb2imp-admin undo-last-run o con un trasferimento reale";
  else if (simulation_.Prepare(CompanyHostFolders(run), error)) return true;
  if (!ctx_.Messages.Suppressed)
    ctx_.Box.Show(ctx_.Messages.Title, "Simulazione non possibile: " + error, kIconCritical);
  return false;
}

void TransferRun::PrepareDatabaseComponent() {
  QUORVA_& run = ctx_.Run;
  SqlRunState& sql = engine_.Sql;
  sql.Values.UserNumber = static_cast<int16_t>(session_.UserEnv.Number);
  sql.Values.ProcessId = ProcessId();
  sql.Values.BasePath = run.BasePath;
  sql.Values.InitializeRoot = run.ArchiveDriveFromLine + "\\" + run.RootPath;
  // The database names follow the studio of ServerConfig.ini, read here once for the run.
  if (!connection_) {
    connection_.emplace(ado_);
    connection_->QuietConfiguration = true;  // the message catalogue comes later: see InstallationUsable
    connection_->SetApplication(kTableDatabaseProcedure, 0);
  }
  sql.Values.PartialNameDB =
      SqlRunState::PartialNameFor(connection_->DbUnico(), connection_->CodiceStudio(),
                                  session_.GetProgramAttribute(kTaxProcedure, 1, kStudioPrefixAttribute));
  sql.DbSqlCreate();
}

bool TransferRun::OpenSession(QUORVA_& run) {
  session_.UserEnv.ArchiveDrive = run.ArchiveDriveFromLine;
  if (run.UserEnv.Number != 0) {
    session_.UserEnv.Number = static_cast<int16_t>(run.UserEnv.Number);
    // The suite's launcher checked the exclusive lock of this workstation; the lock store also
    // answers for the workstations that share no catalogue with it.
    if (session_.AttachUser(kTaxProcedure, 1, true) && !locks_.EnterProgram()) session_.Refuse();
  } else {
    const std::string drive = run.ArchiveDriveFromLine;
    if (!session_.InitComponent(drive + "\\" + session_.InstallRoot(drive))) return false;
    if (!session_.LoginProgram(kTaxProcedure, 1, "PELVARO")) session_.UserEnv.Number = 0;
  }
  run.UserEnv.Number = session_.UserEnv.Number;
  if (!session_.UserEnv.ArchiveDrive.empty()) run.UserEnv.ArchiveDrive = session_.UserEnv.ArchiveDrive;
  if (run.UserEnv.Number != 0 && !engine_.Sql.Component()) PrepareDatabaseComponent();
  return true;
}

bool TransferRun::CopyTablesIfNew(QUORVA_& run) {
  // A simulation leaves the table files as they are and works on a copy of the company.
  if (run.Simulation) return PrepareSimulation(run);
  if (run.UserEnv.Number == 0) return true;  // nobody to take the program's lock: nothing is transferred
  CatalogueProgram program = session_.GetProgram(kTaxProcedure, 1);
  CopyTabContext context{ctx_.Messages,
                         ctx_.Paths,
                         run.BasePath,
                         run.ArchiviPath,
                         run.UserEnv.ArchiveDrive,
                         run.WorkFileName(QUORVA_::kLog, "COPYTAB", ".LOG", true),
                         [this](const std::string& text, int32_t style) {
                           if (!ctx_.Messages.Suppressed) ctx_.Box.Show(ctx_.Messages.Title, text, style);
                         },
                         [this] { return locks_.LockProgramExclusive(kTaxProcedure, 1); },
                         [this] { locks_.UnlockProgramExclusive(kTaxProcedure, 1); },
                         [this](std::string& source, std::string& target) {
                           CatalogueProgram shared = session_.GetProgram(kSharedDbProcedure, 0);
                           source = shared.Drive + shared.CompletePath + "_SETUP";
                           target = shared.ArchiveDrive + shared.CompletePath;
                         },
                         [this](const std::string& winPath) {
                           engine_.Newind.MakePath(winPath);
                           return FolderExists(ctx_.Paths, winPath);
                         },
                         nullptr};
  return LIB_COPYTAB(std::move(context)).CopyTablesIfNew(program.Drive.empty() ? run.ProgramDrive : program.Drive);
}

void TransferRun::LoadProgressWindow(QUORVA_& run) {
  elab_.LoadFormElabora(kProgressTitle, false, run.ProgramDrive + run.BasePath);
}

void TransferRun::LoadTables(QUORVA_& run) {
  // Each loader ends the program itself when its files are missing or broken.
  if (!engine_.LoadSets(run.ProgramDrive, run.BasePath)) return;
  engine_.Area.AreasCreate();
  engine_.Area.AreaSetOptionsAll(true, true);
  engine_.Area.SetDebugSwitch([this] {
    return ComboDebugSwitchOn(ctx_.Paths, ctx_.Machine.WindowsFolder(), session_.Folder());
  });
}

void TransferRun::OpenDatabaseConnection(QUORVA_& run) {
  if (!connection_) {
    connection_.emplace(ado_);
    connection_->SetApplication(kTableDatabaseProcedure, 0);
  }
  run.SourceProc = "CTB";
  register_.SetSourceProc(run.SourceProc);
  engine_.Sql.SetNumArc(run.CompanyArchive);
  run.UserEnv.ArchiveDrive = run.ArchiveDriveFromLine;
}

PgComponent* TransferRun::ServerComponent() {
  DatabaseComponent* component = engine_.Sql.Component();
  if (auto* recording = dynamic_cast<RecordingComponent*>(component)) component = &recording->Inner();
  return dynamic_cast<PgComponent*>(component);
}

void TransferRun::ShowDatabaseError(const std::string& step, const std::string& error) {
  ctx_.Messages.ShowMessage(95158, step, Utf8ToCp1252(MaskPasswordsInText(error)));
}

bool TransferRun::YearArchiveExists(QUORVA_& /*run*/) {
  // A server that cannot be reached or answers with an error is no missing archive: the
  // critical message names the server's error (the password masked) and ends the program.
  PgComponent* server = ServerComponent();
  if (server && !server->Backend().Connected()) {
    ShowDatabaseError("connessione database", server->Backend().LastError());
    return false;
  }
  // Record-manager files: the declarations file must be there before it is counted (opening it
  // would create it).
  if (!server) {
    const std::string host = ctx_.Paths.Host(engine_.Newind.FilePath(engine_.Confind.NRTABIDX(1)));
    if (host.empty() || !ArchiveFileExists(host)) return false;
  }
  if (!CountTableRows(engine_.SqlHelpers, 1, "TAB", false)) return true;
  if (!server) return false;
  // Only a table that is not there is a missing archive; any other failure is the server's.
  const std::string error = server->SQLHelper_LastError();
  const int64_t there = server->Backend().QueryNumber(
      "SELECT count(*) FROM pg_class WHERE oid = to_regclass(quote_ident($1))", {server->GetTabCompleteName(1)});
  if (there != 0) ShowDatabaseError("conteggio archivio", there < 0 ? server->Backend().LastError() : error);
  return false;
}

std::string TransferRun::YearArchivePlace(QUORVA_& run) {
  const std::string file = engine_.Newind.FilePath(engine_.Confind.NRTABIDX(1));
  if (file.empty()) return {};
  if (ctx_.Machine.Engine() == ArchiveEngine::kPostgres)
    return "la tabella di " + file + " per l'azienda " + run.CompanyArchive + " nel database della voce " +
           "[Database] Connection= del profilo macchina " + ctx_.Machine.Origin();
  return BothForms(file, ctx_.Paths.Host(file));
}

bool TransferRun::ExportFilesPresent(QUORVA_& run) {
  const ExportFolderSurvey survey = SurveyExportFolder(ctx_.Paths, run.SourceFile(""));
  run.Counts.FilesFound = survey.FilesFound;
  run.Counts.FilesExpected = survey.FilesExpected;
  if (survey.FilesFound > 0) return true;
  ctx_.Messages.ShowText(NoExportFileText(survey), kIconWarning);
  return false;
}

bool TransferRun::DatabaseUpToDate(QUORVA_& run) {
  DatabaseComponent* component = engine_.Sql.Component();
  if (!component) return true;
  const std::string scripts = ctx_.Paths.Host(run.ProgramDrive + run.BasePath + "\\DATABASE\\SCRIPT");
  if (DatabaseStructureCurrent(*component, scripts, "VAR2024")) return true;
  // A version that cannot be read is the server's error, not an old database.
  if (PgComponent* server = ServerComponent(); server && !server->Backend().LastError().empty())
    ShowDatabaseError("versione database", server->Backend().LastError());
  return false;
}

bool TransferRun::ArchiveFilesUsable() {
  Lib_CONFIND& confind = engine_.Confind;
  for (int32_t i = 1; i <= confind.DesFileCount(); ++i) {
    const auto file = static_cast<int16_t>(i);
    const std::string code = confind.FilePathCode(file);
    if (code != "ARC" && code != "TAB") continue;
    const std::string winPath = engine_.Newind.FilePath(file);
    const std::string host = ctx_.Paths.Host(winPath);
    if (host.empty() || !ArchiveFileExists(host)) continue;
    const std::string problem = ArchiveFileProblem(host);
    if (problem.empty()) continue;
    ctx_.Messages.ShowText("L'archivio " + winPath + " (" + host + ") non \xE8 utilizzabile: " + problem +
                               ". Trasferimento non eseguito.",
                           kIconWarning);
    return false;
  }
  return true;
}

bool TransferRun::InstallationUsable(QUORVA_& run) {
  // A table database that cannot be configured is said once, here: every lookup of the run
  // would say it again.
  if (connection_ && !connection_->ConfigurationUsable()) {
    connection_->ShowConfigurationProblem();
    return false;
  }
  // The private copies that killed simulations left on this machine.
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (!ec) RemoveSimulationCopiesOfEndedRuns(temp.string());
  return FinishInterruptedUndo(run) && ArchiveFilesUsable();
}

bool TransferRun::FinishInterruptedUndo(QUORVA_& run) {
  if (run.Simulation) return true;  // a simulation refused it already
  const std::string company = ctx_.Paths.Host(run.UserEnv.ArchiveDrive + run.CompanyPath());
  std::unique_ptr<CompanyArchiveStore> store = ArchiveStore(company);
  if (!store) return true;
  RunSnapshots undo(*store, UndoFolderOf(company));
  std::string message;
  switch (undo.FinishInterruptedUndo(message)) {
    case RunSnapshots::Undo::kNothing:
      return true;
    case RunSnapshots::Undo::kDone:
      Warn("Azienda " + run.CompanyArchive + ": " + message);
      return true;
    default:
      ctx_.Messages.ShowText("Un annullamento del passaggio (ctb2imp-admin undo-last-run) sull'azienda " +
                                 run.CompanyArchive + " \xE8 stato interrotto e non si pu\xF2 completare ora (" +
                                 message + "). Trasferimento non eseguito.",
                             kIconWarning);
      return false;
  }
}

bool TransferRun::KeepUndo(QUORVA_& run) {
  const int keep = ctx_.Machine.UndoKeep();
  if (run.Simulation || keep <= 0) return true;
  const std::string company = ctx_.Paths.Host(run.UserEnv.ArchiveDrive + run.CompanyPath());
  undoStore_ = ArchiveStore(company);
  undo_.emplace(*undoStore_, UndoFolderOf(company));
  std::string error;
  bool kept = false;
  {
    // The copy is taken under the unit lock: never amid another workstation's unit.
    UnitLockScope hold(engine_.Sql.Component());
    kept = undo_->BeginRun(RunDescription(run), keep, error);
  }
  if (kept) return true;
  undo_.reset();
  // The undo promised by the profile would not exist: nothing is written without it.
  ctx_.Messages.ShowText("Annullamento del passaggio non disponibile: " + Utf8ToCp1252(MaskPasswordsInText(error)) +
                             ". Trasferimento non eseguito (senza annullamento: [Undo] Keep=0 nel profilo della "
                             "macchina).",
                         kIconWarning);
  return false;
}

bool TransferRun::CreateReport(QUORVA_& /*run*/, const std::string& reportFile) {
  namespace fs = std::filesystem;
  const std::string host = ctx_.Paths.Host(reportFile);
  const fs::path folder = fs::path(host).parent_path();
  std::error_code ec;
  if (!host.empty() && !fs::exists(fs::symlink_status(folder, ec))) fs::create_directories(folder, ec);
  if (report_.Create(reportFile)) return true;
  const int err = errno;
  std::string reason;
  if (host.empty())
    reason = "il drive non ha una cartella nel profilo della macchina";
  else if (fs::exists(folder, ec) && !fs::is_directory(folder, ec))
    reason = folder.string() + " non \xE8 una cartella";
  else
    reason = host + ": " + std::strerror(err != 0 ? err : EIO);
  ctx_.Messages.ShowText("Il resoconto " + reportFile + " non pu\xF2 essere creato (" + reason +
                             "). Trasferimento non eseguito.",
                         kIconWarning);
  return false;
}

void TransferRun::CheckLockFolder(QUORVA_& run) {
  namespace fs = std::filesystem;
  const std::string folder = locks_.LockFolder();
  const std::string host = folder.empty() ? std::string() : ctx_.Paths.Host(folder);
  std::string reason;
  if (host.empty()) {
    reason = "the archive drive has no installation or no host folder in the machine profile";
  } else {
    std::error_code created, probe;
    fs::create_directories(host, created);
    if (!fs::is_directory(host, probe))
      reason = "cannot be created (" + (created ? created.message() : std::string("not a folder")) + ")";
    else if (::access(host.c_str(), W_OK | X_OK) != 0)
      reason = std::string("cannot be written (") + std::strerror(errno) + ")";
  }
  if (reason.empty()) return;
  run.NoteFailure("lock folder " + (folder.empty() ? std::string("\\Utenti\\Lock") : folder) +
                  (host.empty() ? "" : " (" + host + ")") + ": " + reason +
                  "; declarations could not be locked or created");
}

std::string TransferRun::CompanyFolder() const {
  CatalogueProgram program = const_cast<UserSession&>(session_).GetProgram(kTaxProcedure, 1);
  const QUORVA_& run = ctx_.Run;
  if (program.CompletePath.empty())
    return run.UserEnv.ArchiveDrive + run.ArchiviPath + "\\" + run.CompanyArchive + "\\";
  return program.ArchiveDrive + program.CompletePath + "\\ARCHIVI\\" + run.CompanyArchive + "\\";
}

std::string TransferRun::LookupTable(const std::string& table, const std::string& keyColumn, const std::string& value,
                                     const std::string& column) {
  if (!connection_) return {};
  // Table and column names are the program's own; the value is a parameter.
  const std::string sql = "SELECT * FROM " + connection_->PrepareTable(kTableDatabase, table) + " WHERE " +
                          keyColumn + " = ?";
  return LookupTableValue(ado_, sql, column, {value});
}

void TransferRun::TransferDeclarations(QUORVA_& run) {
  engine_.Sql.LoadCodCampiAlternativo(run.BasePath + "\\TABTRAK.XML", "TABTRAK");
  TransferModules modules = DriverModules(engine_, run, ctx_.Messages, ctx_.Paths, report_, register_, state_);
  modules.ReadLockOrCreate = [this] { return locks_.ReadLockOrCreate(); };
  modules.CompanyFolder = CompanyFolder();
  modules.ConversionNeeded = [this] { return locations_.ConversionNeeded(238); };
  modules.FieldDescription = [this](int16_t table, int16_t field) {
    return engine_.Sql.FieldDescription(table, field);
  };
  modules.TableLookup = [this](const std::string& table, const std::string& keyColumn, const std::string& value,
                               const std::string& column) { return LookupTable(table, keyColumn, value, column); };
  modules.UserAlias = [this] { return session_.UserEnv.Alias; };
  modules.Progress = [this](const std::string& file, int64_t record, int64_t total) {
    elab_.ShowTransferProgress(file, record, total);
  };
  CheckLockFolder(run);
  TransferDriver driver(modules);

  const std::string list = ChangeListPath(ctx_.Paths.Host(run.ReportFile()));
  if (!changes_.Open(list)) Warn("Elenco delle modifiche non disponibile: " + changes_.Error());
  report_.Simulation = run.Simulation;

  driver.RunTransfer();  // closes the report after the last file

  std::string error;
  if (undo_) {
    // The digest is taken under the unit lock: never amid another workstation's unit.
    UnitLockScope hold(engine_.Sql.Component());
    if (changes_.Writes() == 0)
      undo_->DropRun();  // nothing to undo: the older snapshots stay
    else if (!undo_->EndRun(error))
      Warn("Annullamento del passaggio non disponibile: " + error);
  }
  if (!changes_.Close()) Warn("Elenco delle modifiche incompleto: " + changes_.Error());
}

void TransferRun::ViewReport(QUORVA_& /*run*/, const std::string& reportFile) {
  elab_.ClearProgressLine();  // the PDF's path is printed on a line of its own
  std::vector<std::string> summary;
  if (ctx_.Machine.ReportChangeSummary() && !ctx_.Messages.Suppressed) {
    ChangeSummary changes;
    std::string error;
    if (ReadChangeSummary(ChangeListPath(ctx_.Paths.Host(reportFile)), changes, error))
      summary = ChangeSummaryLines(changes);
    else
      Warn("Riepilogo delle modifiche non disponibile: " + error);
  }
  ReportService(ctx_.Messages, ctx_.Paths).ViewReport(reportFile, summary);
}

std::unique_ptr<StartupSteps> MakeTransferRun(ProgramContext& context) {
  return std::make_unique<TransferRun>(context);
}

}  // namespace ctb
