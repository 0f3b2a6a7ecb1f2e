// Operation lock files (one file per locked record in the shared lock folder, naming the user
// who holds it), the locked read-or-create of a record, the insertion under the next free key
// and the exclusive program lock.
//
// A lock file is held by keeping it open with an open-file-description lock; a file that no
// live process holds is stale and is deleted by the next attempt. Taking a lock file is atomic:
// of two processes that try at the same instant exactly one gets it.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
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
  // Holds the operation locks in `store` instead of lock files (archives on a database server).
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

  // Workstation variable, read from the environment at construction (tests may set it).
  std::optional<std::string> TalbroWs;

  // The lock files this process holds (Windows path -> open descriptor).
  const std::map<std::string, int>& OpenLockFiles() const { return open_; }

 private:
  int64_t CurrentUserId() const;
  std::string HolderName(const std::string& name, const std::string& path);
  void WriteError(int err, const std::string& description);
  void DeleteStaleLockFiles(const std::string& folder);

  UserSession& session_;
  bool& silentMode_;
  LockTables* tables_ = nullptr;
  LockRecordOps* ops_ = nullptr;
  LockStore* store_ = nullptr;
  std::map<std::string, int> open_;
  bool exclusiveHeld_ = false;
  std::string exclusiveName_;
  std::string exclusiveTitle_;
  int32_t exclusiveProgramId_ = 0;
};

}  // namespace ctb
