/*
 * Closes a run: builds the summary from the run state's counts and report paths, appends the run
 * to the history when its LOG folder exists on the host, then writes any history problem and the
 * summary to err unless messages are suppressed.
 */
#include "startup/RunEnd.h"

#include <filesystem>
#include <ostream>

#include "platform/MachineProfile.h"
#include "platform/PathMap.h"
#include "platform/Lib_UTIWIN2.h"
#include "startup/QUORVA_.h"
#include "startup/RunHistory.h"
#include "startup/RunSummary.h"

namespace ctb {

void EndRun(ProgramContext& context, int status, std::time_t start, double seconds, std::ostream& err) {
  const QUORVA_& run = context.Run;
  // LogPath is empty when the folder layout was never set; then no host paths are made and the
  // history is skipped.
  const bool located = !run.LogPath.empty();
  RunSummary summary;
  summary.Counts = run.Counts;
  summary.ReportWritten = run.ReportCreated;
  summary.ReportHost = located ? context.Paths.Host(run.ReportFile()) : "";
  summary.ChangeListHost = located ? context.Paths.Host(run.ChangeListFile()) : "";
  summary.Seconds = seconds;
  summary.ExitStatus = status;

  std::string problem;
  const std::string log = located ? context.Paths.Host(run.UserEnv.ArchiveDrive + run.LogPath) : "";
  std::error_code ec;
  // A missing LOG folder skips the history without any message; the error_code keeps is_directory
  // from throwing.
  if (!log.empty() && std::filesystem::is_directory(log, ec)) {
    RunHistoryEntry entry{start,
                          std::time(nullptr),
                          static_cast<int>(run.UserEnv.Number),
                          run.CompanyArchive,
                          run.SourceFile(""),
                          run.Simulation,
                          run.Counts,
                          status,
                          run.ReportCreated ? summary.ReportHost : "",
                          run.ReportCreated ? summary.ChangeListHost : ""};
    AddToRunHistory(log, entry, context.Machine.HistoryKeep(), problem);
  }
  // Suppressed output still records the history; only the messages are dropped.
  if (context.Messages.Suppressed) return;
  if (!problem.empty()) err << "ctb2imp: storico dei passaggi non aggiornato: " << problem << "\n";
  err << RunSummaryText(summary) << std::flush;
}

}  // namespace ctb
