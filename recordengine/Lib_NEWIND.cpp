/*
 * Carries the record operations of the current table, area_.g_iTab, to the database component.
 * Each read, write, open or close maps the table to its file number through the descriptors, opens
 * the file on demand, sizes the key and data buffers from the descriptors, and sends them through
 * DispatchBtrCall, which picks the component member by operation code. Each file's position block
 * lives in the descriptors' PosBlocks vector: every call copies it out with GetPosBlk and writes
 * the returned block back with SetPosBlk, and an empty block means the file is closed. Failures
 * that are not silenced are reported with message 90016, and a lost connection is reported once.
 * The constructor gives the SQL run state a catalogue of lambdas over this object, which the
 * destructor withdraws.
 */
#include "recordengine/Lib_NEWIND.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/Cp1252.h"
#include "platform/FaultPoints.h"
#include "platform/Qpro.h"
#include "platform/TextTrim.h"
#include "recordengine/KeySegments.h"

namespace ctb {
namespace {

// Number of sends at most for an insert, update or delete that meets a busy file or a conflict.
constexpr int kMaxAttempts = 4;
// Answered when there is no component to call (the record manager is not there).
constexpr int16_t kRecordManagerInactive = 20;
// Segment ATTR bits: 0x20 marks an upper-case segment; 0x10 is added when building a file to mark
// a segment that is followed by another segment of the same key.
constexpr int16_t kUpperCaseFlag = 0x20;
constexpr int16_t kSegmentedFlag = 0x10;

using Member = int16_t (DatabaseComponent::*)(int16_t, std::string&, std::string&, int32_t&,
                                              std::string&, int16_t, int16_t);
// Pairs an operation code with the component member that serves it; several codes share one
// member.
struct Route {
  int16_t code;
  Member member;
};

// Which component member serves which operation code; any other code is not sent.
constexpr Route kRoutes[] = {
    {1, &DatabaseComponent::MyBtrCall_Close},
    {2, &DatabaseComponent::MyBtrCall_Insert},
    {3, &DatabaseComponent::MyBtrCall_Update},
    {4, &DatabaseComponent::MyBtrCall_Delete},
    {5, &DatabaseComponent::MyBtrCall_GetEqual},
    {55, &DatabaseComponent::MyBtrCall_GetEqual},
    {405, &DatabaseComponent::MyBtrCall_GetEqual},
    {6, &DatabaseComponent::MyBtrCall_GetNext},
    {56, &DatabaseComponent::MyBtrCall_GetNext},
    {7, &DatabaseComponent::MyBtrCall_GetPrevious},
    {57, &DatabaseComponent::MyBtrCall_GetPrevious},
    {8, &DatabaseComponent::MyBtrCall_GetGreater},
    {58, &DatabaseComponent::MyBtrCall_GetGreater},
    {9, &DatabaseComponent::MyBtrCall_GetGreaterOrEqual},
    {50, &DatabaseComponent::MyBtrCall_GetGreaterOrEqual},
    {59, &DatabaseComponent::MyBtrCall_GetGreaterOrEqual},
    {409, &DatabaseComponent::MyBtrCall_GetGreaterOrEqual},
    {10, &DatabaseComponent::MyBtrCall_GetLessThan},
    {60, &DatabaseComponent::MyBtrCall_GetLessThan},
    {11, &DatabaseComponent::MyBtrCall_GetLessOrEqual},
    {61, &DatabaseComponent::MyBtrCall_GetLessOrEqual},
    {12, &DatabaseComponent::MyBtrCall_GetFirst},
    {62, &DatabaseComponent::MyBtrCall_GetFirst},
    {13, &DatabaseComponent::MyBtrCall_GetLast},
    {63, &DatabaseComponent::MyBtrCall_GetLast},
    {22, &DatabaseComponent::MyBtrCall_GetPosition},
    {23, &DatabaseComponent::MyBtrCall_GetDirect},
    {423, &DatabaseComponent::MyBtrCall_GetDirect},
    {27, &DatabaseComponent::MyBtrCall_Unlock},
    {36, &DatabaseComponent::MyBtrCall_GetNextExt},
    {86, &DatabaseComponent::MyBtrCall_GetNextExt},
    {40, &DatabaseComponent::MyBtrCall_InsertExt},
};

bool IsSilentStatus(int16_t status) {
  // Statuses that ReportStatus never shows.
  return status == 0 || status == 4 || status == 9 || status == 25 || status == 59;
}

// Only ASCII a..z change; CP1252 letters above 127 are left as they are.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The record position placed in front of a NUL buffer of `length` characters.
std::string PositionBuffer(const std::string& pos, int32_t length) {
  // Example: with length 20, the result holds the first kRecordPosLength characters of pos, padded
  // with NULs, followed by NULs up to 20. With a length shorter than the position, the position is
  // cut. A negative length gives an empty buffer.
  std::string data(std::max<int32_t>(length, 0), '\0');
  std::string p = pos.substr(0, kRecordPosLength);
  p.resize(kRecordPosLength, '\0');
  data.replace(0, std::min(data.size(), p.size()), p, 0, std::min(data.size(), p.size()));
  return data;
}

// VB's Mid statement: replaces characters from `start` (0-based) without changing the length.
void MidReplace(std::string& target, size_t start, size_t count, const std::string& with) {
  // Example: "ABCDEF" with start 2, count 5 and "12" gives "AB12EF". A start past the end changes
  // nothing.
  if (start >= target.size()) return;
  size_t n = std::min({count, with.size(), target.size() - start});
  target.replace(start, n, with, 0, n);
}

std::string TwoDigits(int value) {
  char text[16];
  // Example: 7 gives "07".
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

Lib_NEWIND::Lib_NEWIND(Lib_UTIWIN2& utiwin, const PathMap& paths, Lib_CONFIND& confind,
                       AreaImages& area, FieldVectors& getvet, RecordKeyBuilder& keys, SqlRunState& sql,
                       const RecordEnv& env, RecordLocks& locks)
    : utiwin_(utiwin), paths_(paths), confind_(confind), area_(area), getvet_(getvet),
      keys_(keys), sql_(sql), env_(env), locks_(locks) {
  // Each lambda captures this, so the catalogue is valid only while this object lives; the
  // destructor replaces it.
  DbFileCatalog catalog;
  catalog.FilePath = [this](int16_t f) { return FilePath(f); };
  catalog.CreationBuffer = [this](int16_t f) { return CreationBuffer(f); };
  // A table with no row maps to file 0.
  catalog.FileOfTable = [this](int16_t t) -> int16_t {
    const TreeRec* row = confind_.TreeRow(t);
    return row ? row->FILE : 0;
  };
  catalog.Traits = [this](int16_t f) {
    // GetDesFile shows 90042 and answers its last row when the file number is out of range.
    const DesFileRec& file = confind_.GetDesFile(f);
    return DbFileTraits{TrimBlanks(file.NAME), TrimBlanks(file.PATH), file.DB, TrimBlanks(file.PREFIX_TAB)};
  };
  catalog.TablesOfFile = [this](int16_t f) {
    std::vector<int16_t> tables;
    for (int32_t t = 1; t <= confind_.TreeCount(); ++t) {
      const TreeRec* row = confind_.TreeRow(static_cast<int16_t>(t));
      if (row && row->FILE == f) tables.push_back(static_cast<int16_t>(t));
    }
    return tables;
  };
  catalog.Field = [this](int16_t t, int16_t i, DbFieldShape& shape) {
    // Field numbers run from 1 to VetNumFields. A field without a description is reported as
    // missing.
    if (i < 1 || i > getvet_.VetNumFields(t) || !getvet_.GetFieldDesc(t, i)) return false;
    const FieldDesc& d = getvet_.Current();
    shape = DbFieldShape{FieldVectors::TypeBase(d.Tipo), d.Prg / 2, d.Len, d.Dec};
    return true;
  };
  sql_.SetFileCatalog(std::move(catalog));
}

// Replaces the catalogue with an empty one, so the run state keeps no lambda that points to a
// destroyed object.
Lib_NEWIND::~Lib_NEWIND() { sql_.SetFileCatalog(DbFileCatalog{}); }

// ---- The central call ----------------------------------------------------------------------

int16_t Lib_NEWIND::DispatchBtrCall(int16_t Op, std::string& PosBlk, std::string& DataBuf,
                                    int32_t& DataLen, std::string& KeyBuf, int16_t KeyNum) {
  // A code that has no route returns 0 without any call, so the caller sees success.
  const Route* route = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                    [Op](const Route& r) { return r.code == Op; });
  if (route == std::end(kRoutes)) return 0;
  DatabaseComponent* component = sql_.Component();
  // Without a component every routed code answers kRecordManagerInactive.
  if (!component) return kRecordManagerInactive;
  // Every routed operation except close first passes the current table to the component's ILIN.
  if (Op != opcode::kClose) component->ILIN(area_.g_iTab);
  // The key length sent is always the size of the key buffer, so callers size KeyBuf to the key
  // before the call.
  const int16_t keyLen = static_cast<int16_t>(KeyBuf.size());
  return (component->*(route->member))(Op, PosBlk, DataBuf, DataLen, KeyBuf, keyLen, KeyNum);
}

int16_t Lib_NEWIND::BtrCallInd(int16_t Op, int16_t& Status, std::string& PosBlk, int32_t& DataLen,
                               std::string& KeyBuf, int16_t KeyNum, std::string& DataBuf) {
  // Any nonzero status also checks whether the connection was lost.
  Status = DispatchBtrCall(Op, PosBlk, DataBuf, DataLen, KeyBuf, KeyNum);
  if (Status != 0) EndIfConnectionLost();
  return Status;
}

void Lib_NEWIND::EndIfConnectionLost() {
  DatabaseComponent* component = sql_.Component();
  // The loss is shown at most once for the life of this object.
  if (!component || connectionLossShown_) return;
  const std::string lost = component->LostConnection();
  if (lost.empty()) return;
  connectionLossShown_ = true;  // the shut-down's own calls fail the same way
  utiwin_.ShowMessage(95158, "connessione database", Utf8ToCp1252(lost));
}

// ---- Reads ---------------------------------------------------------------------------------

int16_t Lib_NEWIND::ReadRecord(ReadKind kind, int16_t Op, std::string& Pos, int16_t KeyNum,
                               const std::string& KeyIn, std::string& KeyOut, int16_t LockBias,
                               int32_t LockProc, int32_t LockVar, const std::string& LockNumArc) {
  const int16_t tab = area_.g_iTab;
  const int16_t f = confind_.NRTABIDX(tab);
  int16_t status = EnsureOpen();
  if (status != 0) {
    KeyOut.clear();
    return status;
  }
  // A first read sends a blank key of the key's length; the others send KeyIn padded with NULs or
  // cut to that length. KeyNum is 1-based, and the component receives KeyNum - 1.
  std::string keyBuf = kind == ReadKind::First
                           ? std::string(std::max<int16_t>(confind_.KeyLength(f, KeyNum), 0), ' ')
                           : FitKey(KeyIn, f, KeyNum);
  // Exact reads use ReadLength: the file's record length for variable-length tables, the table's
  // length otherwise. Ordered reads always use the file's full record length.
  int32_t dataLen = kind == ReadKind::Exact ? ReadLength(f) : confind_.FileRecLen(f);
  std::string data(std::max<int32_t>(dataLen, 0), '\0');
  std::string block = GetPosBlk(f);
  BtrCallInd(Op, status, block, dataLen, keyBuf, KeyNum - 1, data);

  // The area receives the data buffer even when the read failed.
  if (kind == ReadKind::Exact)
    area_.AreaSetValue(tab, data);
  else
    area_.AreaSetValueLen(tab, data, confind_.NRTABLEN(tab));
  SetPosBlk(f, block);

  // Status 9 passes for Exact and Ordered reads and fails only for First. A GetNext that gets 9
  // returns 9 with KeyOut set and Pos left unchanged.
  const bool failed = (status != 0 && status != 9) || (kind == ReadKind::First && status == 9);
  if (failed) {
    ReportStatus(f, Op, status);
    KeyOut.clear();
    return status;
  }
  // Key-ordered reads set the position before the lock check.
  if (kind != ReadKind::Exact && status == 0) Pos = LastPos(block);
  // The lock is checked only after a successful read made with the lock bias; a record held
  // elsewhere clears KeyOut and returns kRecordInUse.
  if (status == 0 && LockBias == opcode::kLockBias &&
      CheckRecordLock(LockBias, LockProc, LockVar, LockNumArc) == btr::kRecordInUse) {
    KeyOut.clear();
    return btr::kRecordInUse;
  }
  KeyOut = keyBuf;
  FixKeyCase(f, KeyNum, KeyOut);
  // Exact reads update Pos only after the lock check, so a record in use leaves Pos as it was.
  if (kind == ReadKind::Exact && status == 0) Pos = LastPos(block);
  return status;
}

int16_t Lib_NEWIND::GetEqual(std::string& Pos, int16_t KeyNum, const std::string& KeyIn,
                             std::string& KeyOut, int16_t LockBias, int32_t LockProc,
                             int32_t LockVar, const std::string& LockNumArc) {
  // The lock bias is added to the operation code and also passed on to decide on the lock check.
  return ReadRecord(ReadKind::Exact, opcode::kGetEqual + LockBias, Pos, KeyNum, KeyIn, KeyOut,
                    LockBias, LockProc, LockVar, LockNumArc);
}

int16_t Lib_NEWIND::GetGreaterOrEqual(std::string& Pos, int16_t KeyNum, const std::string& KeyIn,
                                      std::string& KeyOut, int16_t LockBias, int32_t LockProc,
                                      int32_t LockVar, const std::string& LockNumArc) {
  return ReadRecord(ReadKind::Ordered, opcode::kGetGreaterOrEqual + LockBias, Pos, KeyNum, KeyIn,
                    KeyOut, LockBias, LockProc, LockVar, LockNumArc);
}

int16_t Lib_NEWIND::GetLessThan(std::string& Pos, int16_t KeyNum, const std::string& KeyIn,
                                std::string& KeyOut, int16_t LockBias, int32_t LockProc,
                                int32_t LockVar, const std::string& LockNumArc) {
  return ReadRecord(ReadKind::Ordered, opcode::kGetLessThan + LockBias, Pos, KeyNum, KeyIn, KeyOut,
                    LockBias, LockProc, LockVar, LockNumArc);
}

int16_t Lib_NEWIND::GetNext(std::string& Pos, int16_t KeyNum, const std::string& KeyIn,
                            std::string& KeyOut, int32_t LockProc, int32_t LockVar,
                            const std::string& LockNumArc) {
  // GetNext never adds a lock bias, so its lock check is always skipped.
  return ReadRecord(ReadKind::Ordered, opcode::kGetNext, Pos, KeyNum, KeyIn, KeyOut, 0, LockProc,
                    LockVar, LockNumArc);
}

int16_t Lib_NEWIND::GetFirst(std::string& Pos, int16_t KeyNum, std::string& KeyOut) {
  return ReadRecord(ReadKind::First, opcode::kGetFirst, Pos, KeyNum, std::string(), KeyOut, 0, 0, 0,
                    std::string());
}

int16_t Lib_NEWIND::GetDirect(const std::string& Pos, int16_t KeyNum, std::string& KeyOut,
                              int16_t LockBias, int32_t LockProc, int32_t LockVar,
                              const std::string& LockNumArc) {
  const int16_t tab = area_.g_iTab;
  const int16_t f = confind_.NRTABIDX(tab);
  int16_t status = EnsureOpen();
  if (status != 0) {
    KeyOut.clear();
    return status;
  }
  const int16_t Op = opcode::kGetDirect + LockBias;
  // The key buffer is blank, and the data buffer starts with the record position, which the
  // component reads to locate the record.
  std::string keyBuf(std::max<int16_t>(confind_.KeyLength(f, KeyNum), 0), ' ');
  int32_t dataLen = ReadLength(f);
  std::string data = PositionBuffer(Pos, dataLen);
  std::string block = GetPosBlk(f);
  BtrCallInd(Op, status, block, dataLen, keyBuf, KeyNum - 1, data);
  area_.AreaSetValue(tab, data);
  SetPosBlk(f, block);
  // Unlike ReadRecord, every nonzero status, 9 included, counts as a failure here.
  if (status != 0) {
    ReportStatus(f, Op, status);
    KeyOut.clear();
    return status;
  }
  if (LockBias == opcode::kLockBias &&
      CheckRecordLock(LockBias, LockProc, LockVar, LockNumArc) == btr::kRecordInUse) {
    KeyOut.clear();
    return btr::kRecordInUse;
  }
  KeyOut = keyBuf;
  FixKeyCase(f, KeyNum, KeyOut);
  return status;
}

int16_t Lib_NEWIND::ReadKey(int16_t Op, int16_t KeyNum, const std::string& KeyIn,
                            std::string& KeyOut) {
  const int16_t f = confind_.NRTABIDX(area_.g_iTab);
  int16_t status = EnsureOpen();
  if (status != 0) {
    KeyOut.clear();
    return status;
  }
  std::string keyBuf = FitKey(KeyIn, f, KeyNum);
  // Key-only reads send an empty data buffer of length 0.
  std::string data;
  int32_t dataLen = 0;
  std::string block = GetPosBlk(f);
  BtrCallInd(Op, status, block, dataLen, keyBuf, KeyNum - 1, data);
  SetPosBlk(f, block);
  // A key-only read that ends anywhere but on a key hands back no key, not even at the end
  // of the file: the key buffer would otherwise still hold the key that was asked for.
  if (status != 0) {
    ReportStatus(f, Op, status);
    KeyOut.clear();
    return status;
  }
  KeyOut = keyBuf;
  FixKeyCase(f, KeyNum, KeyOut);
  return status;
}

int16_t Lib_NEWIND::GetEqualKey(int16_t KeyNum, const std::string& KeyIn, std::string& KeyOut) {
  return ReadKey(opcode::kGetEqual + opcode::kKeyOnly, KeyNum, KeyIn, KeyOut);
}
int16_t Lib_NEWIND::GetGreaterOrEqualKey(int16_t KeyNum, const std::string& KeyIn,
                                         std::string& KeyOut) {
  return ReadKey(opcode::kGetGreaterOrEqual + opcode::kKeyOnly, KeyNum, KeyIn, KeyOut);
}
int16_t Lib_NEWIND::GetLessThanKey(int16_t KeyNum, const std::string& KeyIn, std::string& KeyOut) {
  return ReadKey(opcode::kGetLessThan + opcode::kKeyOnly, KeyNum, KeyIn, KeyOut);
}
int16_t Lib_NEWIND::GetLessOrEqualKey(int16_t KeyNum, const std::string& KeyIn,
                                      std::string& KeyOut) {
  return ReadKey(opcode::kGetLessOrEqual + opcode::kKeyOnly, KeyNum, KeyIn, KeyOut);
}

// ---- Writes --------------------------------------------------------------------------------

int16_t Lib_NEWIND::SendArea(int16_t Op, int16_t FileNo, int16_t KeyNum0, int16_t KeyLen,
                             std::string& KeyBuf, std::string& Block) {
  const int16_t tab = area_.g_iTab;
  // The key buffer is blanked to the key length; the component fills it with the key it wrote.
  KeyBuf.assign(KeyLen, ' ');
  int32_t dataLen = WriteLength();
  // Blanks the NULs of text key segments in the area before its image is taken, so the data sent
  // carries blanks there.
  BlankKeyNuls(FileNo);
  std::string data = area_.AreaGetValue(tab);
  // Works on the copy that is sent; the area keeps its non-key NULs.
  BlankRecordNuls(data, tab);
  Block = GetPosBlk(FileNo);
  int16_t status = 0;
  BtrCallInd(Op, status, Block, dataLen, KeyBuf, KeyNum0, data);
  SetPosBlk(FileNo, Block);
  return status;
}

void Lib_NEWIND::NoteWrite(int16_t Op, int16_t Status) {
  if (Status != 0) {
    // A status equal to ToleratedStatus is neither counted nor recorded.
    if (Status == ToleratedStatus) return;
    ++failedWrites_;
    // failedWrites_ counts every failure, while lastFailure_ holds only the text of the latest
    // one, with the component's SQL error appended when it has one.
    lastFailure_ = "table " + std::to_string(area_.g_iTab) + ", operation " + std::to_string(Op) + ", status " +
                   std::to_string(Status);
    if (DatabaseComponent* component = sql_.Component(); component && !component->TextERRORSQL().empty())
      lastFailure_ += " (" + component->TextERRORSQL() + ")";
    return;
  }
  FaultPoint("record-write");
}

std::string Lib_NEWIND::ComponentError() const {
  DatabaseComponent* component = sql_.Component();
  return component ? component->TextERRORSQL() : std::string();
}

int64_t Lib_NEWIND::DescriptionMark(const std::string& hostPath, bool bump) {
  DatabaseComponent* component = sql_.Component();
  // Answers -1 when there is no component.
  return component ? component->DescriptionMark(hostPath, bump) : -1;
}

int16_t Lib_NEWIND::BeginRecordWork(const std::string& subject) {
  DatabaseComponent* component = sql_.Component();
  // Without a component, record work starts with status 0.
  const int16_t status = component ? component->BeginRecordWorkOn(subject) : int16_t{0};
  if (status != 0) EndIfConnectionLost();
  return status;
}

int16_t Lib_NEWIND::LockNumbering() {
  DatabaseComponent* component = sql_.Component();
  const int16_t status = component ? component->LockNumbering() : int16_t{0};
  if (status != 0) EndIfConnectionLost();
  return status;
}

int16_t Lib_NEWIND::EndRecordWork(bool commit, const DatabaseComponent::UnitKeptFn& onKept) {
  DatabaseComponent* component = sql_.Component();
  int16_t status = 0;
  // Without a component, a commit still runs onKept, so callers get their callback either way.
  if (component)
    status = component->EndRecordWork(commit, onKept);
  else if (commit && onKept)
    onKept();
  if (status != 0) EndIfConnectionLost();
  return status;
}

int16_t Lib_NEWIND::EndWrite(int16_t FileNo, int16_t Op, int16_t Status, int16_t KeyNum,
                             const std::string& KeyBuf, const std::string& Block, std::string& Pos,
                             std::string& KeyOut) {
  // The write is noted first so that every outcome is counted. On success KeyOut comes from the
  // key buffer filled by the component and Pos from the end of the returned block.
  NoteWrite(Op, Status);
  if (Status != 0) {
    ReportStatus(FileNo, Op, Status);
    KeyOut.clear();
    return Status;
  }
  KeyOut = KeyBuf;
  FixKeyCase(FileNo, KeyNum, KeyOut);
  Pos = LastPos(Block);
  return Status;
}

int16_t Lib_NEWIND::InsertRec(std::string& Pos, int16_t KeyNum, std::string& KeyOut) {
  const int16_t f = confind_.NRTABIDX(area_.g_iTab);
  int16_t status = EnsureOpen();
  if (status != 0) {
    NoteWrite(opcode::kInsert, status);
    KeyOut.clear();
    return status;
  }
  // A negative or missing key length becomes an empty key buffer.
  const int16_t k = std::max<int16_t>(confind_.KeyLength(f, KeyNum), 0);
  std::string keyBuf, block;
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    // The insert is sent with key number 0; KeyNum is used only for fixing the case of KeyOut.
    status = SendArea(opcode::kInsert, f, 0, k, keyBuf, block);
    // Only kFileInUse is retried, for at most kMaxAttempts sends.
    if (status != btr::kFileInUse) break;
  }
  return EndWrite(f, opcode::kInsert, status, KeyNum, keyBuf, block, Pos, KeyOut);
}

int16_t Lib_NEWIND::UpdateRec(std::string& Pos, int16_t KeyNum, std::string& KeyOut) {
  const int16_t f = confind_.NRTABIDX(area_.g_iTab);
  int16_t status = EnsureOpen();
  if (status != 0) {
    NoteWrite(opcode::kUpdate, status);
    KeyOut.clear();
    return status;
  }
  const int16_t k = std::max<int16_t>(confind_.KeyLength(f, KeyNum), 0);
  std::string keyBuf, block;
  for (int attempt = 1;; ++attempt) {
    // On kConflict or kFileInUse the record is read again by Pos before the next try; with four
    // attempts there are at most three re-reads.
    status = SendArea(opcode::kUpdate, f, KeyNum - 1, k, keyBuf, block);
    const bool conflict = status == btr::kConflict || status == btr::kFileInUse;
    if (!conflict || attempt >= kMaxAttempts) break;
    std::string reread;  // only refreshes the currency; the area keeps its image
    // The re-read uses the position alone; its result is discarded.
    ReReadByPos(f, Pos, KeyNum, ReadLength(f), reread);
  }
  return EndWrite(f, opcode::kUpdate, status, KeyNum, keyBuf, block, Pos, KeyOut);
}

int16_t Lib_NEWIND::DeleteRec(const std::string& Pos, int16_t KeyNum) {
  const int16_t tab = area_.g_iTab;
  const int16_t f = confind_.NRTABIDX(tab);
  int16_t status = EnsureOpen();
  if (status != 0) {
    NoteWrite(opcode::kDelete, status);
    return status;
  }
  std::string data;
  // After a conflict the re-read fills data, which is also written into the area; the next delete
  // then sends that image.
  for (int attempt = 1;; ++attempt) {
    std::string keyBuf;
    int32_t dataLen = 0;
    std::string block = GetPosBlk(f);
    BtrCallInd(opcode::kDelete, status, block, dataLen, keyBuf, KeyNum - 1, data);
    SetPosBlk(f, block);
    const bool conflict = status == btr::kConflict || status == btr::kFileInUse;
    if (!conflict || attempt >= kMaxAttempts) break;
    ReReadByPos(f, Pos, KeyNum, confind_.NRTABLEN(tab), data);
    area_.AreaSetValue(tab, data);
  }
  NoteWrite(opcode::kDelete, status);
  // Called on every outcome; ReportStatus stays silent for status 0.
  ReportStatus(f, opcode::kDelete, status);
  return status;
}

int16_t Lib_NEWIND::ReReadByPos(int16_t FileNo, const std::string& Pos, int16_t KeyNum,
                                int32_t Length, std::string& Record) {
  // A plain direct read with no lock bias; the callers ignore its status.
  std::string keyBuf(std::max<int16_t>(confind_.KeyLength(FileNo, KeyNum), 0), ' ');
  Record = PositionBuffer(Pos, Length);
  int32_t dataLen = Length;
  int16_t status = 0;
  std::string block = GetPosBlk(FileNo);
  BtrCallInd(opcode::kGetDirect, status, block, dataLen, keyBuf, KeyNum - 1, Record);
  SetPosBlk(FileNo, block);
  return status;
}

int16_t Lib_NEWIND::UnlockRec(int32_t LockProc, int32_t LockVar, const std::string& LockNumArc) {
  // While an exclusive lock is held, nothing is unlocked and 0 is answered.
  if (locks_.ExclusiveHeld()) return 0;
  const int16_t f = confind_.NRTABIDX(area_.g_iTab);
  int16_t status = EnsureOpen();
  if (status != 0) return status;
  // No message is shown when no lock key can be built.
  const std::string lockKey = RecordLockKey(false);
  std::string keyBuf = lockKey;
  std::string data;
  int32_t dataLen = 0;
  std::string block = GetPosBlk(f);
  // The unlock goes out with key number -2 even when lockKey is empty; in that case its status is
  // then dropped and 0 is returned.
  BtrCallInd(opcode::kUnlock, status, block, dataLen, keyBuf, -2, data);
  SetPosBlk(f, block);
  if (lockKey.empty()) return 0;
  // If the lock table cannot release the key, the answer is kLockError whatever the component
  // returned.
  if (!locks_.UnlockOperation(lockKey, LockProc, LockVar, LockNumArc)) return btr::kLockError;
  return status;
}

// ---- Files ---------------------------------------------------------------------------------

int16_t Lib_NEWIND::EnsureOpen() {
  const int16_t f = confind_.NRTABIDX(area_.g_iTab);
  if (IsOpen(f)) return 0;
  return OpenFile(f, kOpenNormal);
}

bool Lib_NEWIND::IsOpen(int16_t FileNo) {
  std::vector<std::string>& blocks = confind_.PosBlocks();
  // A file number outside the blocks counts as closed, without a message.
  if (FileNo < 0 || static_cast<size_t>(FileNo) >= blocks.size()) return false;
  return !blocks[FileNo].empty();
}

int16_t Lib_NEWIND::OpenTab() { return OpenFile(confind_.NRTABIDX(area_.g_iTab), kOpenNormal); }

int16_t Lib_NEWIND::OpenFile(int16_t FileNo, int16_t Mode) {
  if (IsOpen(FileNo)) return 0;
  // Every open first creates the file when it is missing; the create status is only reported.
  CreateFile(FileNo, true);
  const int16_t fileMode = confind_.FileOpenMode(FileNo);
  // A nonzero OPEN mode in the descriptor overrides the Mode the caller asked for.
  const int16_t mode = fileMode != 0 ? fileMode : Mode;
  int16_t status = 0;
  std::string block;
  if (mode == kOpenExclusive && !ExclusivePreCheck(FileNo)) status = btr::kIncompatibleMode;
  if (status == 0) {
    block.assign(kPosBlkLength, ' ');
    DatabaseComponent* component = sql_.Component();
    status = component ? component->MyBtrCall_OpenExt(FileNo, mode, block) : kRecordManagerInactive;
  }
  // A failed open stores an empty block, so IsOpen stays false and the next operation tries to
  // open again.
  if (status != 0) block.clear();
  SetPosBlk(FileNo, block);
  ReportStatus(FileNo, opcode::kOpen, status);
  return status;
}

// The exclusive open is refused when another process has the file open. The file back end
// keeps a lock on the file's sidecar "<file>.lck" for as long as it has the file open; the
// file itself is probed too, for any other holder. A missing file cannot be in use.
bool Lib_NEWIND::ExclusivePreCheck(int16_t FileNo) {
  // A file number with no host path passes the check.
  const std::string host = paths_.Host(FilePath(FileNo));
  if (host.empty()) return true;
  for (const std::string& path : {host, host + ".lck"}) {
    // Any open error other than a missing file refuses the exclusive open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      return false;
    }
    // The probe takes the lock without blocking, so a holder makes it fail at once.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);  // closing releases the probe's lock
    if (!free) return false;
  }
  return true;
}

