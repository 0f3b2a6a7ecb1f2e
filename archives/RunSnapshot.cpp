/*
 * Keeps one snapshot of a company's archives per run in an undo folder and puts the latest one
 * back. RunSnapshots drives a CompanyArchiveStore: BeginRun has the store Take into
 * "<id>.partial", renames it and writes "<id>.ini" with about=; EndRun appends after= with the
 * store's Digest and prunes old snapshots; UndoLastRun checks that digest, writes an "undoing"
 * marker and has the store Restore through a journal. FolderArchiveStore restores plain folders by
 * copying snapshot files to ".undo-tmp" names and replaying a journal of R/D lines under flock
 * locks on sidecars; PgArchiveStore uses the same journal functions. FinishInterruptedUndo
 * completes or abandons a journal a killed undo left.
 */
#include "archives/RunSnapshot.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/FaultPoints.h"
#include "archives/ArchiveCopy.h"
#include "archives/RestoreLeftovers.h"

namespace ctb {

namespace fs = std::filesystem;

// A missing or unreadable file yields an empty string, which callers take as absent.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Readers see the old text or the whole new one. The temporary file is closed at the end of the
// block, synced, renamed over the path, and the parent directory is synced so the rename itself
// survives a crash.
bool WriteFileAtomically(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!(out << text) || !out.flush()) return false;
  }
  if (!SyncPath(temp) || std::rename(temp.c_str(), path.c_str()) != 0) return false;
  SyncPath(fs::path(path).parent_path().string());
  return true;
}

namespace {

std::string ReadText(const std::string& path) { return ReadSmallFile(path); }
bool WriteAtomically(const std::string& path, const std::string& text) { return WriteFileAtomically(path, text); }

// Returns the rest of the first line starting with "key=", without a trailing CR; an absent key
// and an empty value both give "". For example, "about=x\nafter=ab\n" with "after" gives "ab".
std::string Value(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line.substr(key.size() + 1);
    }
  return {};
}

// Exclusive locks on the record manager's sidecars of the given archives: nobody else has them
// open while they are held. Released by the destructor.
class SidecarLocks {
 public:
  // Closing each descriptor releases its flock lock.
  ~SidecarLocks() {
    for (int fd : fds_) ::close(fd);
  }
  // LOCK_NB makes a busy sidecar fail at once instead of waiting; the sidecar is created when
  // missing.
  bool Take(const std::string& folder, const std::string& name, std::string& error) {
    const std::string sidecar = folder + "/" + name + ".lck";
    const int fd = ::open(sidecar.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (fd >= 0) ::close(fd);
      error = "l'archivio " + name + " e' in uso da un altro programma: chiuderlo e ripetere";
      return false;
    }
    fds_.push_back(fd);
    return true;
  }

 private:
  std::vector<int> fds_;
};

// Existing files that are not SQLite need no lock and are skipped. Names not yet present are
// locked too, since a restore may create them. On failure, the locks already taken stay in `locks`
// until its destructor.
bool LockArchives(const std::string& folder, const std::vector<std::string>& names, SidecarLocks& locks,
                  std::string& error) {
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    if (fs::exists(path) && !IsSqliteFile(path)) continue;
    if (!locks.Take(folder, name, error)) return false;
  }
  return true;
}

// The journal: "R name" puts name.undo-tmp in place of name, "D name" deletes name. The
// archives are locked unless the caller holds them already.
bool ApplyJournal(const std::string& folder, const std::string& journal, std::string& error,
                  SidecarLocks* held = nullptr) {
  // Only lines "R <name>" or "D <name>" become steps; anything else, such as PgArchiveStore's "P
  // <id>" line, is ignored.
  std::istringstream in(ReadText(journal));
  std::vector<std::pair<char, std::string>> steps;
  for (std::string line; std::getline(in, line);)
    if (line.size() > 2 && (line[0] == 'R' || line[0] == 'D') && line[1] == ' ')
      steps.emplace_back(line[0], line.substr(2));
  std::vector<std::string> names;
  for (const auto& s : steps) names.push_back(s.second);
  // Without `held`, this takes its own locks on every named archive, released when the function
  // returns.
  SidecarLocks locks;
  if (!held && !LockArchives(folder, names, locks, error)) return false;
  // Another process finished it while the locks were being taken.
  if (!held && !fs::exists(journal)) return true;

  int done = 0;
  for (const auto& [op, name] : steps) {
    const std::string path = folder + "/" + name;
    // The old journal files would be replayed into the new archive.
    ::unlink((path + "-wal").c_str());
    ::unlink((path + "-shm").c_str());
    if (op == 'R') {
      const std::string temp = path + ".undo-tmp";
      // A missing temporary counts as already renamed, and unlinking an absent file is harmless,
      // so replaying the journal after a kill at any step reaches the same end.
      if (fs::exists(temp) && std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "impossibile rimettere " + name + " al suo posto: " + std::strerror(errno);
        return false;
      }
    } else {
      ::unlink(path.c_str());
    }
    FaultPoint("renamed", ++done);
  }
  // The renames are made durable before the journal goes. If the journal vanished first, a crash
  // could lose renames with nothing left to redo them.
  SyncPath(folder);
  ::unlink(journal.c_str());
  SyncPath(fs::path(journal).parent_path().string());
  return true;
}

