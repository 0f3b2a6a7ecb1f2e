// The run history of an installation, in the LOG folder's STORICO folder: a copy of each run's
// report and change list (the newest N runs are kept) and one line per run in the index
// STORICO.CSV (start, end, user, company, export folder, counts, exit status, the copies), so
// that the report of a run survives the runs after it.
#pragma once
#include <ctime>
#include <string>

#include "driver/DriverRun.h"

namespace ctb {

struct RunHistoryEntry {
  std::time_t Start = 0, End = 0;
  int User = 0;
  std::string Company;        // "00001"
  std::string ExportFolder;   // Windows form
  bool Simulation = false;
  RunCounts Counts;
  int ExitStatus = 0;
  std::string ReportHost;      // the run's report; empty when it wrote none
  std::string ChangeListHost;  // its change list (may be missing)
};

inline constexpr const char* kHistoryFolder = "STORICO";
inline constexpr const char* kHistoryIndex = "STORICO.CSV";

// Adds the run to the history under `logHostFolder` (which must exist): copies its report and
// change list unless `keep` is 0, appends its line to the index, then removes the copies of
// all but the newest `keep` runs. False, with `error`, when something could not be written.
bool AddToRunHistory(const std::string& logHostFolder, const RunHistoryEntry& entry, int keep, std::string& error);

// The index line of a run (without line end), fields separated by semicolons.
std::string RunHistoryLine(const RunHistoryEntry& entry, const std::string& reportCopy);

}  // namespace ctb
