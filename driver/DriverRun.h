// What the transfer driver reads of the run state and hands back to it: the options of the
// command line, where the export files lie, and the failures that end the run with status 4.
// The start-up's run state is one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ctb {

enum class DeclarationEvent { kNone, kCreated, kUpdated };

// What a run did, for the summary at its end: export records by outcome of their report line,
// declarations created and updated, export files found.
struct RunCounts {
  int FilesFound = 0, FilesExpected = 0;
  int64_t Transferred = 0, Refused = 0, Failed = 0;
  int64_t Created = 0, Updated = 0;
  // Counts one report line of outcome `outcome` (report outcome numbers; header, file-level
  // and field lines count nothing).
  void Outcome(int outcome);
  void Declaration(DeclarationEvent event) {
    if (event == DeclarationEvent::kCreated) ++Created;
    if (event == DeclarationEvent::kUpdated) ++Updated;
  }
};

class DriverRun {
 public:
  virtual ~DriverRun() = default;

  // "D:\EXPORT\IMP-ANA" for "IMP-ANA".
  virtual std::string SourceFile(const std::string& name) const = 0;

  std::string Opzione5, Opzione6;  // command-line fields 5 and 6, unchanged
  std::string ViewReport;          // field 7, "1" = show the report at the end
  int16_t UserNumber = 0;          // field 8
  bool LockDeclarations = true;    // from fields 8 and 9

  // Records and files the run could not transfer (a failed record call, an unreadable export
  // file, a report not written whole); the run then ends with kExitFailures and names them.
  std::vector<std::string> Failures;
  RunCounts Counts;
  void NoteFailure(const std::string& text) { Failures.push_back(text); }
};

}  // namespace ctb