// The name sorts in time order, and its suffix after the last '-' is the process id that BeginRun
// reads back from ".partial" names; two runs in the same second differ by it.
std::string RunId() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
  return std::string(text) + "-" + std::to_string(::getpid());
}

}  // namespace

// ---- FolderArchiveStore ----------------------------------------------------------------------

bool FolderArchiveStore::Take(const std::string& folder, std::string& error) {
  return CopyCompanyFolder(folder_, folder, error);
}

bool FolderArchiveStore::Digest(std::string& digest, std::string& error) {
  return DigestCompanyFolder(folder_, digest, error);
}

// For example, snapshot {a.db, b.dat} against company {a.db, c.db} gives "R a.db\nR b.dat\nD
// c.db\n". Files are copied byte for byte into "<name>.undo-tmp", names IsCompanyDataFile rejects,
// so they never count as present. A failure part way leaves earlier copies for
// RemoveAbandonedRestoreCopies.
bool PrepareFolderRestore(const std::string& companyFolder, const std::string& snapshotFolder, std::string& steps,
                          std::string& error) {
  const std::vector<std::string> wanted = CompanyDataFiles(snapshotFolder);
  const std::vector<std::string> present = CompanyDataFiles(companyFolder);
  steps.clear();
  for (const std::string& name : wanted) {
    const std::string temp = companyFolder + "/" + name + ".undo-tmp";
    std::error_code ec;
    if (!fs::copy_file(snapshotFolder + "/" + name, temp, fs::copy_options::overwrite_existing, ec) ||
        !SyncPath(temp)) {
      error = "impossibile preparare " + name + ": " + ec.message();
      return false;
    }
    steps += "R " + name + "\n";
  }
  const std::set<std::string> keep(wanted.begin(), wanted.end());
  for (const std::string& name : present)
    if (!keep.count(name)) steps += "D " + name + "\n";
  // The temporaries' directory entries are made durable before any journal refers to them.
  SyncPath(companyFolder);
  return true;
}

bool ApplyFolderJournal(const std::string& companyFolder, const std::string& journal, std::string& error) {
  return ApplyJournal(companyFolder, journal, error);
}

// Only the R lines' temporaries and the journal go; files named by D lines stay as they are.
void AbandonFolderJournal(const std::string& companyFolder, const std::string& journal) {
  std::istringstream in(ReadText(journal));
  for (std::string line; std::getline(in, line);)
    if (line.size() > 2 && line[0] == 'R' && line[1] == ' ')
      ::unlink((companyFolder + "/" + line.substr(2) + ".undo-tmp").c_str());
  ::unlink(journal.c_str());
  SyncPath(fs::path(journal).parent_path().string());
}

// Sidecars of every name in the snapshot or the folder are locked before preparing and passed to
// ApplyJournal, so no other process opens an archive between the first copy and the last rename.
// This journal has no "P" line.
bool FolderArchiveStore::Restore(const std::string& folder, const std::string& journal, std::string& error) {
  const std::vector<std::string> wanted = CompanyDataFiles(folder);
  const std::vector<std::string> present = CompanyDataFiles(folder_);
  std::set<std::string> all(wanted.begin(), wanted.end());
  all.insert(present.begin(), present.end());
  SidecarLocks locks;  // held from the first check to the last rename
  if (!LockArchives(folder_, std::vector<std::string>(all.begin(), all.end()), locks, error)) return false;
  std::string text;
  if (!PrepareFolderRestore(folder_, folder, text, error)) return false;
  FaultPoint("prepared");
  if (!WriteAtomically(journal, text)) {
    error = "cannot write the journal " + journal;
    return false;
  }
  return ApplyJournal(folder_, journal, error, &locks);
}

