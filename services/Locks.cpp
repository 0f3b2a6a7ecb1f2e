/*
 * Manages record operation locks: lock files in a shared folder, entries in an optional LockStore,
 * or both. It also provides the locked read-or-create of a record, insertion under the next free
 * numbered key, and the program-wide exclusive lock. A lock file is held by keeping its descriptor
 * in open_, with the text written into it in contents_. A released file may be kept as the single
 * spare and renamed onto the next lock's name instead of creating a new file. CreateLockFile takes
 * the file before the store lock and DeleteLockFile releases the store first. Operation names and
 * record inserts work only after SetRecordAccess.
 */
#include "services/Locks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/Cp1252.h"
#include "services/IniText.h"
#include "services/LockFile.h"

namespace ctb {
namespace {

// Table number that declaration-like tables lock under; a declaration of an ARC-kind table gets a
// name without the T-number part.
constexpr int16_t kDeclTable = 1;
constexpr int kNewKeyRounds = 10000;  // an endless run of taken keys stops here

// Left-pads with zeros to at least `digits` characters but never truncates: PadNumber(7, 3) gives
// "007", PadNumber(1234, 3) gives "1234", which InsertWithNewKey uses to notice that the numbers
// ran out.
std::string PadNumber(long long value, int digits) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return s;
}

// Key texts may hold characters that a file name cannot.
std::string FileNameSafe(std::string key) {
  // Only slashes, backslashes and NULs are replaced, so "A/B" becomes "A_B"; every other character
  // passes through.
  for (char& c : key)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  return key;
}

// Parses the last `digits` characters, or the whole key when shorter, as a decimal number:
// "INV0042" with 4 digits gives 42; a non-numeric tail gives 0, so the next key number becomes 1.
long long TrailingNumber(const std::string& key, int digits) {
  std::string tail = key.size() > static_cast<size_t>(digits) ? key.substr(key.size() - digits) : key;
  return std::strtoll(tail.c_str(), nullptr, 10);
}

// The name of a program's lock in the lock store, whichever form it takes in the catalogue.
std::string ProgramLockInStore(const std::string& title) { return title + ".lck"; }

// Reads a key of the [Lock] section; a missing key gives an empty string, which never equals a
// number's to_string, so such a file counts as another holder's.
std::string ParseLockValue(const std::string& text, const char* key) {
  return IniValue(text, "Lock", key).value_or("");
}

}  // namespace

// The workstation name comes from TALBRO_WS only when it is set and non-empty. The session's
// CheckExclusive hook is bound to this object here and cleared again in the destructor.
Locks::Locks(UserSession& session, bool& silentMode) : session_(session), silentMode_(silentMode) {
  if (const char* ws = std::getenv("TALBRO_WS"); ws && *ws) TalbroWs = ws;
  session_.CheckExclusive = [this] { return CheckExclusive(); };
}

Locks::~Locks() {
  // Cleared first so the session can no longer call into this object while it is torn down.
  session_.CheckExclusive = nullptr;
  for (auto& [path, fd] : open_) close(fd);  // the files stay behind as stale locks
  if (spareFd_ >= 0) DeleteHeldLockFile(spareHost_, spareFd_);
}

// Process id plus this object's address keeps the name distinct among the live Locks objects; the
// .spare extension is what DeleteStaleLockFiles recognises.
std::string Locks::SpareName() const {
  // One spare per Locks object of the process; the extension keeps it out of the lock names.
  char name[64];
  std::snprintf(name, sizeof name, "ctb2imp-%lld-%p.spare", static_cast<long long>(getpid()),
                static_cast<const void*>(this));
  return name;
}

// Renames the held spare onto `host`; the open descriptor still refers to the same file after the
// rename. The file is rewritten only when the wanted text differs from the spare's, and a failed
// rewrite deletes it so the caller falls back to TakeLockFile.
bool Locks::TakeSpare(const std::string& host, const std::string& content, int& fd) {
  if (spareFd_ < 0 || !MoveHeldLockFile(spareFd_, spareHost_, host)) return false;
  fd = spareFd_;
  // Cleared before the rewrite, so a failed rewrite cannot leave a deleted descriptor recorded as
  // the spare.
  spareFd_ = -1;
  int err = 0;
  if (content != spareText_ && !RewriteLockFile(fd, content, err)) {
    DeleteHeldLockFile(host, fd);
    return false;
  }
  return true;
}

