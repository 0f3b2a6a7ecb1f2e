/*
 * Passes every call to another database component while remembering, per file, the position and
 * image of the last record read or written there. Successful reads refresh that image; successful
 * inserts, updates and deletes take it as the image before, report both images to the observer and
 * then store or drop it. Writes and file creation are first checked against the optional guard.
 * Unit begin and end are followed so that the images are dropped when a unit's writes are not
 * kept.
 */
#include "recordengine/RecordingComponent.h"

#include <algorithm>

namespace ctb {
namespace {

// The record position is the tail of the block; a block shorter than kRecordPosLength gives an
// empty position, which matches only other empty positions.
std::string CurrentPos(const std::string& PosBlk) {
  return PosBlk.size() >= kRecordPosLength ? PosBlk.substr(PosBlk.size() - kRecordPosLength) : std::string();
}

// Takes DataLen clamped to 0..size: DataLen 120 on a 100-byte buffer gives 100 bytes, and a
// negative DataLen gives none.
std::string Returned(const std::string& DataBuf, int32_t DataLen) {
  return DataBuf.substr(0, DataLen < 0 ? 0 : std::min<size_t>(static_cast<size_t>(DataLen), DataBuf.size()));
}

// Ops whose remainder by 100 is 50 or more, such as 55 or 155, are treated as key-only and leave
// the images alone; 105 still counts as a record read.
bool KeyOnly(int16_t Op) { return Op % 100 >= 50; }

}  // namespace

RecordingComponent::RecordingComponent(std::unique_ptr<DatabaseComponent> inner, RecordWriteObserver* observer,
                                       WriteGuard guard)
    : inner_(std::move(inner)), observer_(observer), guard_(std::move(guard)) {}

void RecordingComponent::SetFileCatalog(DbFileCatalog catalog) {
  catalog_ = catalog;
  inner_->SetFileCatalog(std::move(catalog));
}

int32_t RecordingComponent::FileKey() const {
  const int16_t table = inner_->ILIN();
  const int16_t file = catalog_.FileOfTable ? catalog_.FileOfTable(table) : int16_t{0};
  // A table with no file number is keyed by its negated number, so table 7 gives -7 and cannot
  // share an entry with file 7.
  return file > 0 ? file : -table;
}

void RecordingComponent::Seen(int16_t Op, int16_t status, const std::string& PosBlk, const std::string& DataBuf,
                              int32_t DataLen) {
  if (status != btr::kSuccess || KeyOnly(Op)) return;
  Image& image = last_[FileKey()];
  image.pos = CurrentPos(PosBlk);
  image.bytes = Returned(DataBuf, DataLen);
}

// refusal_ is cleared on every check, so TextERRORSQL falls back to the inner text once a later
// write is allowed. With no guard or no FilePath, nothing is refused.
bool RecordingComponent::Refused(int16_t fileNo) {
  refusal_.clear();
  if (!guard_ || !catalog_.FilePath) return false;
  const std::string path = catalog_.FilePath(fileNo);
  if (guard_(path)) return false;
  refusal_ = "scrittura non ammessa durante la simulazione: " + path;
  return true;
}

std::string RecordingComponent::Before(const std::string& pos) {
  auto it = last_.find(FileKey());
  if (it != last_.end() && it->second.pos == pos) return it->second.bytes;
  ++unknownBefore_;
  return {};
}

void RecordingComponent::Tell(RecordWriteKind kind, const std::string& pos, std::string before, std::string after) {
  wroteInUnit_ = wroteInUnit_ || inUnit_;
  if (!observer_) return;
  uint32_t position = 0;
  // Reads the first four bytes at most, little-endian: the bytes 01 02 00 00 give 513.
  for (size_t i = std::min<size_t>(pos.size(), 4); i-- > 0;) position = (position << 8) | static_cast<uint8_t>(pos[i]);
  observer_->RecordWritten(inner_->ILIN(), kind, position, before, after);
}

int16_t RecordingComponent::MyBtrCall_Insert(int16_t Op, std::string& PosBlk, std::string& DataBuf, int32_t& DataLen,
                                             std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum) {
  if (Refused(FileKey())) return btr::kIoError;
  const std::string written = Returned(DataBuf, DataLen);
  const int16_t s = inner_->MyBtrCall_Insert(Op, PosBlk, DataBuf, DataLen, KeyBuf, KeyLen, KeyNum);
  if (s != btr::kSuccess) return s;
  last_[FileKey()] = Image{CurrentPos(PosBlk), written};
  Tell(RecordWriteKind::kInsert, CurrentPos(PosBlk), {}, written);
  return s;
}

int16_t RecordingComponent::MyBtrCall_InsertExt(int16_t Op, std::string& PosBlk, std::string& DataBuf,
                                                int32_t& DataLen, std::string& KeyBuf, int16_t KeyLen,
                                                int16_t KeyNum) {
  if (Refused(FileKey())) return btr::kIoError;
  return inner_->MyBtrCall_InsertExt(Op, PosBlk, DataBuf, DataLen, KeyBuf, KeyLen, KeyNum);
}

int16_t RecordingComponent::MyBtrCall_Update(int16_t Op, std::string& PosBlk, std::string& DataBuf, int32_t& DataLen,
                                             std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum) {
  if (Refused(FileKey())) return btr::kIoError;
  const std::string written = Returned(DataBuf, DataLen);
  const std::string pos = CurrentPos(PosBlk);
  const int16_t s = inner_->MyBtrCall_Update(Op, PosBlk, DataBuf, DataLen, KeyBuf, KeyLen, KeyNum);
  if (s != btr::kSuccess) return s;
  // Looked up at the position held before the call; on a miss the image is reported empty and
  // counted in UnknownBefore.
  std::string before = Before(pos);
  last_[FileKey()] = Image{CurrentPos(PosBlk), written};
  Tell(RecordWriteKind::kUpdate, CurrentPos(PosBlk), std::move(before), written);
  return s;
}

int16_t RecordingComponent::MyBtrCall_Delete(int16_t Op, std::string& PosBlk, std::string& DataBuf, int32_t& DataLen,
                                             std::string& KeyBuf, int16_t KeyLen, int16_t KeyNum) {
  if (Refused(FileKey())) return btr::kIoError;
  const std::string pos = CurrentPos(PosBlk);
  const int16_t s = inner_->MyBtrCall_Delete(Op, PosBlk, DataBuf, DataLen, KeyBuf, KeyLen, KeyNum);
  if (s != btr::kSuccess) return s;
  auto it = last_.find(FileKey());
  std::string before;
  // The deleted record's image leaves the map, so it is not offered as the image before of a later
  // write at that position.
  if (it != last_.end() && it->second.pos == pos) {
    before = std::move(it->second.bytes);
    last_.erase(it);
  } else {
    ++unknownBefore_;
  }
  Tell(RecordWriteKind::kDelete, pos, std::move(before), {});
  return s;
}

int16_t RecordingComponent::MyBtrCall_CreateExt(int16_t fileNo, bool OnlyIfMissing, std::string& PosBlk) {
  if (Refused(fileNo)) return btr::kCreateIoError;
  return inner_->MyBtrCall_CreateExt(fileNo, OnlyIfMissing, PosBlk);
}

int32_t RecordingComponent::SQLHelper_Delete(int16_t iTab, const std::string& sql) {
  const int16_t file = catalog_.FileOfTable ? catalog_.FileOfTable(iTab) : int16_t{0};
  // A refused delete returns -1 without calling the inner component; a table with no file number
  // skips the guard.
  if (file > 0 && Refused(file)) return -1;
  last_.clear();  // rows vanish without their images passing here
  return inner_->SQLHelper_Delete(iTab, sql);
}

int16_t RecordingComponent::UnitBegun(int16_t s) {
  if (s == btr::kSuccess) {
    inUnit_ = true;
    wroteInUnit_ = false;
    if (observer_) observer_->UnitBegun();
  }
  return s;
}

int16_t RecordingComponent::EndRecordWork(bool commit, const UnitKeptFn& onKept) {
  const int16_t s = inner_->EndRecordWork(commit, onKept);
  // Writes count as kept only when a commit was asked for and the inner call succeeded. An abort
  // with no write inside the unit leaves the images in place.
  const bool kept = commit && s == btr::kSuccess;
  if (!kept && wroteInUnit_) last_.clear();  // the images seen inside the unit were undone with it
  if (inUnit_ && observer_) observer_->UnitEnded(kept);
  inUnit_ = wroteInUnit_ = false;
  return s;
}

}  // namespace ctb
