#include "services/Locks.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "services/IniText.h"
#include "services/LockFile.h"

namespace ctb {
namespace {

constexpr int16_t kDeclTable = 1;
constexpr int kNewKeyRounds = 10000;  // an endless run of taken keys stops here

std::string PadNumber(long long value, int digits) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return s;
}

// Key texts may hold characters that a file name cannot.
std::string FileNameSafe(std::string key) {
  for (char& c : key)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  return key;
}

long long TrailingNumber(const std::string& key, int digits) {
  std::string tail = key.size() > static_cast<size_t>(digits) ? key.substr(key.size() - digits) : key;
  return std::strtoll(tail.c_str(), nullptr, 10);
}

std::string ParseLockValue(const std::string& text, const char* key) {
  return IniValue(text, "Lock", key).value_or("");
}

}  // namespace

Locks::Locks(UserSession& session, bool& silentMode) : session_(session), silentMode_(silentMode) {
  if (const char* ws = std::getenv("TALBRO_WS"); ws && *ws) TalbroWs = ws;
  session_.CheckExclusive = [this] { return CheckExclusive(); };
}

Locks::~Locks() {
  session_.CheckExclusive = nullptr;
  for (auto& [path, fd] : open_) close(fd);  // the files stay behind as stale locks
}

void Locks::SetRecordAccess(LockTables* tables, LockRecordOps* ops) {
  tables_ = tables;
  ops_ = ops;
}

int64_t Locks::CurrentUserId() const {
  const auto& user = session_.CurrentUser();
  return user ? user->Id : 0;
}

std::string Locks::LockFolder() {
  const std::string drive = session_.UserEnv.ArchiveDrive;
  std::string root = session_.InstallRoot(drive);
  if (root.empty()) return {};
  return drive + "\\" + root + "\\Utenti\\Lock";
}

void Locks::WriteError(int err, const std::string& description) {
  session_.Warning("CreateLockFile: Errore: " + std::to_string(err) + " " + description);
}