bool Locks::KeepAsSpare(const std::string& folder, const std::string& host, int fd, const std::string& content) {
  // Only one spare is kept, and a file whose text is unknown is refused because TakeSpare compares
  // against spareText_ to decide whether to rewrite.
  if (spareFd_ >= 0 || content.empty()) return false;
  const std::string spare = session_.Paths().Host(folder + "\\" + SpareName());
  // An empty host path or a failed move returns false, and DeleteFileLock then deletes the file
  // instead.
  if (spare.empty() || !MoveHeldLockFile(fd, host, spare)) return false;
  spareFd_ = fd;
  spareHost_ = spare;
  spareText_ = content;
  return true;
}

void Locks::SetRecordAccess(LockTables* tables, LockRecordOps* ops) {
  tables_ = tables;
  ops_ = ops;
}

// 0 stands for no current user; both lock creators refuse to lock under it.
int64_t Locks::CurrentUserId() const {
  const auto& user = session_.CurrentUser();
  return user ? user->Id : 0;
}

// The result is a Windows-style path; callers map it with Paths().Host before touching the disk.
std::string Locks::LockFolder() {
  const std::string drive = session_.UserEnv.ArchiveDrive;
  std::string root = session_.InstallRoot(drive);
  if (root.empty()) return {};
  return drive + "\\" + root + "\\Utenti\\Lock";
}

// Only reports; the caller still returns its own failure.
void Locks::WriteError(int err, const std::string& description) {
  session_.Warning("CreateLockFile: Errore: " + std::to_string(err) + " " + description);
}