int16_t Lib_NEWIND::CloseTab() { return CloseFile(confind_.NRTABIDX(area_.g_iTab)); }

int16_t Lib_NEWIND::CloseFile(int16_t FileNo) {
  if (!IsOpen(FileNo)) return 0;
  std::string block = GetPosBlk(FileNo);
  std::string keyBuf, data;
  int32_t dataLen = 0;
  int16_t status = 0;
  BtrCallInd(opcode::kClose, status, block, dataLen, keyBuf, 0, data);
  // The block is emptied whatever the close status, so the file counts as closed afterwards.
  SetPosBlk(FileNo, std::string());
  ReportStatus(FileNo, opcode::kClose, status);
  return status;
}

void Lib_NEWIND::CloseAllFiles() {
  const int32_t count = PosBlkCount();
  for (int32_t f = 0; f <= count; ++f)
    if (IsOpen(static_cast<int16_t>(f))) CloseFile(static_cast<int16_t>(f));
  // Runs after every open file is closed, and also when none was open.
  if (DatabaseComponent* component = sql_.Component()) component->DeleteFromTabTmp(false);
}

int16_t Lib_NEWIND::CreateTab() { return CreateFile(confind_.NRTABIDX(area_.g_iTab), true); }

int16_t Lib_NEWIND::CreateFile(int16_t FileNo, bool OnlyIfMissing) {
  // The company folder is made first, but only when a company path pattern is set.
  if (!env_.CompanyPathPattern().empty()) MakePath(env_.CompanyFolder(GetNumArc()));
  std::string block(kPosBlkLength, ' ');
  DatabaseComponent* component = sql_.Component();
  int16_t status = component ? component->MyBtrCall_CreateExt(FileNo, OnlyIfMissing, block)
                             : kRecordManagerInactive;
  ReportStatus(FileNo, opcode::kCreate, status);
  return status;
}

