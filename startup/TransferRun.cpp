#include "startup/TransferRun.h"

#include "platform/FileTests.h"
#include "recordengine/DbComponent.h"
#include "platform/MachineProfile.h"
#include "platform/Process.h"
#include "services/LIB_COPYTAB.h"
#include "startup/QUORVA_.h"

namespace ctb {
namespace {

constexpr int16_t kTaxProcedure = 14;
constexpr int16_t kSharedDbProcedure = 16;
constexpr const char* kProgressTitle = "Trasf. Dati da Contabilita' a CALCOLO IMPOSTE 2024";
constexpr const char* kTableDatabase = "CVBD2004TAB";

}  // namespace

TransferRun::TransferRun(ProgramContext& context)
    : ctx_(context),
      session_(context.Messages, context.Box, context.Paths),
      locks_(session_, context.Run.SilentMode),
      getvet_(context.Messages, context.Box, context.Paths),
      confind_(context.Messages, context.Box, context.Paths),
      area_(context.Messages, confind_, getvet_),
      keys_(confind_, area_),
      sql_([this] { return std::make_unique<DbComponent>(ctx_.Paths); }),
      locations_(context.Run, session_, sql_, context.Paths),
      recordLocks_(locks_),
      newind_(context.Messages, context.Paths, confind_, area_, getvet_, keys_, sql_, locations_, recordLocks_),
      lockAccess_(newind_, area_, confind_, keys_, sql_),
      register_(context.Paths, context.Messages, context.Box),
      gesbuf_(context.Messages, area_, getvet_),
      state_(register_, gesbuf_),
      derive_(area_, [this] { return state_.TipoContribuente; }),
      getkey_(confind_, area_, keys_, newind_),
      utitab_(context.Messages, confind_, area_, keys_, newind_, frm_, derive_),
      getbuf_(context.Messages, confind_, area_, keys_, newind_, utitab_, frm_),
      report_(context.Paths),
      elab_(context.Messages),
      ado_(context.Messages, context.Paths, [this](int32_t procedure, int32_t year) {
        CatalogueProgram p = session_.GetProgram(static_cast<int16_t>(procedure), static_cast<int16_t>(year));
        return ProcedureInfo{p.name, p.ArchiveDrive, p.CompletePath};
      }) {
  locations_.SetRecordEngine(&newind_, &area_, &confind_, &getbuf_);
  locks_.SetRecordAccess(&lockAccess_, &lockAccess_);
  session_.RootPathOf = [this](const std::string& drive) { return ctx_.Machine.RootPath(drive); };
  session_.ResetPositionBlocks = [this] { newind_.RedimPosBlk(0); };
  session_.CreateDatabaseComponent = [this] { PrepareDatabaseComponent(); };
  // The orderly end of a critical message.
  ctx_.Messages.AddShutdownStep([this] { session_.EndSession(false); });
  ctx_.Messages.AddShutdownStep([this] { area_.AreasRelease(); });
  ctx_.Messages.AddShutdownStep([this] {
    newind_.CloseAllFiles();
    sql_.DbSqlDispose();
  });
}

TransferRun::~TransferRun() = default;

void TransferRun::CloseAllFiles() {
  if (newind_.PosBlkCount() > 0) newind_.CloseAllFiles();
}

void TransferRun::PrepareDatabaseComponent() {
  QUORVA_& run = ctx_.Run;
  sql_.Values.UserNumber = static_cast<int16_t>(session_.UserEnv.Number);
  sql_.Values.ProcessId = ProcessId();
  sql_.Values.BasePath = run.BasePath;
  sql_.Values.InitializeRoot = run.ArchiveDriveFromLine + "\\" + run.RootPath;
  sql_.DbSqlCreate();
}

bool TransferRun::OpenSession(QUORVA_& run) {
  session_.UserEnv.ArchiveDrive = run.ArchiveDriveFromLine;
  if (run.UserEnv.Number != 0) {
    session_.UserEnv.Number = static_cast<int16_t>(run.UserEnv.Number);
    session_.AttachUser(kTaxProcedure, 1, true);
  } else {
    const std::string drive = run.ArchiveDriveFromLine;
    if (!session_.InitComponent(drive + "\\" + session_.InstallRoot(drive))) return false;
    if (!session_.LoginProgram(kTaxProcedure, 1, "PELVARO")) session_.UserEnv.Number = 0;
  }
  run.UserEnv.Number = session_.UserEnv.Number;
  if (!session_.UserEnv.ArchiveDrive.empty()) run.UserEnv.ArchiveDrive = session_.UserEnv.ArchiveDrive;
  if (run.UserEnv.Number != 0 && !sql_.Component()) PrepareDatabaseComponent();
  return true;
}

bool TransferRun::CopyTablesIfNew(QUORVA_& run) {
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
                           newind_.MakePath(winPath);
                           return FolderExists(ctx_.Paths, winPath);
                         },
                         nullptr};
  return LIB_COPYTAB(std::move(context)).CopyTablesIfNew(program.Drive.empty() ? run.ProgramDrive : program.Drive);
}

