// Operation lock files (one file per locked record in the shared lock folder, naming the user
// who holds it), the locked read-or-create of a record, the insertion under the next free key
// and the exclusive program lock.
//
// A lock file is held by keeping it open with an open-file-description lock; a file that no
// live process holds is stale: the first lock of a run in a folder sweeps them, and a lock
// that meets one under its own name takes it over. Taking a lock file is atomic:
// of two processes that try at the same instant exactly one gets it.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "services/LockRecordOps.h"
#include "services/LockStore.h"
#include "services/UserSession.h"

namespace ctb {

class Locks {
 public:
  // `silentMode` is the run's SilentMode flag (lock conflicts not shown while set).
  Locks(UserSession& session, bool& silentMode);
  ~Locks();
  Locks(const Locks&) = delete;
  Locks& operator=(const Locks&) = delete;

  // Wires the record engine once it exists.
  void SetRecordAccess(LockTables* tables, LockRecordOps* ops);
  // Holds the operation locks also in `store` (archives on a database server): a lock is then
  // the lock file, wherever the lock folder is reachable, and then the store's lock.
  void SetLockStore(LockStore* store) { store_ = store; }

  // "C:\ZEFIR-STD\Utenti\Lock" for the archive drive; empty when the drive has no installation.
  std::string LockFolder();

  bool CreateLockFile(const std::string& name, int64_t processId);
  bool DeleteLockFile(const std::string& name, std::string& errorText);
  // 0 free or stale, 1 held by another user or process, -1 held by this user and process.
  int CheckLockFile(const std::string& path, int64_t processId);

  // Name of the operation lock file of a record key of the current table; empty when the
  // record engine is not wired.
  std::string OperationLockName(const std::string& key, int16_t procedure, int16_t yearIndex,
                                const std::string& numArc);
  bool LockOperation(const std::string& key, int16_t procedure = 0, int16_t yearIndex = 0,
                     const std::string& numArc = "");
  bool UnlockOperation(const std::string& key, int16_t procedure = 0, int16_t yearIndex = 0,
                       const std::string& numArc = "");

  int16_t ReadLockOrCreate();
  // Inserts the area under the next free number; 0, or the status that stopped it. `newKey`
  // receives the key used.
  int16_t InsertWithNewKey(const std::string& upperKey, const std::string& prefix, int16_t kind,
                           int16_t digits, int16_t keyNumber, std::string* newKey = nullptr);

  bool LockProgramExclusive(int16_t procedure, int16_t yearIndex);
  void UnlockProgramExclusive(int16_t procedure, int16_t yearIndex);
  bool ExclusiveLockHeld() const { return exclusiveHeld_; }
  // The name of the exclusive lock for a program title: title + "_" + workstation with
  // TALBRO_WS set, else title + ".lck".
  std::string ExclusiveLockName(const std::string& title) const;

  // True when the program must not start: an exclusive operation of another user is under way.
  bool CheckExclusive();
  // With a lock store: holds the program shared in it for the rest of the run, so that an
  // exclusive lock of the program on another workstation waits for the run's end. False (with
  // message 95052 naming the holder) while another workstation holds it exclusively; true when
  // the server cannot be reached (the start-up's check of the archives stops the run then).
  bool EnterProgram();

  // Workstation variable, read from the environment at construction (tests may set it).
  std::optional<std::string> TalbroWs;

  // The lock files this process holds (Windows path -> open descriptor).
  const std::map<std::string, int>& OpenLockFiles() const { return open_; }

 private:
  int64_t CurrentUserId() const;
  // The lock file of a name in the lock folder, and the database lock of a lock store.
  bool CreateFileLock(const std::string& name, int64_t processId);
  bool DeleteFileLock(const std::string& name);
  int CheckFileLock(const std::string& path, int64_t processId);
  bool CreateStoreLock(const std::string& name, int64_t processId);
  // Whether the lock folder exists or could be made (with a lock store, lock files are taken
  // only there).
  bool LockFolderReachable();
  std::string HolderName(const std::string& name, const std::string& path);
  void WriteError(int err, const std::string& description);
  void DeleteStaleLockFiles(const std::string& folder);
  // True when this process holds the lock file at `path` (Windows form) and it is still there.
  bool HeldByThisProcess(const std::string& path);
  std::string SpareName() const;
  // Takes the lock file at `host` by renaming the spare to it; false when there is no spare or
  // a file of that name exists.
  bool TakeSpare(const std::string& host, const std::string& content, int& fd);
  // Keeps a released lock file as the spare; false when it was deleted instead.
  bool KeepAsSpare(const std::string& folder, const std::string& host, int fd, const std::string& content);

  UserSession& session_;
  bool& silentMode_;
  LockTables* tables_ = nullptr;
  LockRecordOps* ops_ = nullptr;
  LockStore* store_ = nullptr;
  std::map<std::string, int> open_;
  std::map<std::string, std::string> contents_;  // what each of them holds
  // Lock folders whose stale files this run has swept.
  std::set<std::string> swept_;
  // A released lock file kept open and locked under a name of its own in the lock folder,
  // renamed to the next lock's name: creating and deleting a file per record costs far more
  // than renaming one. `spareText_` is what it holds.
  int spareFd_ = -1;
  std::string spareHost_;
  std::string spareText_;
  bool exclusiveHeld_ = false;
  std::string exclusiveName_;
  std::string exclusiveTitle_;
  int32_t exclusiveProgramId_ = 0;
};

}  // namespace ctb
