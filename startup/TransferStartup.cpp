#include "startup/TransferStartup.h"

#include <cctype>

#include "platform/FileTests.h"
#include "platform/Lib_UTIWIN2.h"
#include "platform/MachineProfile.h"
#include "startup/CauseLine.h"

namespace ctb {
namespace {

enum class Checks { kGoOn, kFinalStep, kStop };

// Steps 11 to 17: the checks before anything is written, the connection, the report.
Checks CheckAndPrepare(ProgramContext& context, StartupSteps& steps) {
  QUORVA_& run = context.Run;
  if (run.UserNumber == 0 && run.AnyRequiredFieldEmpty()) {
    context.Messages.ShowMessage(95148);
    return Checks::kFinalStep;
  }
  if (!FolderExists(context.Paths, run.UserEnv.ArchiveDrive + run.ArchiviPath)) {
    context.Messages.ShowMessage(95149, "ARCHIVI", run.UserEnv.ArchiveDrive + run.BasePath);
    const std::string archivi = run.UserEnv.ArchiveDrive + run.ArchiviPath;
    SayCause(context.Messages, "cartella cercata: " + BothForms(archivi, context.Paths.Host(archivi)));
    return Checks::kFinalStep;
  }
  if (run.UserEnv.Number == 0) return Checks::kFinalStep;

  run.SourceProc = "CTB";
  run.UserEnv.ArchiveDrive = DriveOf(run.Field(2));
  steps.OpenDatabaseConnection(run);
  // Unusable archive files or table database first: counting a broken file would call it missing.
  if (!steps.InstallationUsable(run)) return Checks::kStop;
  if (!steps.YearArchiveExists(run)) {
    context.Messages.ShowMessage(89, "2024");
    const std::string place = steps.YearArchivePlace(run);
    if (!place.empty()) SayCause(context.Messages, "archivio cercato: " + place);
    return Checks::kStop;
  }
  if (!steps.DatabaseUpToDate(run)) {
    context.Messages.ShowMessage(162);
    return Checks::kStop;
  }
  if (!steps.ExportFilesPresent(run)) return Checks::kStop;
  if (!steps.KeepUndo(run)) return Checks::kStop;
  if (!steps.CreateReport(run, run.ReportFile())) return Checks::kStop;
  run.ReportCreated = true;
  return Checks::kGoOn;
}

// `reportWritten`: this run wrote the report; a run stopped before shows no report, not even
// the one a previous run left.
void FinalStep(QUORVA_& run, StartupSteps& steps, bool reportWritten) {
  steps.ReleaseDatabaseConnection();
  if (reportWritten && run.ViewReport == "1") steps.ViewReport(run, run.ReportFile());
  steps.UnloadProgressWindow();
}

}  // namespace

std::string NoInstallationText(const std::string& drive) {
  return "Nel drive " + drive + " non \xE8 stata eseguita nessuna installazione del programma";
}

void ShowFixedText(ProgramContext& context, const std::string& text, int32_t style) {
  if (!context.Messages.Suppressed) context.Box.Show(context.Messages.Title, text, style);
}

DriverOutcome RunTransferDriver(ProgramContext& context, StartupSteps& steps,
                                const std::string& commandText) {
  QUORVA_& run = context.Run;
  if (!run.TakeCommandLine(commandText)) return DriverOutcome::kStopped;  // checked by the caller

  // Paths that begin with "\" are on the program drive.
  if (std::isalpha(static_cast<unsigned char>(run.ProgramDrive[0])))
    context.Paths.SetCurrentDrive(run.ProgramDrive[0]);
  steps.SetPathProgramma(run.ProgramDrive);

  // "-EMBEDDING" or a command line without its second field names no archive drive at all.
  if (!std::isalpha(static_cast<unsigned char>(run.ArchiveDriveFromLine[0]))) {
    ShowFixedText(context, kNoArchiveDriveText, kIconExclamation);
    return DriverOutcome::kStopped;
  }
  std::string root = context.Machine.RootPath(run.ArchiveDriveFromLine);
  if (root.empty()) {
    ShowFixedText(context, NoInstallationText(run.ArchiveDriveFromLine), kIconExclamation);
    SayCause(context.Messages, MissingProfileEntry(context.Machine, "RootPath", run.ArchiveDriveFromLine) +
                                   "CARTELLA (la cartella di installazione del drive)");
    return DriverOutcome::kStopped;
  }
  run.SetRootPath(root);

  if (run.UserNumber != 0) run.UserEnv.Number = run.UserNumber;
  if (!steps.OpenSession(run)) return DriverOutcome::kStopped;
  if (!steps.CopyTablesIfNew(run)) return DriverOutcome::kStopped;
  steps.LoadProgressWindow(run);
  steps.LoadTables(run);

  switch (CheckAndPrepare(context, steps)) {
    case Checks::kStop:
      return DriverOutcome::kStopped;
    case Checks::kFinalStep:
      FinalStep(run, steps, false);
      return DriverOutcome::kStopped;
    case Checks::kGoOn:
      break;
  }
  steps.TransferDeclarations(run);
  FinalStep(run, steps, true);
  return DriverOutcome::kTransferred;
}

}  // namespace ctb