void TransferRun::LoadProgressWindow(QUORVA_& run) {
  elab_.LoadFormElabora(kProgressTitle, false, run.ProgramDrive + run.BasePath + "\\Loading.avi");
}

void TransferRun::LoadTables(QUORVA_& run) {
  // Each loader ends the program itself when its files are missing or broken.
  if (!getvet_.LoadVectors("IMP", run.ProgramDrive, run.BasePath)) return;
  if (!getvet_.LoadVectors("TCO", run.ProgramDrive, run.BasePath)) return;
  if (!confind_.LoadDescriptors("IMP", run.ProgramDrive, run.BasePath)) return;
  if (!confind_.LoadDescriptors("TCO", run.ProgramDrive, run.BasePath)) return;
  area_.AreasCreate();
  area_.AreaSetOptionsAll(true, true);
}

void TransferRun::OpenDatabaseConnection(QUORVA_& run) {
  connection_.emplace(ado_);
  connection_->SetApplication(37, 0);
  run.SourceProc = "CTB";
  register_.SetSourceProc(run.SourceProc);
  sql_.SetNumArc(run.CompanyArchive);
  run.UserEnv.ArchiveDrive = run.ArchiveDriveFromLine;
}

bool TransferRun::YearArchiveExists(QUORVA_& /*run*/) {
  // With record-manager files the declarations table can be counted when its file is there.
  return FileLength(ctx_.Paths, newind_.FilePath(confind_.NRTABIDX(1))) > 0;
}

bool TransferRun::DatabaseUpToDate(QUORVA_& /*run*/) {
  // Record-manager files carry no database structure of their own to be behind its scripts.
  return true;
}

bool TransferRun::CreateReport(QUORVA_& /*run*/, const std::string& reportFile) {
  return report_.Create(reportFile);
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
  sql_.LoadCodCampiAlternativo(run.BasePath + "\\TABTRAK.XML", "TABTRAK");
  TransferModules modules{
      .Run = run, .Messages = ctx_.Messages, .Paths = ctx_.Paths, .Confind = confind_, .Area = area_,
      .Newind = newind_, .Keys = keys_, .GetKey = getkey_, .Getvet = getvet_, .Gesbuf = gesbuf_,
      .Getbuf = getbuf_, .Utitab = utitab_, .Frm = frm_, .Getasec = derive_, .Report = report_,
      .Register = register_, .State = state_,
      .ReadLockOrCreate = [this] { return locks_.ReadLockOrCreate(); },
      .CompanyFolder = CompanyFolder(),
      .ConversionNeeded = [this] { return locations_.ConversionNeeded(238); },
      .FieldDescription = [this](int16_t table, int16_t field) { return sql_.FieldDescription(table, field); },
      .TableLookup = [this](const std::string& table, const std::string& keyColumn, const std::string& value,
                            const std::string& column) { return LookupTable(table, keyColumn, value, column); },
      .UserAlias = [this] { return session_.UserEnv.Alias; },
      .Progress = [this](const std::string& file, int64_t record, int64_t total) {
        elab_.ShowTransferProgress(file, record, total);
      }};
  TransferDriver driver(modules);
  driver.RunTransfer();
  report_.Close();
}

void TransferRun::ViewReport(QUORVA_& /*run*/, const std::string& reportFile) {
  ReportService(ctx_.Messages, ctx_.Paths).ViewReport(reportFile);
}

std::unique_ptr<StartupSteps> MakeTransferRun(ProgramContext& context) {
  return std::make_unique<TransferRun>(context);
}

}  // namespace ctb
