// A database component that hands every call to another one and watches the writes: for each
// insert, update and delete that succeeds it tells an observer the table and the stored image
// before and after. The image before comes from the last record read or written at that
// position of the file, which is what the record manager stores when an update succeeds (a
// record changed by someone else in between makes the update fail with 80). The observer also
// learns where units of work begin and end, and whether their writes were kept. Optionally it
// refuses writes to files a guard does not allow (a simulated run writes only into its
// private copy).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/DatabaseComponent.h"

namespace ctb {

// What a write did to a record.
enum class RecordWriteKind { kInsert, kUpdate, kDelete };

class RecordWriteObserver {
 public:
  virtual ~RecordWriteObserver() = default;
  // A write of table `table` at record `position` (4 bytes, little-endian): the image before
  // (empty for an insert or when unknown) and after (empty for a delete).
  virtual void RecordWritten(int16_t table, RecordWriteKind kind, uint32_t position, const std::string& before,
                             const std::string& after) = 0;
  // A unit of work began; the writes told until it ends are undone unless it ends kept.
  virtual void UnitBegun() {}
  virtual void UnitEnded(bool kept) { (void)kept; }
};

class RecordingComponent : public DatabaseComponent {
 public:
  // Whether the file at this Windows path may be written or created.
  using WriteGuard = std::function<bool(const std::string& winPath)>;

  // `observer` may be null; it must outlive the component.
  RecordingComponent(std::unique_ptr<DatabaseComponent> inner, RecordWriteObserver* observer,
                     WriteGuard guard = nullptr);

  // Updates and deletes whose image before was not known (compared with an empty record).
  int64_t UnknownBefore() const { return unknownBefore_; }
  DatabaseComponent& Inner() { return *inner_; }

  std::string PartialNameDB() const override { return inner_->PartialNameDB(); }
  void PartialNameDB(const std::string& v) override { inner_->PartialNameDB(v); }
  std::string Sys_NumArc() const override { return inner_->Sys_NumArc(); }
  void Sys_NumArc(const std::string& v) override { inner_->Sys_NumArc(v); }
  int16_t Sys_UserNumber() const override { return inner_->Sys_UserNumber(); }
  void Sys_UserNumber(int16_t v) override { inner_->Sys_UserNumber(v); }
  int32_t Sys_ProcessId() const override { return inner_->Sys_ProcessId(); }
  void Sys_ProcessId(int32_t v) override { inner_->Sys_ProcessId(v); }
  std::string PathProgramma() const override { return inner_->PathProgramma(); }
  void PathProgramma(const std::string& v) override { inner_->PathProgramma(v); }
  std::string Sys_ExternalNumArc() const override { return inner_->Sys_ExternalNumArc(); }
  void Sys_ExternalNumArc(const std::string& v) override { inner_->Sys_ExternalNumArc(v); }
  std::string Sys_ExternalProcedure() const override { return inner_->Sys_ExternalProcedure(); }
  void Sys_ExternalProcedure(const std::string& v) override { inner_->Sys_ExternalProcedure(v); }
  bool Initialize(const std::string& root, const std::string& procedure, const std::string& secondSet) override {
    return inner_->Initialize(root, procedure, secondSet);
  }
  void SetFileCatalog(DbFileCatalog catalog) override;

  int16_t ILIN() const override { return inner_->ILIN(); }
  void ILIN(int16_t iTab) override { inner_->ILIN(iTab); }

#define CTB_BTR_MEMBER(name)                                                                                  \
  int16_t name(int16_t Op, std::string& PosBlk, std::string& DataBuf, int32_t& DataLen, std::string& KeyBuf, \
               int16_t KeyLen, int16_t KeyNum) override
#define CTB_BTR_READ(name)                                                                   \
  CTB_BTR_MEMBER(name) {                                                                     \
    const int16_t s = inner_->name(Op, PosBlk, DataBuf, DataLen, KeyBuf, KeyLen, KeyNum);    \
    Seen(Op, s, PosBlk, DataBuf, DataLen);                                                   \
    return s;                                                                                \
  }
#define CTB_BTR_PASS(name) \
  CTB_BTR_MEMBER(name) { return inner_->name(Op, PosBlk, DataBuf, DataLen, KeyBuf, KeyLen, KeyNum); }
  CTB_BTR_PASS(MyBtrCall_Close);
  CTB_BTR_MEMBER(MyBtrCall_Insert);
  CTB_BTR_MEMBER(MyBtrCall_Update);
  CTB_BTR_MEMBER(MyBtrCall_Delete);
  CTB_BTR_READ(MyBtrCall_GetEqual)
  CTB_BTR_READ(MyBtrCall_GetNext)
  CTB_BTR_READ(MyBtrCall_GetPrevious)
  CTB_BTR_READ(MyBtrCall_GetGreater)
  CTB_BTR_READ(MyBtrCall_GetGreaterOrEqual)
  CTB_BTR_READ(MyBtrCall_GetLessThan)
  CTB_BTR_READ(MyBtrCall_GetLessOrEqual)
  CTB_BTR_READ(MyBtrCall_GetFirst)
  CTB_BTR_READ(MyBtrCall_GetLast)
  CTB_BTR_PASS(MyBtrCall_GetPosition);
  CTB_BTR_READ(MyBtrCall_GetDirect)
  CTB_BTR_PASS(MyBtrCall_Unlock);
  CTB_BTR_PASS(MyBtrCall_GetNextExt);
  CTB_BTR_MEMBER(MyBtrCall_InsertExt);
#undef CTB_BTR_PASS
#undef CTB_BTR_READ
#undef CTB_BTR_MEMBER