namespace {

// With no backslash, npos + 1 wraps to 0 and the whole path is returned.
std::string NameOfPath(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

}  // namespace

// With a store, a foreign holder there gives 1 at once. The lock file is consulted only when the
// store does not answer for lock files and the folder is reachable. A foreign file holder then
// wins; otherwise the lower value counts. Store free (0) and file ours (-1) gives -1, and so does
// store ours (-1) with file free (0).
int Locks::CheckLockFile(const std::string& path, int64_t processId) {
  if (!store_) return CheckFileLock(path, processId);
  const auto holder = store_->Holder(NameOfPath(path));
  const int inStore = !holder ? 0 : holder->processId == processId && holder->userId == CurrentUserId() ? -1 : 1;
  if (inStore == 1 || store_->AnswersForLockFiles() || !LockFolderReachable()) return inStore;
  const int inFile = CheckFileLock(path, processId);
  return inFile == 1 ? 1 : std::min(inStore, inFile);
}

// A missing file, or one DeleteIfFree could remove because nobody held it, is free (0). An
// existing but unreadable file counts as held by another (1). Otherwise both ProcessId and UserID
// in the text must match for -1.
int Locks::CheckFileLock(const std::string& path, int64_t processId) {
  const std::string host = session_.Paths().Host(path);
  std::error_code ec;
  if (host.empty() || !std::filesystem::exists(host, ec)) return 0;
  if (DeleteIfFree(host)) return 0;
  auto text = ReadWholeFile(host);
  if (!text) return 1;
  const std::string userId = ParseLockValue(*text, "UserID");
  const std::string pid = ParseLockValue(*text, "ProcessId");
  if (pid != std::to_string(processId) || userId != std::to_string(CurrentUserId())) return 1;
  return -1;
}

void Locks::DeleteStaleLockFiles(const std::string& folder) {
  const std::string host = session_.Paths().Host(folder);
  std::error_code ec;
  // Errors go into ec; an iterator that fails to open yields no entries, so nothing is swept.
  for (const auto& entry : std::filesystem::directory_iterator(host, ec)) {
    // Lock files, and spares of processes that ended.
    if (entry.path().extension() == ".spare") {
      // Our own spare is skipped by path; other spares go only when no process holds them.
      if (entry.path() != spareHost_) DeleteIfFree(entry.path().string());
      continue;
    }
    if (entry.path().extension() != ".ope") continue;
    // open_ is keyed by the Windows-style path, so the host entry is turned back into that form
    // before the lookup.
    const std::string winPath = folder + "\\" + entry.path().filename().string();
    if (open_.count(winPath) != 0) continue;  // ours: held through its descriptor
    DeleteIfFree(entry.path().string());
  }
}

bool Locks::HeldByThisProcess(const std::string& path) {
  auto it = open_.find(path);
  if (it == open_.end()) return false;
  // Nobody can delete a file while we hold its lock; a file removed by hand is no lock.
  struct stat st = {};
  if (fstat(it->second, &st) == 0 && st.st_nlink > 0) return true;
  // A failing fstat, or a link count of zero, drops the descriptor and its saved text, so the
  // caller creates a fresh file.
  close(it->second);
  open_.erase(it);
  contents_.erase(path);
  return false;
}

bool Locks::CreateLockFile(const std::string& name, int64_t processId) {
  if (!store_) return CreateFileLock(name, processId);
  // The lock file first, then the database lock; released in reverse. Neither waits, and
  // every workstation takes them in this order, so two of them can never each hold one of
  // the pair and refuse each other. Where the lock folder cannot be reached, the database lock
  // alone; a look-only store only looks at the lock file too.
  if (!LockFolderReachable()) return CreateStoreLock(name, processId);
  const std::string path = LockFolder() + "\\" + name;
  // A look-only store takes no file; it only checks that nobody holds one, unless the store itself
  // answers for lock files.
  if (store_->LooksOnly())
    return (store_->AnswersForLockFiles() || !LockFileHeld(session_.Paths().Host(path))) &&
           CreateStoreLock(name, processId);
  // Remembers a file held before this call, so a failed store lock deletes only a file this call
  // made, never one an earlier lock still needs.
  const bool hadFile = open_.count(path) != 0;
  if (!CreateFileLock(name, processId)) return false;
  if (CreateStoreLock(name, processId)) return true;
  if (!hadFile) DeleteFileLock(name);
  return false;
}

// Order of checks: empty folder, then the swept_ shortcut, then the directory on disk. Only
// without a look-only store is a missing folder created.
bool Locks::LockFolderReachable() {
  const std::string folder = LockFolder();
  if (folder.empty()) return false;
  if (swept_.count(folder) != 0) return true;  // made and swept by this run
  const std::string host = session_.Paths().Host(folder);
  if (host.empty()) return false;
  std::error_code ec;
  if (std::filesystem::is_directory(host, ec)) return true;
  if (store_ && store_->LooksOnly()) return false;  // no folder: no file anybody holds
  std::filesystem::create_directories(host, ec);
  // Reachability is decided by checking the directory again after the creation attempt.
  return !ec && std::filesystem::is_directory(host, ec);
}

// Taken succeeds; Held fails quietly so LockOperation can name the holder. Error is logged with
// EIO and, when the store reports a lost connection, is also shown to the user as message 95158.
bool Locks::CreateStoreLock(const std::string& name, int64_t processId) {
  if (CurrentUserId() == 0) {
    session_.Warning("CreateLockFile: UserId = 0");
    return false;
  }
  if (processId == 0) {
    session_.Warning("CreateLockFile: ProcessId = 0");
    return false;
  }
  std::string error;
  // CurrentUser() is dereferenced here; the UserId check above guards it, since CurrentUserId
  // gives 0 without a user.
  switch (store_->TakeLock(name, {CurrentUserId(), session_.CurrentUser()->name, processId}, error)) {
    case LockStore::Take::Taken: return true;
    case LockStore::Take::Held: return false;
    case LockStore::Take::Error: break;
  }
  if (const std::string lost = store_->LostConnection(); !lost.empty())
    session_.UserMessage(95158, "connessione database", Utf8ToCp1252(lost));
  WriteError(EIO, error);
  return false;
}

bool Locks::CreateFileLock(const std::string& name, int64_t processId) {
  const std::string folder = LockFolder();
  if (folder.empty()) {
    WriteError(ENOENT, "cartella dei blocchi non disponibile");
    return false;
  }
  const std::string path = folder + "\\" + name;
  // A lock this process already holds succeeds again without touching the disk, so one
  // DeleteFileLock releases it however often it was taken.
  if (HeldByThisProcess(path)) return true;

  const int64_t userId = CurrentUserId();
  if (userId == 0) {
    session_.Warning("CreateLockFile: UserId = 0");
    return false;
  }
  if (processId == 0) {
    session_.Warning("CreateLockFile: ProcessId = 0");
    return false;
  }
  const std::string hostFolder = session_.Paths().Host(folder);
  if (hostFolder.empty()) {
    WriteError(ENOENT, "percorso non valido");
    return false;
  }
  // The first lock of a run in a folder creates the folder and later sweeps it; a failed creation
  // removes the folder from swept_ again so a later call retries.
  const bool firstInFolder = swept_.insert(folder).second;
  if (firstInFolder) {
    std::error_code ec;
    std::filesystem::create_directories(hostFolder, ec);
    if (ec) {
      swept_.erase(folder);
      WriteError(ec.value(), ec.message());
      return false;
    }
  }
  // User 7 named "user1" with process 4242 gives
  // "[Lock]\r\nUserID=7\r\nUserName=user1\r\nProcessId=4242\r\n"; CheckFileLock, DeleteFileLock
  // and HolderName read these keys back.
  const std::string content = "[Lock]\r\nUserID=" + std::to_string(userId) + "\r\nUserName=" +
                              session_.CurrentUser()->name + "\r\nProcessId=" + std::to_string(processId) + "\r\n";
  int fd = -1, err = 0;
  const std::string host = session_.Paths().Host(path);
  // The spare is tried first; when there is none, or the name already exists, the code falls back
  // to TakeLockFile.
  if (TakeSpare(host, content, fd)) {
    open_[path] = fd;
    contents_[path] = content;
    return true;
  }
  // Taking the file is the check: a file nobody holds is stale and is taken over.
  TakeResult taken = TakeLockFile(host, fd, err);
  if (taken == TakeResult::Error && err == ENOENT && !firstInFolder) {
    // The folder went away since the first lock of the run.
    std::error_code ec;
    std::filesystem::create_directories(hostFolder, ec);
    taken = TakeLockFile(host, fd, err);
  }
  switch (taken) {
    // A live holder: no message here, since LockOperation names the holder.
    case TakeResult::Held:
      return false;
    case TakeResult::Error:
      WriteError(err, std::strerror(err));
      return false;
    case TakeResult::Taken:
      break;
  }
  // A taken-over stale file may hold another holder's text, so a taken file is rewritten with ours
  // before it is recorded.
  if (!RewriteLockFile(fd, content, err)) {
    DeleteHeldLockFile(host, fd);
    WriteError(err, std::strerror(err));
    return false;
  }
  open_[path] = fd;
  contents_[path] = content;
  // Lock files left by processes that ended are swept once per run and folder; a stale file
  // met later is taken over by the lock that needs its name.
  if (firstInFolder) DeleteStaleLockFiles(folder);
  return true;
}

// With a store, another process's or user's store lock makes this fail without touching anything.
// Otherwise the store lock goes first, the reverse of CreateLockFile's order.
bool Locks::DeleteLockFile(const std::string& name, std::string& errorText) {
  errorText.clear();
  if (!store_) return DeleteFileLock(name);
  const auto holder = store_->Holder(name);
  if (holder && (holder->processId != session_.ProcessId || holder->userId != CurrentUserId())) return false;
  store_->Release(name);
  // Then the lock file, when this process took one with it; another's file stays.
  const std::string folder = LockFolder();
  if (!folder.empty() && open_.count(folder + "\\" + name) != 0) return DeleteFileLock(name);
  return true;
}

bool Locks::DeleteFileLock(const std::string& name) {
  const std::string folder = LockFolder();
  if (folder.empty()) return false;
  const std::string path = folder + "\\" + name;
  const std::string host = session_.Paths().Host(path);
  if (auto it = open_.find(path); it != open_.end()) {
    // Held through the descriptor: the file on disk is ours, no need to read it back.
    auto text = contents_.find(path);
    // Kept as the spare when KeepAsSpare accepts it, else deleted through its descriptor; the
    // record of the lock goes either way.
    if (!KeepAsSpare(folder, host, it->second, text != contents_.end() ? text->second : std::string()))
      DeleteHeldLockFile(host, it->second);
    open_.erase(it);
    if (text != contents_.end()) contents_.erase(text);
    return true;
  }
  // Not ours: a file that is gone or cannot be read (another process removing it) is no
  // error; a readable file names its holder.
  auto text = ReadWholeFile(host);
  // An unreadable file is released only when it no longer exists; one still present returns false.
  if (!text) return access(host.c_str(), F_OK) != 0;
  // A readable file not held here succeeds only when its text names this process and user; another
  // holder's file stays and false is returned.
  return ParseLockValue(*text, "ProcessId") == std::to_string(session_.ProcessId) &&
         ParseLockValue(*text, "UserID") == std::to_string(CurrentUserId());
}

// Title "PRG", table 12 of kind "ARC", archive "0001" and key "A/1" give "PRG-T012-0001-A_1.ope".
// A non-ARC kind "XYZ" gives "PRG-T012-XYZ-A_1.ope", and a declaration table of kind ARC drops the
// table part: "PRG-0001-A_1.ope".
std::string Locks::OperationLockName(const std::string& key, int16_t procedure, int16_t yearIndex,
                                     const std::string& numArc) {
  if (!tables_) return {};
  // Procedure 0 means the running program; otherwise the title of the given program and year
  // index.
  const std::string title = procedure != 0 ? ProgramTitle(procedure, yearIndex) : session_.Title();
  const std::string arc = numArc.empty() ? tables_->CurrentNumArc() : numArc;
  int16_t table = tables_->CurrentTable();
  // Tables that lock as declarations take the names of table 1.
  if (tables_->LocksAsDeclaration(table)) table = kDeclTable;
  const std::string kind = tables_->FileKind(table);
  const std::string safeKey = FileNameSafe(key);
  if (kind == "ARC" && table == kDeclTable) return title + "-" + arc + "-" + safeKey + ".ope";
  char number[8];
  std::snprintf(number, sizeof number, "%03d", static_cast<int>(table));
  return title + "-T" + number + "-" + (kind == "ARC" ? arc : kind) + "-" + safeKey + ".ope";
}

// Sources in order: the store's recorded holder, then the UserName line of the lock file (five
// tries 10 ms apart, about 50 ms at most), then the user catalogue; empty when none answers.
std::string Locks::HolderName(const std::string& name, const std::string& path) {
  if (store_) {
    if (auto holder = store_->Holder(name)) return holder->userName;
  }
  // A lock taken a moment ago may not hold its lines yet.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (auto text = ReadWholeFile(session_.Paths().Host(path))) {
      std::string holder = ParseLockValue(*text, "UserName");
      if (!holder.empty()) return holder;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  UserCatalogue* component = session_.Component();
  return component ? component->GetLockUserName(name) : std::string();
}

bool Locks::LockOperation(const std::string& key, int16_t procedure, int16_t yearIndex,
                          const std::string& numArc) {
  if (key.empty()) return true;  // a record without key takes no operation lock
  const std::string name = OperationLockName(key, procedure, yearIndex, numArc);
  if (name.empty()) {
    session_.UserMessage(95158, "LockOperation", "accesso ai record non collegato");
    return false;
  }
  // Taken under the session's process id; on failure the holder is shown unless silent mode is on,
  // as it is inside ReadLockOrCreate and InsertWithNewKey.
  if (CreateLockFile(name, session_.ProcessId)) return true;
  if (!silentMode_) {
    int16_t table = tables_->CurrentTable();
    // Table 1 itself also counts as a declaration for the wording.
    bool declaration = tables_->LocksAsDeclaration(table) || table == kDeclTable;
    session_.UserMessage(95255, (declaration ? "La dichiarazione " : "Il record ") + key,
                         HolderName(name, LockFolder() + "\\" + name));
  }
  return false;
}

bool Locks::UnlockOperation(const std::string& key, int16_t procedure, int16_t yearIndex,
                            const std::string& numArc) {
  if (key.empty()) return true;
  const std::string name = OperationLockName(key, procedure, yearIndex, numArc);
  if (name.empty()) return false;
  std::string errorText;
  if (DeleteLockFile(name, errorText)) return true;
  if (!errorText.empty()) session_.UserMessage(95158, "UnlockOperationInternal", errorText);
  return false;
}

// Silent mode is on for the whole call. Status 0 gives 0. On 4 a new record is inserted and read
// again locked; that read gives 4 when it succeeds, else 999. Any other status, or a failed
// insert, resets the area to a new record and returns that status. Without ops the result is 999.
int16_t Locks::ReadLockOrCreate() {
  if (!ops_) return 999;
  silentMode_ = true;
  int16_t result;
  int16_t status = ops_->GetEqualKey1Locked();
  if (status == 0) {
    result = 0;
  } else if (status == 4) {
    ops_->AreaNewRecord();
    int16_t inserted = ops_->InsertRec();
    if (inserted != 0) {
      ops_->ResetAreaPosition();
      ops_->AreaNewRecord();
      result = inserted;
    } else {
      result = ops_->GetEqualKey1Locked() == 0 ? 4 : 999;
    }
  } else {
    ops_->ResetAreaPosition();
    ops_->AreaNewRecord();
    result = status;
  }
  silentMode_ = false;
  return result;
}

// Each round asks for the highest key below upperKey, adds one to its trailing number and inserts
// under that key. With prefix "F", kind 0, 3 digits and last key "F041", the key is "F042". A
// found key of another prefix, or status 4 or 9, starts at 1; kind 1 uses no prefix.
int16_t Locks::InsertWithNewKey(const std::string& upperKey, const std::string& prefix, int16_t kind,
                                int16_t digits, int16_t keyNumber, std::string* newKey) {
  if (!ops_) return 999;
  silentMode_ = true;
  // Every return after this point goes through finish, which clears silent mode.
  auto finish = [&](int16_t status) {
    silentMode_ = false;
    return status;
  };
  const std::string lead = kind == 1 ? std::string() : prefix;
  std::string key, lastTaken;
  for (int round = 0;; ++round) {
    if (round >= kNewKeyRounds) return finish(5);
    std::string found;
    int16_t status = ops_->GetLessThanKey(upperKey, keyNumber, found);
    long long next = 1;
    if (status == 0) {
      // compare(0, n, prefix) uses at most the first n characters of found, so a key shorter than
      // the prefix counts as another prefix.
      bool otherPrefix = kind != 1 && found.compare(0, prefix.size(), prefix) != 0;
      next = otherPrefix ? 1 : TrailingNumber(found, digits) + 1;
    } else if (status != 4 && status != 9) {
      return finish(status);
    }
    key = lead + PadNumber(next, digits);
    // A number that outgrows the width, e.g. 1000 with 3 digits, makes the key longer than lead
    // plus digits.
    if (static_cast<int>(key.size()) > static_cast<int>(lead.size()) + digits) return finish(5);  // no number left
    // A taken key makes the search repeat; the same taken key twice in a row stops with 5.
    if (ops_->GetEqualKey(key, keyNumber) == 0) {
      if (key == lastTaken) return finish(5);  // the search keeps giving a taken key
      lastTaken = key;
      continue;
    }
    ops_->SetAreaParentKey(key);
    ops_->AreaNewRecord();
    int16_t inserted = ops_->InsertRec();
    if (inserted == 5) continue;  // another process took the key meanwhile
    if (inserted != 0) return finish(inserted);
    break;
  }
  // Filled as soon as the insert succeeded, even when the locked read below ends the program.
  if (newKey) *newKey = key;
  // The record is read locked up to ten times, and a success is unlocked at once. After ten
  // failures message 90034 is shown: answering no ends the program with 84, any other answer
  // retries.
  for (;;) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (ops_->GetEqualLocked(key, keyNumber) == 0) {
        ops_->UnlockRec();
        return finish(0);
      }
    }
    if (session_.Messages().ShowMessage(90034) == kIdNo) {
      session_.Messages().ProgramExit();
      return finish(84);
    }
  }
}

