// The machine profile: what the Windows machine gave the program (drive letters, the
// installation root per drive, the default printer, the Windows folder), kept in an INI file
//   [Drives]   C=/srv/suite/c        one host folder per drive letter
//   [RootPath] C:=ZEFIR-STD          installation root of each drive
//   [Printer]  Default=LASER1        empty or missing: no default printer
//   [Windows]  Folder=C:\WINDOWS
//   [Database] Engine=POSTGRESQL     where the archives live: SQLITE files (the default) or
//              Connection=service=ctb2imp   a PostgreSQL server (libpq connection string)
#pragma once
#include <string>

#include "platform/PathMap.h"
#include "platform/ProfileFile.h"

namespace ctb {

inline constexpr const char* kMachineProfileVariable = "CTB2IMP_MACHINE";
inline constexpr const char* kSystemMachineProfile = "/etc/ctb2imp/machine.ini";

// Where a machine's company archives live: record-manager files on SQLite (the default) or the
// tables of a PostgreSQL server.
enum class ArchiveEngine { kFiles, kPostgres };

class MachineProfile {
 public:
  // The profile file to use: `optionFile` (--machine) when given, else `environmentValue`
  // ($CTB2IMP_MACHINE) when set and not empty, else the system file. Empty, with `error` set,
  // when the chosen file does not exist; the error names the three places.
  static std::string Locate(const std::string& optionFile, const char* environmentValue,
                            std::string& error);

  // Reads and checks the profile at a host path; false with `error` set when it cannot be
  // read or a drive entry is bad (not one letter, not an absolute folder, given twice).
  bool Load(const std::string& hostFile, std::string& error);
  // The same from text already in memory (`origin` names it in errors).
  bool LoadText(std::string text, const std::string& origin, std::string& error);

  // What keeps the loaded profile from serving a run, naming the profile: an empty or binary
  // file, no drive under [Drives]. Empty when nothing does.
  std::string Unusable() const;
  // What is wrong with the host folder of drive `letter` for a run that uses it as `use`
  // ("field 1, the program drive"): not in [Drives], missing, not a folder. Empty when fine.
  std::string DriveProblem(char letter, const std::string& use) const;
  const std::string& Origin() const { return origin_; }

  const PathMap& Paths() const { return paths_; }
  PathMap& Paths() { return paths_; }

  // Installation root of `drive` ("C:", any case); empty when the drive has none.
  std::string RootPath(const std::string& drive) const;
  std::string DefaultPrinter() const;
  bool HasDefaultPrinter() const { return !DefaultPrinter().empty(); }
  // The Windows folder as a Windows path ("C:\WINDOWS" when the profile does not say).
  std::string WindowsFolder() const;
  // How many undo snapshots of a company a real run keeps: [Undo] Keep=N (default 3, 0 none).
  int UndoKeep() const;
  // How many runs the run history keeps the report and change list of: [History] Keep=N
  // (default 30, 0 none; the index keeps a line for every run).
  int HistoryKeep() const;
  // Whether the PDF of the report appends the summary of the change list per declaration:
  // [Report] ChangeSummary=1 (default 0).
  bool ReportChangeSummary() const;
  // Where the archives live, decided once when the profile is read.
  ArchiveEngine Engine() const { return engine_; }
  // The engine's name as the profile writes it: "SQLITE" or "POSTGRESQL".
  std::string DatabaseEngine() const;
  // libpq connection string of the archives' server (the password is never kept here).
  std::string DatabaseConnection() const;

 private:
  ProfileText text_;
  ArchiveEngine engine_ = ArchiveEngine::kFiles;
  PathMap paths_;
  std::string origin_;
  bool blank_ = true;    // nothing but white space
  bool binary_ = false;  // holds NUL bytes
};

}  // namespace ctb