std::string Lib_NEWIND::CreationBuffer(int16_t FileNo) {
  const DesFileRec& file = confind_.GetDesFile(FileNo);
  std::vector<DesSegRec> segments = FileSegments(confind_, FileNo);
  // Flags start at 0x400; COMP "Y" adds 8 and VAR "Y" adds 1, so a file with both gives 0x409.
  int16_t flags = 0x400;
  if (file.COMP == "Y") flags |= 8;
  if (file.VAR == "Y") flags |= 1;
  std::string buffer;
  // Header: FIXLEN, PAGE and KEY as 2-byte images, four blanks, the flags, a NUL, the first ACTV
  // character and a zero image; one 16-byte spec per segment follows.
  buffer += MKI(file.FIXLEN);
  buffer += MKI(file.PAGE);
  buffer += MKI(file.KEY);
  buffer += "    ";
  buffer += MKI(flags);
  buffer += '\0';
  buffer += file.ACTV.empty() ? '\0' : file.ACTV[0];
  buffer += MKI(0);
  bool upper = false;
  for (size_t i = 0; i < segments.size(); ++i) {
    const DesSegRec& seg = segments[i];
    // A segment that another segment of its key follows must say so ("segmented"), or the
    // record manager would end the key there.
    int16_t attr = seg.ATTR;
    // Compares file and key, the first five characters: "0010201" followed by "0010202" gets 0x10,
    // while the key's last segment does not.
    if (i + 1 < segments.size() && segments[i + 1].Id.compare(0, 5, seg.Id, 0, 5) == 0)
      attr |= kSegmentedFlag;
    std::string spec;
    spec += MKI(seg.POS);
    spec += MKI(seg.LEN);
    spec += MKI(attr);
    spec += std::string(4, '\0');
    // Type 99 is sent as 0.
    spec += static_cast<char>(seg.TYPE == 99 ? 0 : seg.TYPE);
    spec += std::string(3, '\0');
    // Key number from characters 3-4 of the Id: "0010201" gives 2, stored as 1.
    const int keyId = seg.Id.size() >= 5 ? std::atoi(seg.Id.substr(3, 2).c_str()) : 0;
    spec += static_cast<char>(keyId - 1);
    spec += '\0';
    buffer += spec;
    // Decided on the descriptor ATTR, before 0x10 is added; one upper-case segment anywhere adds
    // the table.
    if (seg.ATTR & kUpperCaseFlag) upper = true;
  }
  if (upper) {
    // Upper-case table: one 0xAC byte, the 8-character name "UPPER   " and 256 bytes that map a..z
    // to A..Z and every other code to itself.
    buffer += static_cast<char>(0xAC);
    buffer += "UPPER   ";
    for (int c = 0; c < 256; ++c)
      buffer += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return buffer;
}

// ---- Helpers -------------------------------------------------------------------------------

int16_t Lib_NEWIND::CheckRecordLock(int16_t LockBias, int32_t LockProc, int32_t LockVar,
                                    const std::string& LockNumArc) {
  // Without the lock bias, or while an exclusive lock is held, no record lock is taken and 0 is
  // answered.
  if (locks_.ExclusiveHeld() || LockBias != opcode::kLockBias) return 0;
  const std::string key = RecordLockKey(true);
  // An empty key takes no lock and answers 0.
  if (key.empty()) return 0;
  return locks_.LockOperation(key, LockProc, LockVar, LockNumArc) ? 0 : btr::kRecordInUse;
}

std::string Lib_NEWIND::RecordLockKey(bool bShowMessage) {
  // The record's key 1 is preferred; the parent key of the area is used only when key 1 is null,
  // and a blank parent key gives an empty key.
  std::string key = keys_.KeyFromRecord(1);
  if (!CSNull(key)) return key;
  key = area_.AreaGetKeyPadre(area_.g_iTab);
  if (!TrimBlanks(key).empty()) return key;
  if (bShowMessage) utiwin_.ShowMessage(95256);
  return {};
}

void Lib_NEWIND::FixKeyCase(int16_t FileNo, int16_t KeyNum, std::string& Key) {
  // Walks the key's segments in order, each starting where the previous one ended. With lengths 3
  // (upper-case) and 4, "abcdefg" becomes "ABCdefg".
  size_t start = 0;  // 0-based running start
  for (const DesSegRec& seg : KeySegments(confind_, FileNo, KeyNum)) {
    const size_t len = std::max<int16_t>(seg.LEN, 0);
    // A key shorter than its segments is changed only as far as it reaches.
    if ((seg.ATTR & kUpperCaseFlag) && start < Key.size()) {
      const size_t n = std::min(len, Key.size() - start);
      Key.replace(start, n, UpperAscii(Key.substr(start, n)));
    }
    start += len;
  }
}

void Lib_NEWIND::BlankKeyNuls(int16_t FileNo) {
  const int16_t tab = area_.g_iTab;
  // Table 0 has no area to clean.
  if (tab == 0) return;
  for (const DesSegRec& seg : FileSegments(confind_, FileNo)) {
    // Only segments of TYPE 0 are cleaned; POS is passed to the area exactly as the descriptor
    // holds it.
    if (seg.TYPE != 0) continue;
    std::string part = area_.AreaGetMid(tab, seg.POS, seg.LEN);
    if (part.find('\0') == std::string::npos) continue;
    area_.AreaSetMid(tab, seg.POS, seg.LEN, ReplaceChar(part, '\0', ' '));
  }
}

// Each field is found by its own position, so that a layout with gaps never blanks the zero
// bytes of a binary field that lies next to a text field.
void Lib_NEWIND::BlankRecordNuls(std::string& Record, int16_t Table) {
  const int32_t fields = getvet_.VetNumFields(Table);
  for (int32_t i = 1; i <= fields; ++i) {
    if (!getvet_.GetFieldDesc(Table, static_cast<int16_t>(i))) continue;
    const FieldDesc& desc = getvet_.Current();
    const int16_t type = FieldVectors::TypeBase(desc.Tipo);
    switch (type) {
      // Fields of these types have their NULs turned into blanks; the binary types listed next are
      // left alone, and any other type shows message 90055.
      case 1: case 2: case 4: case 10: case 11: {
        // Half of Prg is the 0-based start; a start past the record skips the field, and the
        // length is cut at the record's end.
        const size_t start = static_cast<size_t>(std::max<int16_t>(desc.Prg, 0)) / 2;
        if (start >= Record.size()) break;
        const size_t n = std::min<size_t>(desc.Len, Record.size() - start);
        std::replace(Record.begin() + start, Record.begin() + start + n, '\0', ' ');
        break;
      }
      case 6: case 7: case 8: case 9: case 12: case 28: case 49:
        break;
      default:
        utiwin_.ShowMessage(90055);
        break;
    }
  }
}

std::string Lib_NEWIND::FilePath(int16_t FileNo) {
  const DesFileRec& file = confind_.GetDesFile(FileNo);
  std::string name = TrimBlanks(file.NAME);
  const std::string code = TrimBlanks(file.PATH);
  // The PATH code chooses the folder; an unknown code answers the bare name.
  if (code == "TAB") return env_.ArchiveDrive() + env_.ArchiviPath() + "\\" + name;
  if (code == "ARC") return env_.CompanyFolder(GetNumArc()) + "\\" + name;
  if (code == "TMP") {
    // Temporary files belong to one user and process: both go into the file name only.
    size_t xx = name.find("xx");
    // Example: user 7, process 123 and "LAVxx.DAT" give "LAV07_123.DAT". Names starting with
    // "MULTI_" in any case get no process number.
    if (xx != std::string::npos) name.replace(xx, 2, TwoDigits(env_.UserNumber()));
    if (UpperAscii(name.substr(0, 6)) != "MULTI_") {
      const std::string pid = "_" + std::to_string(env_.ProcessId());
      size_t dot = name.find('.');
      name.insert(dot == std::string::npos ? name.size() : dot, pid);
    }
    return env_.CompanyFolder(GetNumArc()) + "\\" + name;
  }
  if (code == "DB_") return env_.ArchiveDrive() + env_.ProgramCompletePath(16) + "\\" + name;
  if (code == "OLD") {
    if (file.DB != 0) {
      size_t xxx = name.find("xxx");
      // From the first "xxx", up to five characters are replaced by the archive number, and the
      // name's length stays the same.
      if (xxx != std::string::npos) MidReplace(name, xxx, 5, GetNumArc());
    }
    return env_.ArchiveDrive() + env_.CompanyPathPattern() + "\\" + name;
  }
  if (code == "IMO" || code == "IRA" || code == "T60")
    return env_.ExternalSetFolder(code) + "\\" + name;
  return name;
}

void Lib_NEWIND::MakePath(const std::string& Path) {
  namespace fs = std::filesystem;
  // A level counts as present only when its host path is a directory; an unmapped path never does.
  auto exists = [this](const std::string& winPath) {
    std::error_code ec;
    const std::string host = paths_.Host(winPath);
    return !host.empty() && fs::is_directory(host, ec);
  };
  auto create = [&](const std::string& level) {
    if (exists(level)) return;
    const std::string host = paths_.Host(level);
    std::error_code ec;
    if (host.empty()) {
      ec = std::make_error_code(std::errc::no_such_file_or_directory);
    } else if (fs::create_directory(host, ec) || exists(level)) {
      return;
    }
    // Failing without an error code is reported as io_error. Message 95205 names the full Path,
    // and the remaining levels are still tried.
    if (!ec) ec = std::make_error_code(std::errc::io_error);
    utiwin_.ShowMessage(95205, std::to_string(ec.value()) + " " + ec.message(), Path);
  };
  if (exists(Path)) return;
  // Starts at index 3 to skip the drive root: "C:\A\B" creates "C:\A" and then "C:\A\B".
  for (size_t i = 3; i < Path.size(); ++i)
    if (Path[i] == '\\') create(Path.substr(0, i));
  create(Path);
}

void Lib_NEWIND::ReportStatus(int16_t FileNo, int16_t Op, int16_t Status) {
  (void)FileNo;
  // Silent mode hides every status; FileNo takes no part in the report.
  if (env_.SilentMode() || IsSilentStatus(Status)) return;
  std::string text = std::to_string(Status);
  if (DatabaseComponent* component = sql_.Component()) {
    const std::string sqlError = component->TextERRORSQL();
    if (!sqlError.empty()) text += "\n" + sqlError;
  }
  utiwin_.ShowMessage(90016, std::to_string(area_.g_iTab), std::to_string(Op), text);
}

// ---- Position blocks -----------------------------------------------------------------------

int32_t Lib_NEWIND::PosBlkCount() {
  // Slot 0 exists for file 0, so the highest file number is size minus 1.
  return static_cast<int32_t>(confind_.PosBlocks().size()) - 1;
}

std::string Lib_NEWIND::GetPosBlk(int16_t FileNo) {
  if (FileNo < 0 || FileNo > PosBlkCount()) {
    utiwin_.ShowMessage(90042, "POSBLK", std::to_string(FileNo));
    // An out-of-range file gets a block of NULs; being non-empty, it is not the empty block that
    // marks a closed file.
    return std::string(kPosBlkLength, '\0');
  }
  return confind_.PosBlocks()[FileNo];
}

void Lib_NEWIND::SetPosBlk(int16_t FileNo, const std::string& Block) {
  if (FileNo < 0 || FileNo > PosBlkCount()) {
    utiwin_.ShowMessage(90042, "POSBLK", std::to_string(FileNo));
    return;
  }
  confind_.PosBlocks()[FileNo] = Block;
}

void Lib_NEWIND::RedimPosBlk(int32_t Bound) {
  // Bound is the highest file number: 5 gives slots 0..5, and -1 or less empties the vector.
  confind_.PosBlocks().resize(static_cast<size_t>(std::max<int32_t>(Bound, -1) + 1));
}

// ---- Small helpers -------------------------------------------------------------------------

int32_t Lib_NEWIND::ReadLength(int16_t FileNo) {
  const int16_t tab = area_.g_iTab;
  // Variable-length tables read the file's full record length; fixed tables read the table's
  // length.
  return confind_.TABTXT(tab) ? confind_.FileRecLen(FileNo) : confind_.NRTABLEN(tab);
}

int32_t Lib_NEWIND::WriteLength() {
  const int16_t tab = area_.g_iTab;
  // Variable-length tables send the current length of the area image.
  return confind_.TABTXT(tab) ? area_.AreaGetLen(tab) : confind_.NRTABLEN(tab);
}

std::string Lib_NEWIND::FitKey(const std::string& KeyIn, int16_t FileNo, int16_t KeyNum) {
  std::string key = KeyIn;
  // Example: key length 6 and "AB" give "AB" followed by four NULs; a longer key is cut.
  key.resize(std::max<int16_t>(confind_.KeyLength(FileNo, KeyNum), 0), '\0');
  return key;
}

std::string Lib_NEWIND::LastPos(const std::string& PosBlk) {
  // The record position is taken from the end of the block; a shorter block gives NULs.
  if (PosBlk.size() < kRecordPosLength) return std::string(kRecordPosLength, '\0');
  return PosBlk.substr(PosBlk.size() - kRecordPosLength);
}

}  // namespace ctb
