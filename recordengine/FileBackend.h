// Record-manager files kept as SQLite databases, one database per file. Serves the record
// manager's operations with its statuses and currency rules: position blocks with their own
// logical and physical currency, keys in (key, position) order, multiple-record locks between
// processes, exclusive and shared opens. Nothing here throws to the caller.
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recordengine/PositionBlocks.h"

namespace ctb {

class SharedFile;
struct Cursor;

// A file as the file system names it: (device, inode).
using FileId = std::pair<uint64_t, uint64_t>;

// Record-manager operation codes (without biases).
namespace btrop {
inline constexpr int kOpen = 0;
inline constexpr int kClose = 1;
inline constexpr int kInsert = 2;
inline constexpr int kUpdate = 3;
inline constexpr int kDelete = 4;
inline constexpr int kGetEqual = 5;
inline constexpr int kGetNext = 6;
inline constexpr int kGetPrevious = 7;
inline constexpr int kGetGreater = 8;
inline constexpr int kGetGreaterOrEqual = 9;
inline constexpr int kGetLessThan = 10;
inline constexpr int kGetLessOrEqual = 11;
inline constexpr int kGetFirst = 12;
inline constexpr int kGetLast = 13;
inline constexpr int kCreate = 14;
inline constexpr int kGetPosition = 22;
inline constexpr int kGetDirect = 23;
inline constexpr int kUnlock = 27;
inline constexpr int kGetNextExtended = 36;
inline constexpr int kInsertExtended = 40;
inline constexpr int kKeyOnlyBias = 50;
inline constexpr int kMultipleLockBias = 400;
}  // namespace btrop

// One call of the record manager: the base operation and its biases, split from the code.
struct BtrRequest {
  int operation = 0;   // base code (btrop)
  bool keyOnly = false;
  int lockBias = 0;    // 0, 100, 200, 300 or 400
  // Splits a code as sent ("405" -> get equal locked) for the member `operation`.
  static BtrRequest For(int operation, int codeSent);
};

class FileBackend {
 public:
  FileBackend();
  ~FileBackend();
  FileBackend(const FileBackend&) = delete;
  FileBackend& operator=(const FileBackend&) = delete;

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
  // Closes every position block and file of this back end.
  void CloseAll();

  // A unit of work: every file written until EndWork joins one SQLite transaction of its own
  // (taken at its first write, so readers are never blocked), committed or rolled back
  // together by EndWork. A process that dies in a unit leaves none of its writes behind. The
  // files are committed in the reverse order of their first write: a section's row commits
  // after the control record written later. 1 when a unit is already open.
  int16_t BeginWork();
  int16_t EndWork(bool commit);
  bool InWork() const { return inWork_; }
  // Text of the last failure; cleared at the start of every call.
  const std::string& LastError() const { return lastError_; }

 private:
  Cursor* FindCursor(const std::string& posBlk);
  int16_t Close(uint32_t cursorId);
  std::shared_ptr<SharedFile> AcquireFile(const std::string& hostPath, int16_t mode, int16_t& status);
  // Takes the open-mode lock of `file` (shared, or exclusive); false with the status when
  // another process holds it otherwise.
  bool LockOpenMode(SharedFile& file, bool wantExclusive, int16_t& status);
  // Opens the file at hostPath for the first time: its lock file, open-mode lock, connection
  // and layout.
  std::shared_ptr<SharedFile> OpenNew(const std::string& hostPath, FileId id, bool wantExclusive, int16_t& status);
  // Keeps a file whose last position block closed (its open-mode lock already released) with
  // its connection and statements, so that opening it again costs no new connection.
  void Park(std::shared_ptr<SharedFile> file);
  // The idle file `id` at hostPath, taken out of the idle list; null when there is none.
  std::shared_ptr<SharedFile> TakeIdle(const std::string& hostPath, FileId id);
  // Makes `file` part of the open unit (its transaction begins); 0 or the failure status.
  int16_t JoinWork(const std::shared_ptr<SharedFile>& file);

  PositionBlocks blocks_;
  std::map<uint32_t, std::unique_ptr<Cursor>> cursors_;
  std::map<FileId, std::weak_ptr<SharedFile>> files_;
  static constexpr std::size_t kIdleFiles = 8;
  std::list<std::shared_ptr<SharedFile>> idle_;  // the most recently closed first
  std::string lastError_;
  bool inWork_ = false;
  std::vector<std::shared_ptr<SharedFile>> workFiles_;  // in the order of their first write
};

}  // namespace ctb
