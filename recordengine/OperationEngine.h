// The record manager's rules over any store: position blocks and their cursors, dispatch of
// the operation codes, logical and physical currency, what a read delivers, the statuses, and
// the bookkeeping of record locks between the position blocks of one process. The store only
// fetches and writes rows (StoreFile). Nothing here throws to the caller.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/RecordManagerCodes.h"
#include "recordengine/PositionBlocks.h"
#include "recordengine/StoreFile.h"

namespace ctb {

// Where a position block stands on its key path.
enum class Anchor { kNone, kAt, kBeforeFirst, kAfterLast };

// The state behind one position block: its file, its logical currency (key path and place on
// it) and its physical currency (the record that update, delete and get position act on).
struct Cursor {
  uint32_t id = 0;
  std::shared_ptr<StoreFile> file;
  bool readOnly = false;
  int keyNum = -1;
  Anchor anchor = Anchor::kNone;
  std::string anchorKey;
  int64_t anchorPos = 0;
  bool hasCurrent = false;
  int64_t current = 0;
  int64_t currentVersion = 0;  // version of the current record when this block read it
  std::string currentImage;    // the current record as this block read or wrote it
  std::set<int64_t> locks;
};

// The rule of opens within one process, as a new open in `mode` meets the files the process
// has open (`files`, by the store's name of a file): the open file to share; null with 88
// (asking exclusively) or 85 (the open file is exclusive); null with status 0 when none is open.
template <class File, class Name>
std::shared_ptr<File> OpenedBefore(const std::map<Name, std::weak_ptr<File>>& files, const Name& name,
                                   int16_t mode, int16_t& status) {
  status = 0;
  auto it = files.find(name);
  std::shared_ptr<File> shared = it == files.end() ? nullptr : it->second.lock();
  if (!shared || !(shared->exclusive || mode == kOpenExclusive)) return shared;
  status = mode == kOpenExclusive ? btr::kIncompatibleMode : btr::kFileInUse;
  return nullptr;
}

class OperationEngine {
 public:
  // mark: the first bytes of the position blocks this engine hands out (one per store kind).
  explicit OperationEngine(const std::array<char, 4>& mark) : blocks_(mark) {}
  ~OperationEngine() { CloseAll(); }
  OperationEngine(const OperationEngine&) = delete;
  OperationEngine& operator=(const OperationEngine&) = delete;

  // Opens a file in mode 0 (normal), -1 (accelerated), -2 (read-only), -3 (verify) or -4
  // (exclusive): `acquire` is the store's open of the file (null with the status when it
  // cannot); posBlk becomes a fresh position block on it.
  int16_t Open(int16_t mode, std::string& posBlk, std::string& error,
               const std::function<std::shared_ptr<StoreFile>(int16_t& status)>& acquire);
  // Any operation but open and create on a position block of this engine.
  int16_t Call(const BtrRequest& request, std::string& posBlk, std::string& dataBuf, int32_t& dataLen,
               std::string& keyBuf, int16_t keyLen, int16_t keyNum, std::string& error);
  // The cursor of a block of this engine; null for any other block.
  const Cursor* Find(const std::string& posBlk);
  // Closes every position block.
  void CloseAll();

 private:
  int16_t Close(uint32_t cursorId);

  PositionBlocks blocks_;
  std::map<uint32_t, std::unique_ptr<Cursor>> cursors_;
};

}  // namespace ctb
