// Record operations in the style of a Btrieve record manager: position blocks, 1-based key
// numbers, key buffers, operation codes with lock biases and integer statuses, all on the
// current table g_iTab. The database component does the physical work; this module turns a
// table and a key number into a file, a position block and buffer lengths, opens files on
// first use, repairs text in keys and records before writes, retries on conflicts, checks
// the operation lock of a locked read and reports failed calls (message 90016).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DatabaseComponent.h"
#include "platform/Lib_UTIWIN2.h"
#include "platform/PathMap.h"
#include "recordengine/Lib_CONFIND.h"
#include "recordengine/RecordEnv.h"
#include "recordengine/RecordLayerAccess.h"
#include "recordengine/RecordLocks.h"
#include "recordengine/SqlRunState.h"

namespace ctb {

// Operation codes (record-manager numbering) and the lock bias.
namespace opcode {
inline constexpr int16_t kOpen = 0, kClose = 1, kInsert = 2, kUpdate = 3, kDelete = 4,
                         kGetEqual = 5, kGetNext = 6, kGetPrevious = 7, kGetGreater = 8,
                         kGetGreaterOrEqual = 9, kGetLessThan = 10, kGetLessOrEqual = 11,
                         kGetFirst = 12, kGetLast = 13, kCreate = 14, kGetPosition = 22,
                         kGetDirect = 23, kUnlock = 27, kGetNextExt = 36, kInsertExt = 40;
inline constexpr int16_t kKeyOnly = 50;
inline constexpr int16_t kLockBias = 400;
}  // namespace opcode

class Lib_NEWIND {
 public:
  // Gives the component (through `sql`) the file paths and creation buffers of this module.
  Lib_NEWIND(Lib_UTIWIN2& utiwin, const PathMap& paths, Lib_CONFIND& confind, AreaImages& area,
             FieldVectors& getvet, RecordKeyBuilder& keys, SqlRunState& sql, const RecordEnv& env,
             RecordLocks& locks);
  ~Lib_NEWIND();
  Lib_NEWIND(const Lib_NEWIND&) = delete;
  Lib_NEWIND& operator=(const Lib_NEWIND&) = delete;

  // The current table (kept by the areas, shared with the key and field routines).
  int16_t& g_iTab() { return area_.g_iTab; }

  // ---- The central call -----------------------------------------------------------------
  // Sends Op to the component member of the dispatch table with key number KeyNum (0-based
  // here, as the component takes it); answers the status. Codes outside the table are not
  // sent and answer 0.
  int16_t BtrCallInd(int16_t Op, int16_t& Status, std::string& PosBlk, int32_t& DataLen,
                     std::string& KeyBuf, int16_t KeyNum, std::string& DataBuf);
  int16_t DispatchBtrCall(int16_t Op, std::string& PosBlk, std::string& DataBuf, int32_t& DataLen,
                          std::string& KeyBuf, int16_t KeyNum);

