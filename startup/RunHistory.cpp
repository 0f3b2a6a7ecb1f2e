/*
 * Keeps the run history: AddToRunHistory makes the STORICO folder, copies the run's report and
 * change list there under a prefix of start stamp and process id, and appends one
 * semicolon-separated line from RunHistoryLine to the index under an exclusive file lock.
 * Afterwards it removes the copies of all but the newest runs. The check that decides whether the
 * index heading is written runs while the lock is held.
 */
#include "startup/RunHistory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/Cp1252.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIndexHeading =
    "Inizio;Fine;Utente;Azienda;Cartella;File trovati;Trasferiti;Rifiutati;Non riusciti;Dichiarazioni create;"
    "Dichiarazioni aggiornate;Uscita;Resoconto\n";

// The stamp is in local time; 32 bytes hold both formats used here.
std::string Stamp(std::time_t when, const char* format) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char text[32];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

// A field of the index: semicolons and line ends would break its columns.
std::string Field(std::string text) {
  for (char& c : text)
    if (c == ';' || c == '\n' || c == '\r') c = ' ';
  return text;
}

// Appends `line` to the index under an exclusive lock: several workstations may end at once.
bool AppendToIndex(const std::string& index, const std::string& line, std::string& error) {
  // O_APPEND puts each write at the current end and O_CREAT makes the index on first use.
  const int fd = ::open(index.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = index + ": " + std::strerror(errno);
    return false;
  }
  ::flock(fd, LOCK_EX);
  std::string text = line + "\n";
  struct stat st {};
  // Only an empty index gets the heading, written just before the first line.
  if (::fstat(fd, &st) == 0 && st.st_size == 0) text = kIndexHeading + text;
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write is retried; a write of zero bytes counts as a failure and ends the
    // loop.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  if (!ok) error = index + ": " + std::strerror(errno);
  ::close(fd);
  return ok;
}

// Removes the copies of all but the newest `keep` runs; a run's copies share the prefix
// "<start>-<process>-" of their names, which sorts by start.
void PruneCopies(const fs::path& folder, int keep) {
  std::map<std::string, std::vector<fs::path>> runs;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name == kHistoryIndex) continue;
    // The stamp itself holds one dash, so the third dash ends the run's prefix:
    // "YYYYMMDD-HHMMSS-1234-IMPOR007.TXT" is keyed by "YYYYMMDD-HHMMSS-1234"; names with fewer
    // dashes are left alone.
    const size_t first = name.find('-'), second = first == std::string::npos ? first : name.find('-', first + 1);
    const size_t third = second == std::string::npos ? second : name.find('-', second + 1);
    if (third == std::string::npos) continue;
    runs[name.substr(0, third)].push_back(entry.path());
  }
  // The map sorts keys ascending, so the oldest runs come first: with 12 runs and keep 10 the
  // first 2 lose their copies, and keep 0 removes them all.
  size_t extra = runs.size() > static_cast<size_t>(std::max(keep, 0)) ? runs.size() - static_cast<size_t>(keep) : 0;
  for (auto it = runs.begin(); extra > 0 && it != runs.end(); ++it, --extra)
    for (const fs::path& p : it->second) fs::remove(p, ec);
}

}  // namespace

std::string RunHistoryLine(const RunHistoryEntry& e, const std::string& reportCopy) {
  const RunCounts& c = e.Counts;
  // The files column stays empty when no files were expected, otherwise it reads like "3 di 5".
  const std::string files =
      c.FilesExpected > 0 ? std::to_string(c.FilesFound) + " di " + std::to_string(c.FilesExpected) : "";
  return Stamp(e.Start, "%d/%m/%Y %H:%M:%S") + ";" + Stamp(e.End, "%d/%m/%Y %H:%M:%S") + ";" +
         std::to_string(e.User) + ";" + Field(e.Company) + (e.Simulation ? " (simulazione)" : "") + ";" +
         Field(Cp1252ToUtf8(e.ExportFolder)) + ";" + files + ";" + std::to_string(c.Transferred) + ";" +
         std::to_string(c.Refused) + ";" + std::to_string(c.Failed) + ";" + std::to_string(c.Created) + ";" +
         std::to_string(c.Updated) + ";" + std::to_string(e.ExitStatus) + ";" + Field(reportCopy);
}

bool AddToRunHistory(const std::string& logHostFolder, const RunHistoryEntry& entry, int keep, std::string& error) {
  const fs::path folder = fs::path(logHostFolder) / kHistoryFolder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) {
    error = folder.string() + ": the history folder cannot be made";
    return false;
  }
  std::string reportCopy;
  bool ok = true;
  // With keep 0 or no report nothing is copied, yet the index line is still appended, its report
  // column empty.
  if (keep > 0 && !entry.ReportHost.empty()) {
    const std::string prefix = Stamp(entry.Start, "%Y%m%d-%H%M%S") + "-" + std::to_string(::getpid()) + "-";
    for (const std::string& source : {entry.ReportHost, entry.ChangeListHost}) {
      // A missing change list is skipped without an error.
      if (source.empty() || !fs::is_regular_file(source, ec)) continue;
      const fs::path copy = folder / (prefix + fs::path(source).filename().string());
      // Overwriting can only meet a file with the same start second and process id.
      fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec);
      if (ec) {
        error = copy.string() + ": " + ec.message();
        ok = false;
        std::error_code ignored;
        fs::remove(copy, ignored);  // a copy the disk could not take whole is no copy
      } else if (source == entry.ReportHost) {
        // Only the report copy's name goes into the index; the change list copy shares its prefix.
        reportCopy = copy.filename().string();
      }
    }
  }
  // The line is appended after the copies so it can name the report copy; when that copy failed
  // the run still gets its line, with an empty report column.
  if (!AppendToIndex((folder / kHistoryIndex).string(), RunHistoryLine(entry, reportCopy), error)) ok = false;
  // Pruning happens even when a copy or the index line failed.
  PruneCopies(folder, keep);
  return ok;
}

}  // namespace ctb
