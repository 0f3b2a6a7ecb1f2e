// The narrow interface a store of record-manager files offers the operation engine: one open
// file's rows fetched by key, beside an anchor or by position, written by version, and its row
// locks. A store (SQLite files, PostgreSQL tables) implements it once; the record manager's
// rules (currency, statuses, lock bookkeeping) live in the engine only.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "recordengine/FileLayout.h"

namespace ctb {

// One row as a store answers it.
struct StoredRow {
  int64_t pos = 0;
  std::string image;
  int64_t version = 0;
  bool hasKeyImage = false;  // the query returned the comparable key of the key path
  bool keyIsNull = false;
  std::string keyImage;
};

// Key-ordered lookups (keys in (key, position) order).
enum class KeyQuery { kEqual, kGreater, kGreaterOrEqual, kLessThan, kLessOrEqual, kFirst, kLast };

// Primitives answer 0, btr::kEndOfFile when no row is there, or a failure status with `error`.
class StoreFile {
 public:
  virtual ~StoreFile() = default;

  // The first row of `kind` on key keyNo; `key` is the comparable key (unused by first/last).
  virtual int16_t FetchByKey(KeyQuery kind, int keyNo, const std::string& key, StoredRow& row,
                             std::string& error) = 0;
  // The row next to (anchorKey, anchorPos) on key keyNo, forward or backward.
  virtual int16_t FetchBeside(bool forward, int keyNo, const std::string& anchorKey, int64_t anchorPos,
                              StoredRow& row, std::string& error) = 0;
  virtual int16_t FetchAt(int64_t pos, StoredRow& row, std::string& error) = 0;
  // Stores a new row; `pos` receives its position. 5 on a duplicate unique key.
  virtual int16_t Insert(const std::string& image, int64_t& pos, std::string& error) = 0;
  // Rewrites (or removes) row pos as read at `version` (whose image was oldImage): 80 when it
  // changed since, 84 when another process holds its lock.
  virtual int16_t Update(int64_t pos, int64_t version, const std::string& oldImage, const std::string& image,
                         std::string& error) = 0;
  virtual int16_t Delete(int64_t pos, int64_t version, std::string& error) = 0;
  // Row locks between processes: 0 when taken, 84 when another process holds it.
  virtual int16_t TryLockRow(int64_t pos, std::string& error) = 0;
  virtual void UnlockRow(int64_t pos) = 0;

  // Whether a call may go on (a server store checks its connection); false with `error`.
  virtual bool Ready(std::string& error) {
    (void)error;
    return true;
  }
  // Called before every write: a store joins the file to the open unit of work here.
  virtual int16_t BeforeWrite(std::string& error) {
    (void)error;
    return 0;
  }
  // The last position block of the file closed (its row locks already released).
  virtual void LastBlockClosed(std::shared_ptr<StoreFile> self) { (void)self; }

  // Set by the engine during a read that locks the record it finds. A store that can take the
  // lock in the read's own statement answers in lockTaken (1 taken, 0 another process holds
  // it); left at -1, the engine asks TryLockRow.
  bool lockWithRead = false;
  int lockTaken = -1;

  FileLayout spec;
  bool exclusive = false;
  int openBlocks = 0;
  std::map<int64_t, uint32_t> lockOwners;  // record position -> position block holding it
  StoredRow scratch;                       // buffers of the last row read, kept to spare allocations
};

}  // namespace ctb
