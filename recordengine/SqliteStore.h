// Record-manager files kept in SQLite, one database per folder holding every file of the folder
// (FolderDatabase): the store under the operation engine for the embedded archives. Opens
// (shared, exclusive, read-only), creation, units of work and the record locks between
// processes (bytes of a sidecar file per record-manager file) live here; the record manager's
// rules are the engine's. Nothing here throws to the caller.
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/RecordManagerCodes.h"
#include "recordengine/OperationEngine.h"

namespace ctb {

class FolderDatabase;
class SqliteFile;

// A file as its folder's database names it: (device, inode) of the database, the file's number.
using FileId = std::tuple<uint64_t, uint64_t, int64_t>;

class SqliteStore {
 public:
  SqliteStore();
  ~SqliteStore();
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  // Creates the file at hostPath from a creation buffer. With onlyIfMissing an existing file
  // is left untouched (59); otherwise it is replaced (85 while anyone has it open).
  int16_t Create(const std::string& hostPath, std::string_view creationBuffer, bool onlyIfMissing);
  // Opens the file in mode 0 (normal), -1 (accelerated), -2 (read-only), -3 (verify) or -4
  // (exclusive); posBlk becomes a fresh 128-byte position block.
  int16_t Open(const std::string& hostPath, int16_t mode, std::string& posBlk);
  // Any other operation on an open position block.
  int16_t Call(const BtrRequest& request, std::string& posBlk, std::string& dataBuf, int32_t& dataLen,
               std::string& keyBuf, int16_t keyLen, int16_t keyNum);
  // Number of records in the file at hostPath; 0 when it does not exist, -1 on failure.
  int64_t CountRecords(const std::string& hostPath);
  // Closes every position block and file of this store.
  void CloseAll();

  // A unit of work: the first write to a folder's files begins one transaction on the folder's
  // database (so readers are never blocked), committed or rolled back by EndWork: the files of
  // one folder commit together or not at all, whatever interrupts the unit. A unit that writes
  // to several folders commits them in the reverse order of their first write. 1 when a unit
  // is already open.
  int16_t BeginWork();
  int16_t EndWork(bool commit);
  bool InWork() const { return inWork_; }
  // The counter of a file describing the archives of its folder (see
  // DatabaseComponent::DescriptionMark): bumped in the open unit's transaction; -1 when the
  // folder has no database or on failure.
  int64_t DescriptionMark(const std::string& hostPath, bool bump);
  // Text of the last failure; cleared at the start of every call.
  const std::string& LastError() const { return lastError_; }

 private:
  friend class SqliteFile;
  std::shared_ptr<SqliteFile> AcquireFile(const std::string& hostPath, int16_t mode, int16_t& status);
  // The database of a folder, opened once and kept; made when missing and `create`.
  std::shared_ptr<FolderDatabase> FolderOf(const std::string& hostFolder, bool create, int16_t& status);
  // Takes the open-mode lock of `file` (shared, or exclusive); false with the status when
  // another process holds it otherwise.
  bool LockOpenMode(SqliteFile& file, bool wantExclusive, int16_t& status);
  // Opens the file at hostPath for the first time: its lock file, open-mode lock and layout.
  std::shared_ptr<SqliteFile> OpenNew(const std::string& hostPath, FileId id,
                                      const std::shared_ptr<FolderDatabase>& folder,
                                      const std::string& creationBuffer, bool wantExclusive, int16_t& status);
  // The file's last position block closed: one no unit holds is kept idle for reuse.
  void Release(std::shared_ptr<SqliteFile> file);
  // Keeps a file whose last position block closed (its open-mode lock already released) with
  // its connection and statements, so that opening it again costs no new connection.
  void Park(std::shared_ptr<SqliteFile> file);
  // The idle file `id` at hostPath, taken out of the idle list; null when there is none.
  std::shared_ptr<SqliteFile> TakeIdle(const std::string& hostPath, FileId id);
  // Makes `file` part of the open unit (its folder's transaction begins); 0 or the failure status.
  int16_t JoinWork(SqliteFile& file, std::string& error);
  int16_t JoinFolderWork(const std::shared_ptr<FolderDatabase>& folder, std::string& error);

  OperationEngine engine_;
  std::map<FileId, std::weak_ptr<SqliteFile>> files_;
  static constexpr std::size_t kIdleFiles = 8;
  std::list<std::shared_ptr<SqliteFile>> idle_;  // the most recently closed first
  std::string lastError_;
  bool inWork_ = false;
  std::vector<std::shared_ptr<SqliteFile>> workFiles_;         // written in the open unit
  std::vector<std::shared_ptr<FolderDatabase>> workFolders_;  // in the order of their first write
  std::map<std::string, std::shared_ptr<FolderDatabase>> folders_;
};

}  // namespace ctb
