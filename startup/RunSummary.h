// The summary a run prints at its end (unless --silent): export files found, records by
// outcome, declarations created and updated, where the report and the change list are, and
// how long the run took.
#pragma once
#include <string>

#include "driver/DriverRun.h"

namespace ctb {

struct RunSummary {
  RunCounts Counts;
  bool ReportWritten = false;  // the run wrote its report (and change list)
  std::string ReportHost, ChangeListHost;
  double Seconds = 0;
  int ExitStatus = 0;
};

// Lines (UTF-8, each ending with a line end, every one beginning with "ctb2imp: ").
std::string RunSummaryText(const RunSummary& summary);

// Seconds with one decimal and a decimal comma ("2,5").
std::string SecondsText(double seconds);

}  // namespace ctb
