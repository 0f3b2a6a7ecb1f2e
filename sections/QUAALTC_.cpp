#include "sections/QUAALTC_.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "recordengine/Lib_NEWIND.h"
#include "records/ClsFrm.h"
#include "records/ClsRs.h"
#include "records/ClsRsCodec.h"
#include "records/Lib_AREA.h"
#include "records/Lib_FORMKEY.h"
#include "records/Lib_GETBUF.h"
#include "records/Lib_UTITAB.h"
#include "sections/SectionMaps.h"
#include "sections/SectionTransfer.h"
#include "transfer/TransferState.h"

namespace ctb {
namespace {

constexpr int16_t kSource = 822, kParent = 29, kRow = 30, kControl = 88;
constexpr int16_t kPresentPos = 144;
constexpr int16_t kNewRow = 1, kStoredRow = 2;
constexpr size_t kItemTextLen = 6;  // the item's text ends key 2

int16_t ToInt16(double v) {
  if (!(v >= -32768.0 && v <= 32767.0)) return 0;
  return static_cast<int16_t>(std::lround(v));
}

// The form state of the caller, given back when the section is done.
class FormStateGuard {
 public:
  explicit FormStateGuard(ClsFrm& frm) : frm_(frm), state_(frm.BufState()), tables_(frm.ColTabDb()) {}
  ~FormStateGuard() {
    frm_.BufState(state_);
    frm_.ClearColTabDb();
    for (const std::string& t : tables_) frm_.AddColTabDb(t);
  }
  FormStateGuard(const FormStateGuard&) = delete;
  FormStateGuard& operator=(const FormStateGuard&) = delete;

 private:
  ClsFrm& frm_;
  int16_t state_;
  std::vector<std::string> tables_;
};

}  // namespace

QUAALTC_::QUAALTC_(Lib_AREA& area, Lib_FORMKEY& keys, Lib_NEWIND& newind, ClsFrm& frm, Lib_GETBUF& getbuf,
                   Lib_UTITAB& utitab, SectionTransfer& engine, SectionRecordIo& io, TransferState& state)
    : area_(area), keys_(keys), newind_(newind), frm_(frm), getbuf_(getbuf), utitab_(utitab), engine_(engine),
      io_(io), state_(state) {}

bool QUAALTC_::FindItemRow() {
  ClsRs* src = area_.AreaOf(kSource);
  ClsRs* row = area_.AreaOf(kRow);
  if (src == nullptr || row == nullptr) return false;
  // Key 2 is cut out of a new row that carries the item's code and text written as the
  // transfer writes them, so that the lookup finds exactly the rows the transfer stores.
  area_.g_iTab = kRow;
  area_.AreaNewRecord(kRow);
  row->CampoInteger(48, ToInt16(LeadingNumber(src->CampoString(74, 4, true))));
  row->CampoString(52, 6, true, src->CampoString(82, 6, true));
  area_.g_iTab = kRow;
  std::string key = keys_.KeyFromRecord(2);
  // Rows are stored with the NULs of their text fields turned into blanks: so is the item's
  // text (a blank or zero text is never written and stays NUL in the new row).
  if (key.size() >= kItemTextLen) std::replace(key.end() - kItemTextLen, key.end(), '\0', ' ');
  std::string pos = Lib_AREA::EmptyPos(), keyOut;
  if (newind_.GetEqual(pos, 2, key, keyOut) != 0) {
    engine_.ResetArea(kRow);
    return false;
  }
  area_.AreaSetPos(kRow, pos);
  area_.AreaResetUpd(kRow);
  return true;
}

void QUAALTC_::TrasfLeaseBack(const std::string& opzione5, int16_t& taxFieldsDiffer) {
  const SectionMap& map = kMapTrasfLeaseBack;
  FormStateGuard guard(frm_);
  engine_.ResetArea(kParent);
  engine_.ResetArea(kRow);
  const bool parentNew = io_.ReadByKey1(kParent);
  taxFieldsDiffer = 0;

  const int16_t mode = !parentNew && FindItemRow() ? kStoredRow : kNewRow;
  frm_.BufState(mode);
  frm_.ClearColTabDb();
  frm_.AddColTabDb("030");
  getbuf_.BufLoadForm();

  SectionCall call;
  call.Opzione5 = opzione5;
  call.TaxFieldsDiffer = &taxFieldsDiffer;
  const bool rowNew = mode == kNewRow;
  state_.SectionSnapshots.clear();
  state_.Forza = false;
  engine_.ApplyMapTo(map, kRow, rowNew, call, MapPhase::Main);

  if (area_.AreaIsUpd(kRow)) {
    engine_.ApplyMapTo(map, kRow, rowNew, call, MapPhase::BeforeWrite);
    if (parentNew) {
      engine_.ApplyMapTo(map, kParent, true, call, MapPhase::BeforeInsert);
      io_.Insert(kParent);
    }
    utitab_.TabWriteForm();
    if (ClsRs* rs088 = area_.AreaOf(kControl)) rs088->CampoString(kPresentPos, 1, false, "X");
    SegnaTrasferito(area_);
  }
  engine_.ResetArea(kParent);
  engine_.ResetArea(kRow);
}

}  // namespace ctb