// One trailing slash is dropped and only the last component is kept: "/ws/pc07/" gives "pc07", so
// title "PRG" becomes "PRG_pc07".
std::string Locks::ExclusiveLockName(const std::string& title) const {
  if (!TalbroWs) return title + ".lck";
  std::string ws = *TalbroWs;
  if (!ws.empty() && ws.back() == '/') ws.pop_back();
  size_t slash = ws.rfind('/');
  if (slash != std::string::npos) ws = ws.substr(slash + 1);
  return title + "_" + ws;
}

bool Locks::LockProgramExclusive(int16_t procedure, int16_t yearIndex) {
  UserCatalogue* component = session_.Component();
  const auto& user = session_.CurrentUser();
  std::string title;
  int32_t programId = 0;
  // -1 means the running program.
  if (procedure == -1) {
    title = session_.Title();
    programId = session_.Program().Id;
  } else {
    title = ProgramTitle(procedure, yearIndex);
    programId = session_.GetProgram(procedure, yearIndex).Id;
  }
  const std::string name = ExclusiveLockName(title);
  // Other workstations, which may share no catalogue, are excluded through the lock store.
  const std::string storeName = ProgramLockInStore(title);
  std::string error;
  // The store name is title + ".lck" whatever TALBRO_WS says. EnterProgram takes the same name
  // shared, so an exclusive lock and runs on other workstations exclude each other. If the
  // catalogue refuses, the store lock is released, so a failure leaves neither lock held.
  bool ok = component && user &&
            (!store_ || store_->TakeLock(storeName, {user->Id, user->name, session_.ProcessId}, error) ==
                            LockStore::Take::Taken);
  if (!error.empty()) session_.Warning("LockProgramExclusive: " + error);
  if (ok && !(TalbroWs ? component->LockOpExclusive(name, *user)
                       : component->LockProgram(title, programId, name, *user))) {
    if (store_) store_->Release(storeName);
    ok = false;
  }
  if (!ok) {
    session_.UserMessage(90012);
    return false;
  }
  // Saved because UnlockProgramExclusive ignores its arguments and releases exactly what was taken
  // here.
  exclusiveHeld_ = true;
  exclusiveName_ = name;
  exclusiveTitle_ = title;
  exclusiveProgramId_ = programId;
  return true;
}

