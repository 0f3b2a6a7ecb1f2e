/*
 * Reads and writes one field of a record area, as described by Lib_GETVET's current field
 * descriptor, converting between the stored bytes and a double or text. Each routine takes the
 * descriptor from getvet_.Current(), so the caller must select it with GetFieldDesc first.
 * BufReadField and BufStoreField take the table from area_.g_iTab. BufWriteField turns a number
 * into its stored form and hands it to BufStoreField, which pads it, skips unchanged values and
 * marks the area. BufGetNum points g_iTab at a table, selects the descriptor, reads, then puts
 * g_iTab back.
 */
#include "records/Lib_GESBUF.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "platform/Qpro.h"
#include "records/ClsRs.h"
#include "records/ClsRsCodec.h"

namespace ctb {
namespace {

// Type bases whose bytes are kept as text; every other base goes through the numeric conversions.
bool IsTextType(int type) {
  return type == 1 || type == 2 || type == 4 || type == 10 || type == 11 || type == 12;
}

// Tested on the raw Tipo byte, not on its TypeBase.
bool IsComboType(int typeByte) { return typeByte >= 101 && typeByte <= 199; }

// Rounds to an integer taking halves to the even neighbour; false when out of [lo, hi].
bool ToInteger(double value, double lo, double hi, double& out) {
  // Non-finite values are refused before rounding; under the default mode 2.5 gives 2 and 3.5
  // gives 4.
  if (!std::isfinite(value)) return false;
  out = std::nearbyint(value);  // the default rounding mode takes halves to even
  return out >= lo && out <= hi;
}

}  // namespace

Lib_GESBUF::Lib_GESBUF(Lib_UTIWIN2& utiwin, Lib_AREA& area, Lib_GETVET& getvet)
    : utiwin_(utiwin), area_(area), getvet_(getvet) {}

void Lib_GESBUF::BufReadField(double& dValue, std::string& sText) {
  const int16_t tab = area_.g_iTab;
  const FieldDesc desc = getvet_.Current();
  // A descriptor whose field number exceeds the table's count in the index gives 0, empty text and
  // message 90004 naming the table.
  if (desc.Campo > FieldCount(tab)) {
    dValue = 0;
    sText.clear();
    utiwin_.ShowMessage(90004, std::to_string(tab));
    return;
  }
  // A zero-length field has no bytes to read, so both outputs are cleared with no message.
  if (desc.Len == 0) {
    dValue = 0;
    sText.clear();
    return;
  }
  const std::string raw = area_.AreaGetField(tab, desc.Campo, desc.Len);
  const int type = Lib_GETVET::TypeBase(desc.Tipo);
  // Text fields set only sText, with NUL bytes turned into blanks; dValue keeps whatever the
  // caller passed.
  if (IsTextType(type)) {
    sText = NulToBlank(raw);
    return;
  }
  switch (type) {
    case 6: dValue = CVI(raw); break;
    // Bases 7 and 8 are rounded to the descriptor's decimals on reading; base 28 is returned
    // exactly as stored.
    case 7: dValue = RoundReading(CVS(raw), desc.Dec); break;
    case 8: dValue = RoundReading(CVD(raw), desc.Dec); break;
    case 9: dValue = CVL(raw); break;
    case 28: dValue = CVD(raw); break;
    default:
      utiwin_.ShowMessage(90055);
      // An unknown numeric base shows 90055 and returns with both outputs untouched.
      return;
  }
  // A zero value yields empty text; any other value yields its text from NumberText.
  sText = dValue == 0 ? std::string() : NumberText(dValue);
}

void Lib_GESBUF::BufWriteField(int16_t iTab, int16_t iCampo, double dValue,
                               const std::string& sText) {
  const FieldDesc desc = getvet_.Current();
  const int type = Lib_GETVET::TypeBase(desc.Tipo);
  std::string form;
  bool fits = true;
  double whole = 0;
  // iTab and iCampo only label message 90008; the field written is the current descriptor on
  // g_iTab, through BufStoreField.
  if (IsTextType(type)) {
    form = sText;
  } else {
    switch (type) {
      case 6:
        // The value must round into the int16_t range before the cast: 32767.4 rounds to 32767 and
        // is stored, while 32767.5 rounds to the even 32768 and is refused.
        fits = ToInteger(dValue, -32768, 32767, whole);
        if (fits) form = MKI(static_cast<int16_t>(whole));
        break;
      case 7:
        // Any finite value up to FLT_MAX in magnitude is accepted; digits beyond float precision
        // are lost in the cast.
        fits = std::isfinite(dValue) && std::fabs(dValue) <= FLT_MAX;
        if (fits) form = MKS(static_cast<float>(dValue));
        break;
      case 8:
        fits = std::isfinite(dValue);
        // Base 8 is rounded by RoundTo8 before packing; base 28 is packed as given.
        if (fits) form = MKD(RoundTo8(dValue));
        break;
      case 9:
        fits = ToInteger(dValue, -2147483648.0, 2147483647.0, whole);
        if (fits) form = MKL(static_cast<int32_t>(whole));
        break;
      case 28:
        fits = std::isfinite(dValue);
        if (fits) form = MKD(dValue);
        break;
      // An unknown base shows 90055 yet still stores sText as given.
      default:
        utiwin_.ShowMessage(90055);
        form = sText;
        break;
    }
  }
  if (!fits) {
    // Storing anything else would put a wrong figure into a binary field.
    utiwin_.ShowMessage(90008, std::to_string(iTab), std::to_string(iCampo));
    return;
  }
  BufStoreField(form);
}

void Lib_GESBUF::BufStoreField(const std::string& sText) {
  const int16_t tab = area_.g_iTab;
  const FieldDesc desc = getvet_.Current();
  if (desc.Campo > FieldCount(tab)) {
    utiwin_.ShowMessage(90004, std::to_string(tab));
    return;
  }
  if (desc.Len == 0) return;
  std::string text = sText;
  // The stored form is cut or padded with blanks to exactly Len bytes. For example, "AB" in a
  // 5-byte field becomes "AB   ", and this padded form is what gets compared with the current
  // bytes.
  text.resize(desc.Len, ' ');
  // An unchanged value returns before the combo check and before any marks are set, so storing the
  // same value leaves the area unmarked.
  if (text == area_.AreaGetField(tab, desc.Campo, desc.Len)) return;
  if (IsComboType(desc.Tipo)) {
    // Combo fields store the answer of the record set's ComboCheck; when the table has no record
    // set, the text is stored as is.
    if (ClsRs* rs = area_.AreaOf(tab)) text = rs->ComboCheck(tab, desc.Campo, text);
  }
  area_.AreaLetField(tab, desc.Campo, desc.Len, text);
  // Both marks are set on every real change.
  area_.AreaSetUpd(tab);
  area_.AreaSetIns(tab);
}

double Lib_GESBUF::BufGetNum(int16_t iTab, int16_t iCampo) {
  // g_iTab is swapped in because BufReadField reads it. The descriptor selected here stays current
  // after return, and a text field answers 0 because value starts at 0.
  const int16_t saved = area_.g_iTab;
  area_.g_iTab = iTab;
  getvet_.GetFieldDesc(iTab, iCampo);
  double value = 0;
  std::string text;
  BufReadField(value, text);
  area_.g_iTab = saved;
  return value;
}

}  // namespace ctb