  int16_t MyBtrCall_OpenExt(int16_t fileNo, int16_t Mode, std::string& PosBlk) override {
    return inner_->MyBtrCall_OpenExt(fileNo, Mode, PosBlk);
  }
  int16_t MyBtrCall_CreateExt(int16_t fileNo, bool OnlyIfMissing, std::string& PosBlk) override;
  std::string TextERRORSQL() const override { return refusal_.empty() ? inner_->TextERRORSQL() : refusal_; }

  bool LoadCodCampiAlternativo(const std::string& path, const std::string& name) override {
    return inner_->LoadCodCampiAlternativo(path, name);
  }
  bool ReadInfoCampoApplicativo(const std::string& field, rs255& info) override {
    return inner_->ReadInfoCampoApplicativo(field, info);
  }
  bool ReadInfoCampoAlternativo(const std::string& alt, const std::string& field, rs255& info) override {
    return inner_->ReadInfoCampoAlternativo(alt, field, info);
  }

  std::string GetTabCompleteName(int16_t iTab) override { return inner_->GetTabCompleteName(iTab); }
  std::shared_ptr<SQLHelperObject> SQLHelper_GetObject(int16_t iTab, bool distinct, int16_t top,
                                                       std::shared_ptr<SQLHelperSelectColumns> cols) override {
    return inner_->SQLHelper_GetObject(iTab, distinct, top, std::move(cols));
  }
  std::shared_ptr<SQLHelperSelectColumns> SQLHelperSelectColumns_GetObject() override {
    return inner_->SQLHelperSelectColumns_GetObject();
  }
  bool SQLHelper_GetPosBlk(const std::string& PosBlk, int16_t iTab, std::string& numArc, bool& storico) override {
    return inner_->SQLHelper_GetPosBlk(PosBlk, iTab, numArc, storico);
  }
  int32_t SQLHelper_GetCountResult(int16_t iTab, const std::string& sql) override {
    return inner_->SQLHelper_GetCountResult(iTab, sql);
  }
  int32_t SQLHelper_Delete(int16_t iTab, const std::string& sql) override;
  std::string SQLHelper_LastError() const override { return inner_->SQLHelper_LastError(); }

  int16_t BeginRecordWork() override { return UnitBegun(inner_->BeginRecordWork()); }
  int16_t BeginRecordWorkOn(const std::string& subject) override {
    return UnitBegun(inner_->BeginRecordWorkOn(subject));
  }
  int16_t LockNumbering() override { return inner_->LockNumbering(); }
  int16_t EndRecordWork(bool commit, const UnitKeptFn& onKept) override;
  int16_t HoldUnitLock() override { return inner_->HoldUnitLock(); }
  void ReleaseUnitLock() override { inner_->ReleaseUnitLock(); }
  int64_t DescriptionMark(const std::string& hostPath, bool bump) override {
    return inner_->DescriptionMark(hostPath, bump);
  }
  std::string LostConnection() const override { return inner_->LostConnection(); }

  void DeleteFromTabTmp(bool all) override { inner_->DeleteFromTabTmp(all); }
  void Dispose() override { inner_->Dispose(); }

 private:
  struct Image {
    std::string pos;
    std::string bytes;
  };
  // The file of the table of the next call (ILIN); the table itself when the catalog is silent.
  int32_t FileKey() const;
  void Seen(int16_t Op, int16_t status, const std::string& PosBlk, const std::string& DataBuf, int32_t DataLen);
  bool Refused(int16_t fileNo);
  // The image at record position `pos`, when it is the last one seen on the file.
  std::string Before(const std::string& pos);
  void Tell(RecordWriteKind kind, const std::string& pos, std::string before, std::string after);
  // The inner component's answer to the beginning of a unit, told to the observer when 0.
  int16_t UnitBegun(int16_t status);

  std::unique_ptr<DatabaseComponent> inner_;
  RecordWriteObserver* observer_;
  WriteGuard guard_;
  DbFileCatalog catalog_;
  std::map<int32_t, Image> last_;  // by file
  bool inUnit_ = false;
  bool wroteInUnit_ = false;
  std::string refusal_;
  int64_t unknownBefore_ = 0;
};

}  // namespace ctb
