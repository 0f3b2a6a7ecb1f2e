// The record areas: one ClsRs per table of the area set, named by table number, and the
// table-level operations on them (clear, new record around a key, whole record, position, key
// parts, change test with the forced-data merge, fields by number).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Lib_UTIWIN2.h"
#include "recordengine/Lib_CONFIND.h"
#include "recordengine/RecordLayerAccess.h"
#include "records/ClsRs.h"
#include "records/Lib_GETVET.h"

namespace pugi { class xml_document; }

namespace ctb {

// What the forced-data merge needs from outside the areas: the run flags, the section's
// snapshots, the register snapshot and the field-number routines.
class ForcedDataContext {
 public:
  virtual ~ForcedDataContext() = default;
  virtual bool TransferActive() const = 0;
  virtual bool ForzaDati() const = 0;
  virtual void SetDatiForzati() = 0;
  // The record of iTab as the section began (SectionSnapshots under CStr(iTab)); false when
  // there is none.
  virtual bool SectionSnapshot(int16_t iTab, std::string& sRecord) const = 0;
  // The register snapshot document, nullptr when it is not loaded or had a parse error.
  virtual const pugi::xml_document* RegisterSnapshot() const = 0;
  // Field-number reader and writer of the current table g_iTab, acting on the descriptor that
  // GetFieldDesc made current (the merge fetches it just before each call).
  virtual void BufReadField(double& dValue, std::string& sText) = 0;
  virtual void BufWriteField(int16_t iTab, int16_t iCampo, double dValue, const std::string& sText) = 0;
  // The merge kept the stored value of field iCampo against the one the transfer wrote:
  // `transferImage` is the record with the transfer's value, `keptImage` with the kept one.
  virtual void ForcedValueKept(int16_t /*iTab*/, int16_t /*iCampo*/, const std::string& /*transferImage*/,
                               const std::string& /*keptImage*/) {}
};

class Lib_AREA : public AreaImages {
 public:
  // Builds key iKey of the current table g_iTab from the area's key parts (FormKey).
  using FormKeyFn = std::function<std::string(int16_t iKey)>;

  Lib_AREA(Lib_UTIWIN2& utiwin, Lib_CONFIND& confind, Lib_GETVET& getvet);
  ~Lib_AREA();
  Lib_AREA(const Lib_AREA&) = delete;
  Lib_AREA& operator=(const Lib_AREA&) = delete;

  void SetFormKey(FormKeyFn fn) { formKey_ = std::move(fn); }
  void SetForcedData(ForcedDataContext* ctx) { forced_ = ctx; }
  // The debug switch of the combo check, handed to every area (now and at AreasCreate).
  void SetDebugSwitch(DebugSwitch debug);

  // The four empty position characters.
  static const std::string& EmptyPos();

  // Builds the 82 areas (after the descriptors and field vectors are loaded); slot 1 on all.
  void AreasCreate();
  void AreasRelease();
  bool Created() const { return !areas_.empty(); }

  // The area of iTab; nullptr (and message 90042 "AREA") for a table outside the set.
  ClsRs* AreaOf(int16_t iTab);

  void AreaClear(int16_t iTab);
  void AreaResetPos(int16_t iTab);
  void AreaResetPosAll();
  void AreaResetUpd(int16_t iTab);
  void AreaSetUpd(int16_t iTab);
  void AreaSetIns(int16_t iTab);
  // Whether the area changed; with TransferActive and ForzaDati the forced merge runs first.
  bool AreaIsUpd(int16_t iTab);
  std::string AreaGetValue(int16_t iTab) override;
  void AreaSetValue(int16_t iTab, const std::string& sValue) override;
  void AreaSetValueLen(int16_t iTab, const std::string& sValue, int16_t iLen) override;
  std::string AreaGetMid(int16_t iTab, int16_t iStart, int16_t iLen) override;
  void AreaSetMid(int16_t iTab, int16_t iStart, int16_t iLen, const std::string& sText) override;
  int16_t AreaGetLen(int16_t iTab) override;
  void AreaNewRecord(int16_t iTab);
  void AreaNewRecordKey(int16_t iTab, int16_t iKey, const std::string& sKey);
  std::string AreaGetPos(int16_t iTab);
  void AreaSetPos(int16_t iTab, const std::string& sPos);
  bool AreaHasPos(int16_t iTab);
  void AreaSetKeyPadre(int16_t iTab, const std::string& sText);
  void AreaSetKeyCustom(int16_t iTab, const std::string& sText);
  void AreaSetKeyMov(int16_t iTab, int32_t lValue);
  std::string AreaGetKeyPadre(int16_t iTab) override;
  std::string AreaGetKeyCustom(int16_t iTab);
  std::string AreaGetKeyMov(int16_t iTab);
  // Field iCampo of g_iTab's descriptors, read from / written to the area of iTab in its
  // stored form.
  std::string AreaGetField(int16_t iTab, int16_t iCampo, int16_t iLen);
  void AreaLetField(int16_t iTab, int16_t iCampo, int16_t iLen, const std::string& sRaw);
  void AreaSetOptionsAll(bool bUcase, bool bNoWriteZero);
  void AreaSetBufferAll(int16_t iBuf);
  int16_t AreaGetBuffer() const { return curBuffer_; }
  // The record of iTab with the values changed by hand since the last transfer kept.
  std::string AreaApplyForced(int16_t iTab);

 private:
  struct Area {
    int16_t iTab = 0;
    std::string store;  // image store, bound to rs
    std::unique_ptr<ClsRs> rs;
  };
  // Writes sKey over the characters of key iKey's first segment for the key's length.
  std::string PlaceKey(int16_t iTab, int16_t iKey, std::string image, const std::string& sKey);

 public:
  // A register value as the merge compares it (decimal comma to point, trailing zeros off).
  static std::string NormaliseRegisterText(const std::string& r);

 private:

  Lib_UTIWIN2& utiwin_;
  Lib_CONFIND& confind_;
  Lib_GETVET& getvet_;
  FormKeyFn formKey_;
  ForcedDataContext* forced_ = nullptr;

  DebugSwitch debug_;
  std::vector<std::unique_ptr<Area>> areas_;  // in the order of the area set
  std::unordered_map<int16_t, size_t> byNumber_;  // 1 .. 842 -> index in areas_
  ClsRs* cacheArea_ = nullptr;
  int16_t cacheTab_ = 0;
  int16_t cacheBuffer_ = 0;
  int16_t curBuffer_ = 1;
};

}  // namespace ctb