// A failure, including a busy archive, returns false, and FinishInterruptedUndo reports kFailed
// with the journal kept.
bool FolderArchiveStore::CompleteRestore(const std::string& journal, bool& restored, std::string& error) {
  restored = ApplyJournal(folder_, journal, error);
  return restored;
}

// ---- RunSnapshots ----------------------------------------------------------------------------

RunSnapshots::RunSnapshots(CompanyArchiveStore& store, std::string undoFolder)
    : store_(store), folder_(std::move(undoFolder)) {}

// Names containing a dot are skipped, which excludes ".partial" folders. A folder without its
// ".ini" (a run killed between rename and manifest) is skipped too. Sorting by RunId puts the
// oldest first.
std::vector<std::string> RunSnapshots::Snapshots() const {
  std::vector<std::string> ids;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory(ec) && name.find('.') == std::string::npos && fs::exists(folder_ + "/" + name + ".ini"))
      ids.push_back(name);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// keep <= 0 disables snapshots: current_ stays empty, so EndRun and DropRun do nothing. The undo
// folder is made unreadable to others.
bool RunSnapshots::BeginRun(const std::string& about, int keep, std::string& error) {
  current_.clear();
  if (keep <= 0) return true;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, ec);
  // Left by a run that died while copying (another run may be copying now: its process lives).
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    if (entry.path().extension() != ".partial") continue;
    const std::string stem = entry.path().stem().string();
    // The pid follows the last '-' of the stem. An unparsable pid gives 0, and ESRCH from
    // kill(pid, 0) means no such process, so only dead runs' folders are cleared; Discard lets the
    // store drop rows the folder names.
    const long pid = std::strtol(stem.substr(stem.rfind('-') + 1).c_str(), nullptr, 10);
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
      store_.Discard(entry.path().string());
      fs::remove_all(entry.path(), ec);
    }
  }

  const std::string id = RunId();
  const std::string partial = folder_ + "/" + id + ".partial";
  if (!store_.Take(partial, error)) {
    fs::remove_all(partial, ec);
    return false;
  }
  fs::rename(partial, folder_ + "/" + id, ec);
  if (ec || !WriteAtomically(folder_ + "/" + id + ".ini", "about=" + about + "\n")) {
    error = "impossibile conservare la copia in " + folder_;
    return false;
  }
  current_ = id;
  keep_ = keep;
  return true;
}

// current_ is cleared before writing, so a failed write is not retried by a later call.
bool RunSnapshots::EndRun(std::string& error) {
  if (current_.empty()) return true;
  std::string digest;
  if (!store_.Digest(digest, error)) return false;
  const std::string manifest = folder_ + "/" + current_ + ".ini";
  const std::string text = ReadText(manifest) + "after=" + digest + "\n";
  current_.clear();
  if (!WriteAtomically(manifest, text)) {
    error = "impossibile scrivere " + manifest;
    return false;
  }
  // Pruned only now: a run that ends without writing keeps every older snapshot.
  std::error_code ec;
  std::vector<std::string> ids = Snapshots();
  // The newest keep_ snapshots stay. With 5 snapshots and keep_ 3, i = 0 and 1 are removed, and i
  // = 2 stops because 2 + 3 is not below 5.
  for (size_t i = 0; i + static_cast<size_t>(keep_) < ids.size(); ++i) {
    store_.Discard(folder_ + "/" + ids[i]);
    fs::remove_all(folder_ + "/" + ids[i], ec);
    fs::remove(folder_ + "/" + ids[i] + ".ini", ec);
  }
  return true;
}

void RunSnapshots::DropRun() {
  if (current_.empty()) return;
  std::error_code ec;
  store_.Discard(folder_ + "/" + current_);
  fs::remove_all(folder_ + "/" + current_, ec);
  fs::remove(folder_ + "/" + current_ + ".ini", ec);
  current_.clear();
}

void RunSnapshots::Forget(const std::string& id) {
  std::error_code ec;
  // The id must be non-empty, contain no '/' and not start with '.', so the removals stay inside
  // folder_. The "undoing" marker is removed in every case.
  if (!id.empty() && id.find('/') == std::string::npos && id[0] != '.') {
    store_.Discard(folder_ + "/" + id);
    fs::remove_all(folder_ + "/" + id, ec);
    fs::remove(folder_ + "/" + id + ".ini", ec);
  }
  fs::remove(folder_ + "/undoing", ec);
}

bool RunSnapshots::InterruptedUndoPending() const {
  std::error_code ec;
  return fs::exists(JournalPath(), ec);
}