void Locks::UnlockProgramExclusive(int16_t /*procedure*/, int16_t /*yearIndex*/) {
  UserCatalogue* component = session_.Component();
  if (exclusiveHeld_ && component) {
    if (TalbroWs) component->UnLockOpExclusive(exclusiveName_);
    else component->UnlockProgram(exclusiveTitle_, exclusiveProgramId_, exclusiveName_);
  }
  if (exclusiveHeld_ && store_) store_->Release(ProgramLockInStore(exclusiveTitle_));
  // Without a held lock this only clears the flag.
  exclusiveHeld_ = false;
}

// Returns true, meaning the program may not start, in these cases: no catalogue; a failed release
// of lock files (message 95158); an existing exclusive .lck of the title (message 95052); or
// EnterProgram refusing.
bool Locks::CheckExclusive() {
  UserCatalogue* component = session_.Component();
  if (!component) return true;
  const std::string title = session_.Title();
  if (!component->ReleaseLockFiles(title)) {
    session_.UserMessage(95158, "RodevuzeVudido.ReleaseLockFiles", component->LastError());
    return true;
  }
  if (component->LockFileExists(title + ".lck")) {
    session_.UserMessage(95052, component->GetLockUserName(title + ".lck"));
    return true;
  }
  return !EnterProgram();
}

bool Locks::EnterProgram() {
  if (!store_) return true;
  const std::string name = ProgramLockInStore(session_.Title());
  std::string error;
  switch (store_->TakeShared(name, error)) {
    case LockStore::Take::Taken:
      return true;
    case LockStore::Take::Held: {
      // The holder may be gone by now; the message then names nobody.
      const auto holder = store_->Holder(name);
      session_.UserMessage(95052, holder ? holder->userName : std::string());
      return false;
    }
    case LockStore::Take::Error:
      break;
  }
  // The start-up's check of the archives ends the run with the server's error (the messages
  // are not loaded yet).
  return true;
}

}  // namespace ctb
