/*
 * Finds, reads and checks the machine profile. Locate picks one file (the option, then the
 * environment variable, then the system path), Load reads it, and LoadText checks the [Drives] and
 * [Database] sections. The accessors then read settings from the kept ProfileText and fall back to
 * defaults when a value is missing or malformed. Unusable and DriveProblem report, as texts,
 * faults that loading lets pass: an empty or binary file, no drives, or a drive folder missing on
 * disk.
 */
#include "platform/MachineProfile.h"

#include <algorithm>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <set>

#include "platform/PgConnectionText.h"

namespace ctb {
namespace {

bool FileThere(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Names every place searched, so the error tells what was tried even when the option or the
// variable pointed elsewhere.
std::string Places(const std::string& optionFile, const char* environmentValue) {
  std::string env = environmentValue ? environmentValue : "";
  return "looked at --machine FILE (" + (optionFile.empty() ? std::string("not given") : optionFile) +
         "), $" + kMachineProfileVariable + " (" + (env.empty() ? std::string("not set") : env) +
         "), " + kSystemMachineProfile;
}

}  // namespace

std::string MachineProfile::Locate(const std::string& optionFile, const char* environmentValue,
                                   std::string& error) {
  std::string chosen;
  if (!optionFile.empty())
    chosen = optionFile;
  else if (environmentValue && *environmentValue)
    chosen = environmentValue;
  else
    chosen = kSystemMachineProfile;
  // Only the chosen place is tested; a missing option file does not fall back to the variable or
  // the system path.
  if (FileThere(chosen)) return chosen;
  error = "machine profile not found: " + chosen + " does not exist (" +
          Places(optionFile, environmentValue) + ")";
  return {};
}

bool MachineProfile::Load(const std::string& hostFile, std::string& error) {
  std::error_code ec;
  // Folders and files the real user cannot read are refused before any read is attempted.
  if (std::filesystem::is_directory(hostFile, ec) || ::access(hostFile.c_str(), R_OK) != 0) {
    error = "machine profile " + hostFile + " cannot be read";
    return false;
  }
  std::string bytes;
  if (!ReadWholeFile(hostFile, bytes)) {
    error = "machine profile " + hostFile + " cannot be read";
    return false;
  }
  return LoadText(std::move(bytes), hostFile, error);
}

namespace {

// The archives' engine is SQLITE or POSTGRESQL; a server needs a connection text, and a
// password never sits in the profile (it comes from ~/.pgpass or PGPASSWORD).
bool CheckDatabaseSection(const ProfileText& profile, const std::string& where, ArchiveEngine& chosen,
                          std::string& error) {
  std::string engine = profile.Value("Database", "Engine").value_or("");
  // Case is folded, so sqlite or Postgresql are accepted; an empty engine selects the file engine.
  for (char& c : engine) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string connection = profile.Value("Database", "Connection").value_or("");
  if (!engine.empty() && engine != "SQLITE" && engine != "POSTGRESQL") {
    error = where + "Engine must be SQLITE or POSTGRESQL";
    return false;
  }
  if (engine == "POSTGRESQL" && connection.empty()) {
    error = where + "Connection is missing (a libpq connection string, e.g. service=ctb2imp)";
    return false;
  }
  // The password check runs whatever the engine, so a SQLite profile with a password in its
  // connection also fails.
  if (PgConnectionHoldsPassword(connection)) {
    error = where + "Connection must not hold a password: keep it in ~/.pgpass or PGPASSWORD";
    return false;
  }
  chosen = engine == "POSTGRESQL" ? ArchiveEngine::kPostgres : ArchiveEngine::kFiles;
  return true;
}

}  // namespace

bool MachineProfile::LoadText(std::string text, const std::string& origin, std::string& error) {
  // Emptiness and NUL bytes are only noted here; Unusable reports them later.
  const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
  const bool binary = text.find('\0') != std::string::npos;
  ProfileText profile(std::move(text));
  PathMap paths;
  std::set<char> seen;
  for (const auto& [key, folder] : profile.Entries("Drives")) {
    const std::string where = "machine profile " + origin + ", [Drives] " + key + "=" + folder + ": ";
    // Keys must be one letter; letters are upper-cased, so c and C are the same drive and the
    // second is rejected.
    if (key.size() != 1 || !std::isalpha(static_cast<unsigned char>(key[0]))) {
      error = where + "the name must be one drive letter";
      return false;
    }
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    if (!seen.insert(letter).second) {
      error = where + "drive " + std::string(1, letter) + " is given twice";
      return false;
    }
    // A folder must start with '/'; whether it exists is checked later by DriveProblem.
    if (folder.empty() || folder[0] != '/') {
      error = where + "the folder must be an absolute host path";
      return false;
    }
    paths.SetDrive(letter, folder);
  }
  ArchiveEngine engine = ArchiveEngine::kFiles;
  if (!CheckDatabaseSection(profile, "machine profile " + origin + ", [Database]: ", engine, error)) return false;
  // State is assigned only after every check has passed, so a failed load leaves the earlier
  // profile in place.
  engine_ = engine;
  text_ = std::move(profile);
  paths_ = std::move(paths);
  origin_ = origin;
  blank_ = blank;
  binary_ = binary;
  return true;
}

std::string MachineProfile::Unusable() const {
  const std::string example = " (it needs at least [Drives] C=/srv/suite/c, [RootPath] C:=ZEFIR-STD and "
                              "[Printer] Default=NAME)";
  // Checked in order: blank, then binary, then no drives; the first that holds is reported, and
  // empty means usable.
  if (blank_) return "machine profile " + origin_ + " is empty" + example;
  if (binary_) return "machine profile " + origin_ + " is not a text file (it holds NUL bytes)" + example;
  if (text_.Entries("Drives").empty())
    return "machine profile " + origin_ + " maps no drive: [Drives] is missing or empty" + example;
  return {};
}

std::string MachineProfile::DriveProblem(char letter, const std::string& use) const {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const std::string where = "machine profile " + origin_ + ": drive " + std::string(1, upper) + ": (" + use + ")";
  // The letter was upper-cased to match how LoadText stored it; the checks run unmapped, missing,
  // then not a folder.
  const std::string folder = paths_.DriveFolder(upper);
  if (folder.empty()) return where + " has no folder under [Drives]";
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) return where + " is mapped to " + folder + ", which does not exist";
  if (!std::filesystem::is_directory(folder, ec)) return where + " is mapped to " + folder + ", which is not a folder";
  return {};
}

std::string MachineProfile::RootPath(const std::string& drive) const {
  if (drive.empty()) return {};
  return text_.Value("RootPath", drive).value_or("");
}

std::string MachineProfile::DatabaseEngine() const {
  return engine_ == ArchiveEngine::kPostgres ? "POSTGRESQL" : "SQLITE";
}

std::string MachineProfile::DatabaseConnection() const {
  return text_.Value("Database", "Connection").value_or("");
}

std::string MachineProfile::DefaultPrinter() const {
  return text_.Value("Printer", "Default").value_or("");
}

std::string MachineProfile::WindowsFolder() const {
  std::string folder = text_.Value("Windows", "Folder").value_or("");
  // An absent or empty value gives C:\WINDOWS.
  return folder.empty() ? "C:\\WINDOWS" : folder;
}

int MachineProfile::UndoKeep() const {
  constexpr int kDefault = 3, kMost = 100;
  const std::string text = text_.Value("Undo", "Keep").value_or("");
  // At most three digits reach stoi, so it cannot throw; anything else gives 3 and values are
  // capped at 100: 250 gives 100, 12a gives 3.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return kDefault;
  return std::min(std::stoi(text), kMost);
}

int MachineProfile::HistoryKeep() const {
  constexpr int kDefault = 30, kMost = 1000;
  const std::string text = text_.Value("History", "Keep").value_or("");
  // Same rule with four digits: 5000 gives 1000, and -1 gives the default 30.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return kDefault;
  return std::min(std::stoi(text), kMost);
}

// Only the exact text 1 turns the summary on; yes or true leave it off.
bool MachineProfile::ReportChangeSummary() const { return text_.Value("Report", "ChangeSummary").value_or("") == "1"; }

}  // namespace ctb