// With no journal, the leftover copies are looked for in the undo folder's parent, the company
// folder. The marker holds the id without a newline, as UndoLastRun wrote it.
RunSnapshots::Undo RunSnapshots::FinishInterruptedUndo(std::string& message) {
  if (!InterruptedUndoPending()) {
    // An undo killed before its journal changed nothing but may have left its copies.
    RemoveAbandonedRestoreCopies(fs::path(folder_).parent_path().string(), JournalPath());
    return Undo::kNothing;
  }
  const std::string id = ReadText(folder_ + "/undoing");
  const std::string about = Value(ReadText(folder_ + "/" + id + ".ini"), "about");
  bool restored = false;
  if (!store_.CompleteRestore(JournalPath(), restored, message)) return Undo::kFailed;
  if (!restored) {  // killed before its point of no return: nothing changed
    std::error_code ec;
    fs::remove(folder_ + "/undoing", ec);
    message.clear();
    return Undo::kNothing;
  }
  Forget(id);
  message = "completato il ripristino interrotto: archivi come prima del passaggio " + about;
  return Undo::kDone;
}

// Refused when the manifest has no after= value (unless forced), when the current digest differs
// from it, or when declarations are locked. The "undoing" marker is written before Restore, so
// FinishInterruptedUndo knows which snapshot to forget. After a failed Restore, a remaining
// journal means kFailed, to be finished later; otherwise nothing changed and the result is
// kRefused.
RunSnapshots::Undo RunSnapshots::UndoLastRun(const LockedDeclarationsFn& locked, bool force, std::string& message) {
  const std::string undoing = folder_ + "/undoing";
  std::error_code ec;
  // An undo killed past its point of no return: finish it first.
  if (const Undo pending = FinishInterruptedUndo(message); pending != Undo::kNothing) return pending;
  fs::remove(undoing, ec);  // one killed before that point changed nothing

  const std::vector<std::string> ids = Snapshots();
  if (ids.empty()) {
    message = "nessun passaggio da annullare per questa azienda";
    return Undo::kNothing;
  }
  const std::string id = ids.back();
  const std::string manifest = ReadText(folder_ + "/" + id + ".ini");
  const std::string about = Value(manifest, "about"), after = Value(manifest, "after");
  if (after.empty() && !force) {
    message = "il passaggio " + about + " non e' terminato: non si puo' sapere se altri hanno scritto dopo; "
              "ripetere con --force per ripristinare comunque";
    return Undo::kRefused;
  }
  if (!after.empty()) {
    std::string now;
    // For PgArchiveStore this also records the row digest that MayRestore compares again inside
    // the restore's transaction.
    if (!store_.Digest(now, message)) return Undo::kFailed;
    if (now != after) {
      message = "dopo il passaggio " + about +
                " un altro passaggio o un altro programma ha scritto negli archivi dell'azienda: ripristino rifiutato";
      return Undo::kRefused;
    }
  }
  if (locked) {
    const std::vector<std::string> held = locked();
    if (!held.empty()) {
      message = "dichiarazioni bloccate da altre postazioni, ripristino rifiutato:";
      for (const std::string& h : held) message += "\n  " + h;
      return Undo::kRefused;
    }
  }
  if (!WriteAtomically(undoing, id)) {
    message = "impossibile scrivere " + undoing;
    return Undo::kFailed;
  }
  if (!store_.Restore(folder_ + "/" + id, JournalPath(), message)) {
    fs::remove(undoing, ec);
    return fs::exists(JournalPath()) ? Undo::kFailed : Undo::kRefused;
  }
  Forget(id);
  message = "archivi dell'azienda ripristinati come prima del passaggio " + about;
  return Undo::kDone;
}

// ---- Declaration locks -------------------------------------------------------------------------

std::vector<std::string> HeldDeclarationLocks(const std::string& lockHostFolder, const std::string& company) {
  // F_OFD_GETLK asks whether a write lock over the whole file would conflict; l_type stays F_UNLCK
  // when nobody holds one. The key is the stem after its last '-', and the result is sorted.
  std::vector<std::string> held;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(lockHostFolder, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".ope" || name.find("-" + company + "-") == std::string::npos) continue;
    const int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const bool taken = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    if (!taken) continue;  // a stale file: its owner has gone
    const std::string user = Value(ReadText(entry.path().string()), "UserName");
    std::string key = entry.path().stem().string();
    key = key.substr(key.rfind('-') + 1);
    held.push_back("dichiarazione " + key + (user.empty() ? "" : " (utente " + user + ")"));
  }
  std::sort(held.begin(), held.end());
  return held;
}

}  // namespace ctb