  // ---- Reads (KeyNum 1-based; Pos is the 4-character record position) -------------------
  // The record read goes to the area of g_iTab whatever the status; KeyOut is empty and Pos
  // untouched on failure. LockBias 400 also takes the record's operation lock (84 when
  // another user holds it).
  int16_t GetEqual(std::string& Pos, int16_t KeyNum, const std::string& KeyIn, std::string& KeyOut,
                   int16_t LockBias = 0, int32_t LockProc = 0, int32_t LockVar = 0,
                   const std::string& LockNumArc = "");
  int16_t GetGreaterOrEqual(std::string& Pos, int16_t KeyNum, const std::string& KeyIn,
                            std::string& KeyOut, int16_t LockBias = 0, int32_t LockProc = 0,
                            int32_t LockVar = 0, const std::string& LockNumArc = "");
  int16_t GetLessThan(std::string& Pos, int16_t KeyNum, const std::string& KeyIn,
                      std::string& KeyOut, int16_t LockBias = 0, int32_t LockProc = 0,
                      int32_t LockVar = 0, const std::string& LockNumArc = "");
  // Never locks; the lock arguments are accepted for the callers' sake.
  int16_t GetNext(std::string& Pos, int16_t KeyNum, const std::string& KeyIn, std::string& KeyOut,
                  int32_t LockProc = 0, int32_t LockVar = 0, const std::string& LockNumArc = "");
  int16_t GetFirst(std::string& Pos, int16_t KeyNum, std::string& KeyOut);
  // Reads the record at Pos; Pos is not changed.
  int16_t GetDirect(const std::string& Pos, int16_t KeyNum, std::string& KeyOut,
                    int16_t LockBias = 0, int32_t LockProc = 0, int32_t LockVar = 0,
                    const std::string& LockNumArc = "");
  // Key-only reads: no data, no area touched; KeyOut empty on any status but 0.
  int16_t GetEqualKey(int16_t KeyNum, const std::string& KeyIn, std::string& KeyOut);
  int16_t GetGreaterOrEqualKey(int16_t KeyNum, const std::string& KeyIn, std::string& KeyOut);
  int16_t GetLessThanKey(int16_t KeyNum, const std::string& KeyIn, std::string& KeyOut);
  int16_t GetLessOrEqualKey(int16_t KeyNum, const std::string& KeyIn, std::string& KeyOut);

  // ---- Writes (the area's record of g_iTab) ----------------------------------------------
  // Retries while the file is locked (85), at most 4 attempts.
  int16_t InsertRec(std::string& Pos, int16_t KeyNum, std::string& KeyOut);
  // Retries on 80 and 85 after re-reading the record at Pos, at most 4 attempts.
  int16_t UpdateRec(std::string& Pos, int16_t KeyNum, std::string& KeyOut);
  int16_t DeleteRec(const std::string& Pos, int16_t KeyNum);
  // Releases the record locks of the file and the record's operation lock (81 on failure).
  int16_t UnlockRec(int32_t LockProc = 0, int32_t LockVar = 0, const std::string& LockNumArc = "");

  // ---- Units of work and failed writes ---------------------------------------------------
  // The writes between the two calls are kept or undone together (the component's unit of
  // work); 0 or the component's status, with its text in TextERRORSQL.
  // A unit of one subject (a declaration's identity) where the component allows units of other
  // subjects of the company beside it; empty: a unit of the whole company.
  int16_t BeginRecordWork(const std::string& subject = {});
  // Inside a unit: no other unit of the company allocates a new number until it ends.
  int16_t LockNumbering();
  int16_t EndRecordWork(bool commit, const DatabaseComponent::UnitKeptFn& onKept = {});
  // The component's DescriptionMark; -1 without a component.
  int64_t DescriptionMark(const std::string& hostPath, bool bump);
  // Writes that failed since this module was made, a status the caller answers itself aside.
  int64_t FailedWrites() const { return failedWrites_; }
  // Table, operation, status and component text of the last failed write.
  const std::string& LastFailure() const { return lastFailure_; }
  // The component's text of its last failure (TextERRORSQL); empty when none.
  std::string ComponentError() const;
  // A status the current caller answers itself (a duplicate key it retries with another key),
  // not counted as a failed write while set.
  int16_t ToleratedStatus = 0;

  // ---- Files ------------------------------------------------------------------------------
  int16_t OpenTab();
  // Mode 0 normal, -4 exclusive (the file's OPEN wins when not 0); 88 when an exclusive open
  // finds the file in use.
  int16_t OpenFile(int16_t FileNo, int16_t Mode);
  int16_t CloseTab();
  int16_t CloseFile(int16_t FileNo);
  void CloseAllFiles();
  int16_t CreateTab();
  int16_t CreateFile(int16_t FileNo, bool OnlyIfMissing);
  // The record manager's creation buffer of a file, from its descriptors.
  std::string CreationBuffer(int16_t FileNo);

