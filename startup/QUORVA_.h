// The run state: what the start-up reads from the command line and the machine, and every
// later step of the run reads back (drives, folders, options, user).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "driver/DriverRun.h"
#include "startup/CommandLine.h"

namespace ctb {

// The current user as far as the start-up knows it. The user-management session keeps the
// full record; it replaces this one or copies into it.
struct UserEnvStartup {
  int32_t Number = 0;        // user of the catalogue, 0 = none
  std::string ArchiveDrive;  // "C:"
};

// The options the driver reads and the failures it notes are those of DriverRun.
class QUORVA_ : public DriverRun {
 public:
  // Working folders of WorkFileName.
  enum WorkKind : int { kLog = 0, kElab = 1, kTmp = 2, kCfg = 3 };

  // Start-up steps 1 to 4: splits the command line and reads the fields (drives, source
  // location, options, user number, declaration locks). False when field 8 holds a number
  // beyond the 16-bit range of user numbers; the state is then incomplete.
  bool TakeCommandLine(const std::string& text);
  // Start-up step 6: the folder layout under `rootPath`, DeclTable, SilentMode.
  void SetRootPath(const std::string& rootPath);
  // "D:\EXPORT\IMP-ANA" for "IMP-ANA".
  std::string SourceFile(const std::string& name) const override { return Source.File(name); }
  // The company folder of the run's archive number (CompanyPathPattern filled in), no drive.
  std::string CompanyPath() const;
  // A file of a working folder: archive drive + folder of `kind` + "\" + name (+ the user
  // number as "000" unless `plain`) + extension (given a leading "." when it lacks one).
  std::string WorkFileName(int kind, const std::string& name, const std::string& extension,
                           bool plain) const;
  // The report file of the run: LOG folder, "IMPOR" + user number + ".TXT".
  // A simulated run writes "SIMUL" + user number + ".TXT" instead, so that the report of the
  // last real run stays and the two cannot be taken for each other.
  std::string ReportFile() const { return WorkFileName(kLog, Simulation ? "SIMUL" : "IMPOR", ".TXT", false); }
  // The change list beside the report: the same name with ".CSV".
  std::string ChangeListFile() const {
    return WorkFileName(kLog, Simulation ? "SIMUL" : "IMPOR", ".CSV", false);
  }
  // True when one of fields 1 to 7 is empty after trimming.
  bool AnyRequiredFieldEmpty() const;
  // Field n (1..9) of the command line.
  const std::string& Field(int n) const;

  // Command line.
  std::vector<std::string> Fields = std::vector<std::string>(kCommandLineFields + 1);
  int FieldCount = 0;

  // Drives and source.
  std::string ProgramDrive;          // "C:"
  UserEnvStartup UserEnv;
  std::string ArchiveDriveFromLine;  // the copy of field 2's drive
  SourceLocation Source;

  // Options.
  std::string CompanyArchive = "00001";  // field 4, five digits
  bool SilentMode = false;
  // --simulate: the transfer runs on a private copy of the company's archives.
  bool Simulation = false;
  // The run created its report (and so replaced the previous one).
  bool ReportCreated = false;

  // Folders, without drive.
  std::string RootPath, BasePath, ArchiviPath, LogPath, ElabPath, TmpPath, CfgPath;
  std::string CompanyPathPattern;
  int16_t DeclTable = 1;

  std::string SourceProc;  // "CTB" once the user is known
  static constexpr const char* kSourceProcedure = "TCO";
};

}  // namespace ctb
