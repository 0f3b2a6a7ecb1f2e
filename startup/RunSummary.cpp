/*
 * Formats the summary printed at a run's end; SecondsText renders its duration with a decimal
 * comma.
 */
#include "startup/RunSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ctb {

std::string SecondsText(double seconds) {
  char text[32];
  // Negative durations print as "0,0"; 2.46 seconds become "2.5", then "2,5".
  std::snprintf(text, sizeof text, "%.1f", std::max(0.0, seconds));
  std::string s = text;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

std::string RunSummaryText(const RunSummary& s) {
  const RunCounts& c = s.Counts;
  const std::string status = " (uscita " + std::to_string(s.ExitStatus) + ")";
  std::string files;
  if (c.FilesExpected > 0)
    files = "file di esportazione trovati " + std::to_string(c.FilesFound) + " di " + std::to_string(c.FilesExpected) +
            "; ";
  // Without a report the record and declaration counts and the file locations are left out; only
  // the files found, the exit status and the duration remain.
  if (!s.ReportWritten)
    return "ctb2imp: riepilogo: " + files + "nessun dato trasferito, resoconto non scritto" + status + "; durata " +
           SecondsText(s.Seconds) + " s\n";
  return "ctb2imp: riepilogo: " + files + "record trasferiti " + std::to_string(c.Transferred) + ", rifiutati " +
         std::to_string(c.Refused) + ", non riusciti " + std::to_string(c.Failed) + "; dichiarazioni create " +
         std::to_string(c.Created) + ", aggiornate " + std::to_string(c.Updated) + status + "\n" +
         "ctb2imp: resoconto " + s.ReportHost + "; elenco delle modifiche " + s.ChangeListHost + "; durata " +
         SecondsText(s.Seconds) + " s\n";
}

}  // namespace ctb