  // ---- Helpers ----------------------------------------------------------------------------
  int16_t CheckRecordLock(int16_t LockBias, int32_t LockProc, int32_t LockVar,
                          const std::string& LockNumArc);
  // Key 1 cut out of the area's record, else the area's parent key, else empty (95256).
  std::string RecordLockKey(bool bShowMessage);
  void FixKeyCase(int16_t FileNo, int16_t KeyNum, std::string& Key);
  void BlankKeyNuls(int16_t FileNo);
  void BlankRecordNuls(std::string& Record, int16_t Table);
  // Full Windows file name of a file by its PATH code.
  std::string FilePath(int16_t FileNo);
  // Creates a Windows folder level by level (95205 for each level that fails).
  void MakePath(const std::string& Path);
  void ReportStatus(int16_t FileNo, int16_t Op, int16_t Status);

  // ---- Position blocks (index beyond PosBlkCount: 90042 "POSBLK") -------------------------
  std::string GetPosBlk(int16_t FileNo);
  void SetPosBlk(int16_t FileNo, const std::string& Block);
  int32_t PosBlkCount();
  void RedimPosBlk(int32_t Bound);

  // ---- Archive numbers (kept by the run state, pushed to the component) ------------------
  std::string GetNumArc() const { return sql_.GetNumArc(); }
  void SetNumArc(const std::string& text) { sql_.SetNumArc(text); }
  std::string GetExternalNumArc() const { return sql_.GetExternalNumArc(); }
  void SetExternalNumArc(const std::string& text) { sql_.SetExternalNumArc(text); }

 private:
  // Counts a failed write; after a successful one, the fault-injection stop of the tests.
  void NoteWrite(int16_t Op, int16_t Status);
  // A connection to the database server lost mid-run took the run's locks and its unit of work
  // with it: the critical message naming it ends the program (exit status 3).
  void EndIfConnectionLost();

  int64_t failedWrites_ = 0;
  std::string lastFailure_;
  bool connectionLossShown_ = false;

  enum class ReadKind { Exact, Ordered, First };
  int16_t ReadRecord(ReadKind kind, int16_t Op, std::string& Pos, int16_t KeyNum,
                     const std::string& KeyIn, std::string& KeyOut, int16_t LockBias,
                     int32_t LockProc, int32_t LockVar, const std::string& LockNumArc);
  int16_t ReadKey(int16_t Op, int16_t KeyNum, const std::string& KeyIn, std::string& KeyOut);
  // Opens the file of g_iTab when its block is empty; answers the file number.
  int16_t EnsureOpen();
  bool IsOpen(int16_t FileNo);
  // Data length of reads that fill the table's record, and of writes.
  int32_t ReadLength(int16_t FileNo);
  int32_t WriteLength();
  std::string FitKey(const std::string& KeyIn, int16_t FileNo, int16_t KeyNum);
  static std::string LastPos(const std::string& PosBlk);
  // Re-reads the record at Pos (code 23) for a retried write; the block is stored.
  int16_t ReReadByPos(int16_t FileNo, const std::string& Pos, int16_t KeyNum, int32_t Length,
                      std::string& Record);
  bool ExclusivePreCheck(int16_t FileNo);
  // One write attempt of the area of g_iTab (NULs blanked), with key number KeyNum0 as sent.
  int16_t SendArea(int16_t Op, int16_t FileNo, int16_t KeyNum0, int16_t KeyLen, std::string& KeyBuf,
                   std::string& Block);
  // The end of a write: the failure reported, or the key and the position handed back.
  int16_t EndWrite(int16_t FileNo, int16_t Op, int16_t Status, int16_t KeyNum, const std::string& KeyBuf,
                   const std::string& Block, std::string& Pos, std::string& KeyOut);

  Lib_UTIWIN2& utiwin_;
  const PathMap& paths_;
  Lib_CONFIND& confind_;
  AreaImages& area_;
  FieldVectors& getvet_;
  RecordKeyBuilder& keys_;
  SqlRunState& sql_;
  const RecordEnv& env_;
  RecordLocks& locks_;
};

}  // namespace ctb