namespace {

std::string NameOfPath(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

}  // namespace

int Locks::CheckLockFile(const std::string& path, int64_t processId) {
  if (store_) {
    const auto holder = store_->Holder(NameOfPath(path));
    if (!holder) return 0;
    return holder->processId == processId && holder->userId == CurrentUserId() ? -1 : 1;
  }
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
  for (const auto& entry : std::filesystem::directory_iterator(host, ec)) {
    if (entry.path().extension() != ".ope") continue;
    std::string winPath = folder + "\\" + entry.path().filename().string();
    if (DeleteIfFree(entry.path().string())) {
      auto it = open_.find(winPath);
      if (it != open_.end()) {
        close(it->second);
        open_.erase(it);
      }
    }
  }
}

bool Locks::CreateLockFile(const std::string& name, int64_t processId) {
  if (store_) {
    if (CurrentUserId() == 0) {
      session_.Warning("CreateLockFile: UserId = 0");
      return false;
    }
    if (processId == 0) {
      session_.Warning("CreateLockFile: ProcessId = 0");
      return false;
    }
    std::string error;
    switch (store_->TakeLock(name, {CurrentUserId(), session_.CurrentUser()->name, processId}, error)) {
      case LockStore::Take::Taken: return true;
      case LockStore::Take::Held: return false;
      case LockStore::Take::Error: WriteError(EIO, error); return false;
    }
  }
  const std::string folder = LockFolder();
  if (folder.empty()) {
    WriteError(ENOENT, "cartella dei blocchi non disponibile");
    return false;
  }
  const std::string path = folder + "\\" + name;
  const int state = CheckLockFile(path, processId);
  if (state == 1) return false;
  if (state == -1) return true;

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
  std::error_code ec;
  std::filesystem::create_directories(hostFolder, ec);
  if (ec || hostFolder.empty()) {
    WriteError(ec ? ec.value() : ENOENT, ec ? ec.message() : "percorso non valido");
    return false;
  }
  int fd = -1, err = 0;
  const std::string host = session_.Paths().Host(path);
  switch (TakeLockFile(host, fd, err)) {
    case TakeResult::Held:
      return false;  // another process took it first
    case TakeResult::Error:
      WriteError(err, std::strerror(err));
      return false;
    case TakeResult::Taken:
      break;
  }
  const std::string content = "[Lock]\r\nUserID=" + std::to_string(userId) + "\r\nUserName=" +
                              session_.CurrentUser()->name + "\r\nProcessId=" + std::to_string(processId) + "\r\n";
  if (!RewriteLockFile(fd, content, err)) {
    DeleteHeldLockFile(host, fd);
    WriteError(err, std::strerror(err));
    return false;
  }
  if (auto old = open_.find(path); old != open_.end()) close(old->second);
  open_[path] = fd;
  DeleteStaleLockFiles(folder);
  return true;
}

bool Locks::DeleteLockFile(const std::string& name, std::string& errorText) {
  errorText.clear();
  if (store_) {
    const auto holder = store_->Holder(name);
    if (holder && (holder->processId != session_.ProcessId || holder->userId != CurrentUserId())) return false;
    store_->Release(name);
    return true;
  }
  const std::string folder = LockFolder();
  if (folder.empty()) return false;
  const std::string path = folder + "\\" + name;
  const std::string host = session_.Paths().Host(path);
  std::error_code ec;
  if (std::filesystem::exists(host, ec)) {
    auto text = ReadWholeFile(host);
    if (!text) {
      errorText = "lettura di " + path + " non riuscita";
      return false;
    }
    if (ParseLockValue(*text, "ProcessId") != std::to_string(session_.ProcessId) ||
        ParseLockValue(*text, "UserID") != std::to_string(CurrentUserId()))
      return false;
  }
  if (auto it = open_.find(path); it != open_.end()) {
    DeleteHeldLockFile(host, it->second);
    open_.erase(it);
  }
  return true;
}

std::string Locks::OperationLockName(const std::string& key, int16_t procedure, int16_t yearIndex,
                                     const std::string& numArc) {
  if (!tables_) return {};
  const std::string title = procedure != 0 ? ProgramTitle(procedure, yearIndex) : session_.Title();
  const std::string arc = numArc.empty() ? tables_->CurrentNumArc() : numArc;
  int16_t table = tables_->CurrentTable();
  if (tables_->LocksAsDeclaration(table)) table = kDeclTable;
  const std::string kind = tables_->FileKind(table);
  const std::string safeKey = FileNameSafe(key);
  if (kind == "ARC" && table == kDeclTable) return title + "-" + arc + "-" + safeKey + ".ope";
  char number[8];
  std::snprintf(number, sizeof number, "%03d", static_cast<int>(table));
  return title + "-T" + number + "-" + (kind == "ARC" ? arc : kind) + "-" + safeKey + ".ope";
}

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
  if (CreateLockFile(name, session_.ProcessId)) return true;
  if (!silentMode_) {
    int16_t table = tables_->CurrentTable();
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

int16_t Locks::InsertWithNewKey(const std::string& upperKey, const std::string& prefix, int16_t kind,
                                int16_t digits, int16_t keyNumber, std::string* newKey) {
  if (!ops_) return 999;
  silentMode_ = true;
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
      bool otherPrefix = kind != 1 && found.compare(0, prefix.size(), prefix) != 0;
      next = otherPrefix ? 1 : TrailingNumber(found, digits) + 1;
    } else if (status != 4 && status != 9) {
      return finish(status);
    }
    key = lead + PadNumber(next, digits);
    if (static_cast<int>(key.size()) > static_cast<int>(lead.size()) + digits) return finish(5);  // no number left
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
  if (newKey) *newKey = key;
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
  if (procedure == -1) {
    title = session_.Title();
    programId = session_.Program().Id;
  } else {
    title = ProgramTitle(procedure, yearIndex);
    programId = session_.GetProgram(procedure, yearIndex).Id;
  }
  const std::string name = ExclusiveLockName(title);
  bool ok = component && user &&
            (TalbroWs ? component->LockOpExclusive(name, *user) : component->LockProgram(title, programId, name, *user));
  if (!ok) {
    session_.UserMessage(90012);
    return false;
  }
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
  exclusiveHeld_ = false;
}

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
  return false;
}

}  // namespace ctb
