/*
 * Field access over a shared image store, where slot n's record starts (n - 1) times the record
 * length into the store. Every reader and writer first checks Inside, so a field outside the
 * record or the store reads as NULs and writes nothing. Each writer compares the new value with
 * the current one and calls Store only on a change, and Store is the one place where both change
 * flags are set. Init must run before any field access; until then store_ is null and every field
 * takes that outside path.
 */
#include "records/ClsRs.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/Cp1252.h"
#include "platform/Qpro.h"
#include "records/ClsRsCodec.h"

namespace ctb {

const std::string ClsRs::kEmptyPos(4, '\0');

ClsRs::ClsRs(Lib_UTIWIN2& msg, const ComboSource* combos, DebugSwitch debug)
    : msg_(msg), combos_(combos), debug_(std::move(debug)) {}

void ClsRs::Init(std::string* lPointerInitArray, int16_t intLenTable, int16_t intNumTabella,
                 int16_t intNumCampi, int16_t intPrgLenDoc) {
  store_ = lPointerInitArray;
  // A negative length is kept as 0, so Inside then rejects every field with a positive length.
  lenTable_ = intLenTable > 0 ? intLenTable : 0;
  numTabella_ = intNumTabella;
  numCampi_ = intNumCampi;
  prgLenDoc_ = intPrgLenDoc;
  // Re-selecting the current slot reuses NumBuffer's growth, so the store holds at least slot + 1
  // records; with slot 3 selected and length 100 it grows to 300 characters.
  NumBuffer(NumBuffer());  // makes room for the current slot's image
}

// ---- slot state ---------------------------------------------------------------------------

bool ClsRs::AreaUpd() const { return Cur().areaUpd; }
void ClsRs::AreaUpd(bool bNewValue) { Cur().areaUpd = bNewValue; }
bool ClsRs::AreaIns() const { return Cur().areaIns; }
void ClsRs::AreaIns(bool bNewValue) { Cur().areaIns = bNewValue; }

const std::string& ClsRs::KeyMov() const { return Cur().keyMov; }
void ClsRs::KeyMov(const std::string& sData) { Cur().keyMov = sData; }
const std::string& ClsRs::KeyCustom() const { return Cur().keyCustom; }
void ClsRs::KeyCustom(const std::string& sData) { Cur().keyCustom = sData; }
const std::string& ClsRs::KeyPadre() const { return Cur().keyPadre; }
void ClsRs::KeyPadre(const std::string& sData) { Cur().keyPadre = sData; }

const std::string& ClsRs::BtrRecIdx() const { return Cur().btrRecIdx; }
// "AB" is kept as "AB" plus two blanks and a longer text is cut to 4, while the four NULs of
// kEmptyPos pass unchanged.
void ClsRs::BtrRecIdx(const std::string& sData) { Cur().btrRecIdx = FitText(sData.substr(0, 4), 4); }

void ClsRs::NumBuffer(int16_t iNewValue) {
  // Flags, keys and VarField stay with each slot, so switching slots keeps the state of the slot
  // left behind.
  if (iNewValue < 1 || iNewValue > kBuffers) return;
  slot_ = iNewValue - 1;
  const size_t needed = static_cast<size_t>(slot_ + 1) * static_cast<size_t>(lenTable_);
  // The store is only ever extended, never shortened, and the new characters are NULs.
  if (store_ && store_->size() < needed) store_->resize(needed, '\0');
}

const std::string& ClsRs::VarField() const { return Cur().varField; }
void ClsRs::VarField(const std::string& sNewValue) { Cur().varField = sNewValue; }

int16_t ClsRs::LenBuffer() const {
  int len = Cur().curLen;
  // Only tables with a length field count the variable tail; the sum is capped at 32767.
  if (prgLenDoc_ != 0) len += static_cast<int>(Cur().varField.size());
  return static_cast<int16_t>(std::min(len, static_cast<int>(std::numeric_limits<int16_t>::max())));
}

// ---- image access -------------------------------------------------------------------------

char* ClsRs::Image() { return store_->data() + static_cast<size_t>(slot_) * lenTable_; }
const char* ClsRs::Image() const { return store_->data() + static_cast<size_t>(slot_) * lenTable_; }

bool ClsRs::Inside(int iPrg, int iLen) const {
  if (!store_ || iPrg < 0 || iLen < 0) return false;
  // iPrg / 2 is the character offset, so iPrg 10 with iLen 4 covers characters 5 to 8 and needs
  // end 9 within both the record and this slot's part of the store; an odd iPrg such as 11 also
  // starts at 5.
  const size_t end = static_cast<size_t>(iPrg / 2) + static_cast<size_t>(iLen);
  return end <= static_cast<size_t>(lenTable_) &&
         static_cast<size_t>(slot_) * lenTable_ + end <= store_->size();
}

std::string ClsRs::Raw(int iPrg, int iLen) const {
  if (iLen <= 0) return {};
  // Returning NULs of the full length lets the numeric decoders and text readers still yield a
  // zero or a blank field.
  if (!Inside(iPrg, iLen)) return std::string(iLen, '\0');
  return std::string(Image() + iPrg / 2, static_cast<size_t>(iLen));
}

void ClsRs::Store(int iPrg, const std::string& sText) {
  if (!Inside(iPrg, static_cast<int>(sText.size()))) return;
  std::memcpy(Image() + iPrg / 2, sText.data(), sText.size());
  // Both flags are raised on any changed field, so a later reset of one flag is up to the caller.
  Cur().areaUpd = true;
  Cur().areaIns = true;
}

void ClsRs::StoreText(int iPrg, int iLen, const std::string& sFitted) {
  if (!Inside(iPrg, iLen)) return;
  // The comparison reads NULs as blanks, so writing blanks over a NUL-filled field counts as no
  // change and leaves the NULs and the flags as they are.
  if (NulToBlank(Raw(iPrg, iLen)) != sFitted) Store(iPrg, sFitted);
}

// ---- text ---------------------------------------------------------------------------------

namespace {

// The text to write into a text field: NoWriteZero applied, NULs as blanks, fitted to iLen.
std::string TextToWrite(const std::string& sValue, int iLen, bool bBlankZero) {
  // The zero test uses the leading number, so "0", " 0.00" and a text without a leading number
  // such as "abc" all become blanks.
  if (bBlankZero && LeadingNumber(sValue) == 0) return FitText({}, iLen);
  return FitText(NulToBlank(sValue), iLen);
}

}  // namespace

std::string ClsRs::CampoString(int iPrg, int iLen, bool /*bNumAscii*/) const {
  std::string s = NulToBlank(Raw(iPrg, iLen));
  // bNumAscii plays no part in reading.
  return ucaseString_ ? UpperCp1252(s) : s;
}

void ClsRs::CampoString(int iPrg, int iLen, bool bNumAscii, const std::string& sValue) {
  StoreText(iPrg, iLen, TextToWrite(sValue, iLen, noWriteZero_ && bNumAscii));
}

std::string ClsRs::CampoDate(int iPrg, int iLen) const {
  return DateToShown(NulToBlank(Raw(iPrg, iLen)));
}

void ClsRs::CampoDate(int iPrg, int iLen, const std::string& sValue) {
  // The shown text is fitted before reordering, so an 8-character field given "12345678" stores
  // "56783412".
  StoreText(iPrg, iLen, DateToStored(FitText(NulToBlank(sValue), iLen)));
}

std::string ClsRs::CampoMemo(int iPrg, int iLen) const { return Raw(iPrg, iLen); }

void ClsRs::CampoMemo(int iPrg, int iLen, const std::string& sValue) {
  if (!Inside(iPrg, iLen)) return;
  // A memo text should have the field's length; a shorter one is blank-padded rather than
  // leaving the old tail in place.
  const std::string sText = FitText(sValue, iLen);
  // This comparison is on the raw characters, unlike StoreText, so writing blanks over NULs does
  // change a memo.
  if (Raw(iPrg, iLen) != sText) Store(iPrg, sText);
}

// ---- binary numbers -----------------------------------------------------------------------

int16_t ClsRs::CampoInteger(int iPrg) const { return CVI(Raw(iPrg, 2)); }

void ClsRs::CampoInteger(int iPrg, int16_t iValue) {
  // The comparison is on the decoded number; an unchanged value leaves the flags untouched.
  if (Inside(iPrg, 2) && CampoInteger(iPrg) != iValue) Store(iPrg, MKI(iValue));
}

int32_t ClsRs::CampoLong(int iPrg) const { return CVL(Raw(iPrg, 4)); }

void ClsRs::CampoLong(int iPrg, int32_t lValue) {
  if (Inside(iPrg, 4) && CampoLong(iPrg) != lValue) Store(iPrg, MKL(lValue));
}

float ClsRs::CampoSingle(int iPrg, int iDec) const {
  return static_cast<float>(RoundReading(CVS(Raw(iPrg, 4)), iDec, 7));
}

void ClsRs::CampoSingle(int iPrg, int iDec, float fValue) {
  // fValue is compared with the rounded reading, so a value equal to that reading is not rewritten
  // even when the stored bytes differ.
  if (Inside(iPrg, 4) && CampoSingle(iPrg, iDec) != fValue) Store(iPrg, MKS(fValue));
}

double ClsRs::CampoDouble(int iPrg, int iDec, bool bAllDecimali) const {
  const double x = CVD(Raw(iPrg, 8));
  return bAllDecimali ? x : RoundReading(x, iDec);
}

void ClsRs::CampoDouble(int iPrg, int iDec, bool bAllDecimali, double dValue) {
  if (!Inside(iPrg, 8)) return;
  // Both sides are taken at 8 decimals, so 1.000000001 over a stored 1.0 writes nothing.
  if (RoundTo8(dValue) != RoundTo8(CampoDouble(iPrg, iDec, bAllDecimali))) Store(iPrg, MKD(dValue));
}

// ---- combo fields -------------------------------------------------------------------------

std::string ClsRs::ComboCheck(int16_t iTab, int iField, const std::string& sValue) const {
  return ctb::ComboCheck(msg_, combos_, debug_, iTab, iField, sValue);
}

std::string ClsRs::CampoComboString(int /*iIp*/, int iPrg, int iLen, bool bNumAscii) const {
  return CampoString(iPrg, iLen, bNumAscii);
}

void ClsRs::CampoComboString(int iIp, int iPrg, int iLen, bool bNumAscii,
                             const std::string& sValue) {
  if (!Inside(iPrg, iLen)) return;
  const std::string sText = TextToWrite(sValue, iLen, noWriteZero_ && bNumAscii);
  // The checked value is fitted again because the combo list may hand back a text of another
  // length.
  StoreText(iPrg, iLen, FitText(ComboCheck(numTabella_, iIp, sText), iLen));
}

int16_t ClsRs::CampoComboInteger(int /*iIp*/, int iPrg) const { return CampoInteger(iPrg); }

void ClsRs::CampoComboInteger(int iIp, int iPrg, int16_t& iValue) {
  // The number travels through the check as its 2-character image and is decoded back, so the
  // caller learns the value actually kept even when it was replaced.
  iValue = CVI(ComboCheck(numTabella_, iIp, MKI(iValue)));
  CampoInteger(iPrg, iValue);
}

// ---- by type code -------------------------------------------------------------------------

std::string ClsRs::GetDato(int iPrg, int iTipo, int iLen) const {
  switch (iTipo) {
    // Only the text codes turn NUL into blank; the binary codes return the stored bytes for the
    // caller to decode.
    case 1: case 2: case 4: case 10: return NulToBlank(Raw(iPrg, iLen));
    case 6: return Raw(iPrg, 2);
    case 7: case 9: return Raw(iPrg, 4);
    case 8: case 28: return Raw(iPrg, 8);
    case 11: return CampoDate(iPrg, iLen);
    case 12: return Raw(iPrg, iLen);
    default: return {};
  }
}

namespace {

std::string DatoText(const Dato& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  // A float is printed at 7 digits, so 0.1f gives "0.1" rather than its widened double expansion.
  if (const auto* f = std::get_if<float>(&v)) return NumberText(*f, 7);
  return std::visit(
      [](const auto& x) -> std::string {
        if constexpr (std::is_arithmetic_v<std::decay_t<decltype(x)>>)
          return NumberText(static_cast<double>(x));
        else
          return {};
      },
      v);
}

double DatoNumber(const Dato& v) {
  // Texts count by their leading number only, so "12abc" gives 12 and "abc" gives 0.
  if (const auto* s = std::get_if<std::string>(&v)) return LeadingNumber(*s);
  return std::visit(
      [](const auto& x) -> double {
        if constexpr (std::is_arithmetic_v<std::decay_t<decltype(x)>>)
          return static_cast<double>(x);
        else
          return 0;
      },
      v);
}

// A number as a whole number of type T, halves to the even neighbour; false when it does not
// fit.
template <typename T>
bool ToWhole(double d, T& out) {
  // 2.5 becomes 2 and 3.5 becomes 4.
  const double r = std::nearbyint(d);  // default rounding mode: to nearest, ties to even
  // The negated form also rejects NaN, since every comparison with NaN is false; 40000 fails for
  // int16_t.
  if (!(r >= std::numeric_limits<T>::min() && r <= std::numeric_limits<T>::max())) return false;
  out = static_cast<T>(r);
  return true;
}

}  // namespace

void ClsRs::LetDato(int iPrg, const Dato& vDato, int iTipo, int iLen, int iDec) {
  switch (iTipo) {
    // bNumAscii is false here, so NoWriteZero never applies to values written by type code.
    case 1: case 2: case 4: case 10: CampoString(iPrg, iLen, false, DatoText(vDato)); break;
    case 6: {
      int16_t i;
      if (ToWhole(DatoNumber(vDato), i)) CampoInteger(iPrg, i);
      break;
    }
    case 7: {
      const double d = DatoNumber(vDato);
      // Values beyond the float range, and NaN, are dropped rather than stored as infinity.
      if (std::fabs(d) <= std::numeric_limits<float>::max()) CampoSingle(iPrg, iDec, static_cast<float>(d));
      break;
    }
    // Code 8 compares at full precision on writing; code 28 compares against the rounded reading.
    case 8: CampoDouble(iPrg, iDec, true, DatoNumber(vDato)); break;
    case 28: CampoDouble(iPrg, iDec, false, DatoNumber(vDato)); break;
    case 9: {
      int32_t l;
      if (ToWhole(DatoNumber(vDato), l)) CampoLong(iPrg, l);
      break;
    }
    case 11: CampoDate(iPrg, iLen, DatoText(vDato)); break;
    case 12: CampoMemo(iPrg, iLen, DatoText(vDato)); break;
    default: break;
  }
}

// ---- whole record -------------------------------------------------------------------------

int32_t ClsRs::LenDoc() const { return prgLenDoc_ != 0 ? CampoLong(prgLenDoc_) : 0; }

void ClsRs::LenDoc(int32_t lValue) {
  if (prgLenDoc_ != 0) CampoLong(prgLenDoc_, lValue);
}

std::string ClsRs::Value() const {
  // An empty slot reads as empty even when its image holds characters.
  if (Cur().curLen == 0 || !Inside(0, lenTable_)) return {};
  std::string s(Image(), static_cast<size_t>(lenTable_));
  if (prgLenDoc_ != 0) s += Cur().varField;
  return s;
}

void ClsRs::Value(const std::string& sNewValue) {
  Slot& slot = Cur();
  // An empty text on an empty slot changes nothing, not even the image.
  if (slot.curLen == 0 && sNewValue.empty()) return;
  if (!Inside(0, lenTable_)) return;
  std::string image = sNewValue.substr(0, static_cast<size_t>(lenTable_));
  // The image is cut or NUL-padded to exactly the record length before copying.
  image.resize(static_cast<size_t>(lenTable_), '\0');  // empty text: zero-filled image
  std::memcpy(Image(), image.data(), image.size());
  if (prgLenDoc_ == 0) {
    // Without a length field the slot length is the length of the given text, capped at 32767.
    slot.curLen = static_cast<int16_t>(
        std::min(sNewValue.size(), static_cast<size_t>(std::numeric_limits<int16_t>::max())));
    return;
  }
  slot.curLen = sNewValue.empty() ? 0 : lenTable_;
  slot.varField.clear();
  // LenDoc is read only after the new image is copied, so the tail length comes from the record
  // just written.
  const int32_t lenDoc = LenDoc();
  // With length 100 and LenDoc 20, a 130-character text keeps characters 100 to 119 as VarField; a
  // shorter tail keeps what is there.
  if (lenDoc > 0 && sNewValue.size() > static_cast<size_t>(lenTable_))
    slot.varField = sNewValue.substr(static_cast<size_t>(lenTable_), static_cast<size_t>(lenDoc));
}

}  // namespace ctb
