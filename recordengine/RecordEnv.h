// What the record operations need to know of the run: whether failures are shown, where the
// archives lie, and who is running (user number and process id for temporary file names).
// The start-up code answers these from its run state; RecordEnvValues serves tests and tools.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace ctb {

class RecordEnv {
 public:
  virtual ~RecordEnv() = default;
  // Record-manager errors and lock conflicts are not shown while set.
  virtual bool SilentMode() const = 0;
  // UserEnv.ArchiveDrive ("C:").
  virtual std::string ArchiveDrive() const = 0;
  // "\ZEFIR-STD\2024\IMP-2024\ARCHIVI".
  virtual std::string ArchiviPath() const = 0;
  // ArchiviPath + "\xxxxx"; empty before start-up has set it.
  virtual std::string CompanyPathPattern() const = 0;
  // Folder of company archive numArc (ArchiveDrive + pattern with the number in place).
  virtual std::string CompanyFolder(const std::string& numArc) const = 0;
  // Archive folder of the external set "IMO", "IRA" or "T60"; empty for any other.
  virtual std::string ExternalSetFolder(const std::string& set) const = 0;
  // CompletePath of the user-management program object of a procedure ("DB_" files: 16).
  virtual std::string ProgramCompletePath(int16_t procedure) const = 0;
  virtual int16_t UserNumber() const = 0;
  virtual int32_t ProcessId() const = 0;
};

// Plain values; CompanyFolder follows the pattern rule ("00001" for an empty number).
class RecordEnvValues : public RecordEnv {
 public:
  bool Silent = false;
  std::string Drive;    // archive drive
  std::string Archivi;  // ArchiviPath
  std::string Pattern;  // CompanyPathPattern
  std::map<std::string, std::string> ExternalFolders;
  std::map<int16_t, std::string> ProgramPaths;
  int16_t User = 0;
  int32_t Pid = 0;

  bool SilentMode() const override { return Silent; }
  std::string ArchiveDrive() const override { return Drive; }
  std::string ArchiviPath() const override { return Archivi; }
  std::string CompanyPathPattern() const override { return Pattern; }
  std::string CompanyFolder(const std::string& numArc) const override;
  std::string ExternalSetFolder(const std::string& set) const override;
  std::string ProgramCompletePath(int16_t procedure) const override;
  int16_t UserNumber() const override { return User; }
  int32_t ProcessId() const override { return Pid; }
};

}  // namespace ctb
