/*
 * Owns one ClsRs per table of the area set and sends every table-level operation through AreaOf,
 * which resolves a table number to its area and caches the last one together with the buffer slot
 * last applied to it. Whole-record, slice and field operations read or rewrite the area's record
 * image; new records get key 1 placed into a fresh image through the registered FormKey callback.
 * AreaIsUpd may first run the forced-data merge, which replays each register-snapshot field
 * against the section's starting image and keeps values changed by hand. g_iTab selects whose
 * field descriptors and key builder apply, so it must name the right table before field or key
 * access.
 */
#include "records/Lib_AREA.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <pugixml.hpp>

#include "platform/Cp1252.h"
#include "platform/Qpro.h"
#include "platform/TextTrim.h"

namespace ctb {
namespace {

// Zero-padded decimal of at least width digits: Digits(7, 3) gives "007"; a wider value keeps all
// its digits.
std::string Digits(long v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*ld", width, v);
  return buf;
}

// Numeric value of the start of a text (optional sign and digits), 0 when there is none.
long LeadingNumber(const std::string& s) {
  // Leading blanks are skipped by hand; strtol's end pointer shows whether any digits were read,
  // so "abc" gives 0 and "12x" gives 12.
  const char* p = s.c_str();
  while (*p == ' ') ++p;
  char* end = nullptr;
  long v = std::strtol(p, &end, 10);
  return end == p ? 0 : v;
}

// Writes sText over characters iStart .. iStart + iLen - 1 (1-based) of s, as far as both s
// and sText reach; nothing when iStart lies outside s.
void ReplaceMid(std::string& s, long iStart, long iLen, const std::string& sText) {
  // Example: s "ABCDEF", iStart 5, iLen 4, sText "xyz" gives at 4 and n = min(4, 3, 2) = 2, so s
  // becomes "ABCDxy".
  if (iStart < 1 || iLen <= 0 || static_cast<size_t>(iStart) > s.size()) return;
  const size_t at = static_cast<size_t>(iStart - 1);
  const size_t n = std::min({static_cast<size_t>(iLen), sText.size(), s.size() - at});
  s.replace(at, n, sText, 0, n);
}

}  // namespace

Lib_AREA::Lib_AREA(Lib_UTIWIN2& utiwin, Lib_CONFIND& confind, Lib_GETVET& getvet)
    : utiwin_(utiwin), confind_(confind), getvet_(getvet) {}

Lib_AREA::~Lib_AREA() = default;

const std::string& Lib_AREA::EmptyPos() { return ClsRs::kEmptyPos; }

// Kept so that areas built later by AreasCreate get it too; areas that already exist receive it
// now.
void Lib_AREA::SetDebugSwitch(DebugSwitch debug) {
  debug_ = std::move(debug);
  for (auto& area : areas_) area->rs->SetDebugSwitch(debug_);
}

ClsRs* Lib_AREA::AreaOf(int16_t iTab) {
  // Cache hit on the same table as last time: NumBuffer is re-applied only when the current slot
  // changed since, so repeated calls on one table skip the map lookup.
  if (cacheArea_ != nullptr && iTab == cacheTab_) {
    if (curBuffer_ != cacheBuffer_) {
      cacheArea_->NumBuffer(curBuffer_);
      cacheBuffer_ = curBuffer_;
    }
    return cacheArea_;
  }
  auto it = byNumber_.find(iTab);
  if (it == byNumber_.end()) {
    // A table outside the area set is a caller's error: say so and let the caller do nothing.
    utiwin_.ShowMessage(90042, "AREA", std::to_string(iTab));
    return nullptr;
  }
  // On a miss the area is always told the current slot, because cacheBuffer_ only recorded the
  // slot of the previously cached area.
  cacheArea_ = areas_[it->second]->rs.get();
  cacheTab_ = iTab;
  cacheBuffer_ = curBuffer_;
  cacheArea_->NumBuffer(curBuffer_);
  return cacheArea_;
}

void Lib_AREA::AreaClear(int16_t iTab) {
  if (ClsRs* rs = AreaOf(iTab)) rs->Value("");
}

void Lib_AREA::AreaResetPos(int16_t iTab) {
  if (ClsRs* rs = AreaOf(iTab)) rs->BtrRecIdx(EmptyPos());
}

void Lib_AREA::AreaResetPosAll() {
  // Goes over the areas directly rather than through AreaOf, so the cache and its slot are left as
  // they are.
  for (auto& area : areas_) area->rs->BtrRecIdx(EmptyPos());
}

void Lib_AREA::AreaResetUpd(int16_t iTab) {
  if (ClsRs* rs = AreaOf(iTab)) rs->AreaUpd(false);
}

void Lib_AREA::AreaSetUpd(int16_t iTab) {
  if (ClsRs* rs = AreaOf(iTab)) rs->AreaUpd(true);
}

void Lib_AREA::AreaSetIns(int16_t iTab) {
  if (ClsRs* rs = AreaOf(iTab)) rs->AreaIns(true);
}

bool Lib_AREA::AreaIsUpd(int16_t iTab) {
  // With a transfer running and forced data on, the merged image is written back into the area
  // before the change flag is read.
  if (forced_ != nullptr && forced_->TransferActive() && forced_->ForzaDati()) {
    forced_->SetDatiForzati();
    AreaSetValue(iTab, AreaApplyForced(iTab));
  }
  ClsRs* rs = AreaOf(iTab);
  return rs != nullptr && rs->AreaUpd();
}

std::string Lib_AREA::AreaGetValue(int16_t iTab) {
  ClsRs* rs = AreaOf(iTab);
  return rs != nullptr ? rs->Value() : std::string();
}

void Lib_AREA::AreaSetValue(int16_t iTab, const std::string& sValue) {
  ClsRs* rs = AreaOf(iTab);
  if (rs == nullptr) return;
  // A non-empty image whose length differs from the table's descriptor length raises 90004 unless
  // the table is a text table; the image is stored anyway.
  if (!sValue.empty() && sValue.size() != static_cast<size_t>(std::max<int16_t>(confind_.NRTABLEN(iTab), 0)) &&
      !confind_.TABTXT(iTab))
    utiwin_.ShowMessage(90004, std::to_string(iTab));
  rs->Value(sValue);
}

void Lib_AREA::AreaSetValueLen(int16_t iTab, const std::string& sValue, int16_t iLen) {
  ClsRs* rs = AreaOf(iTab);
  if (rs == nullptr) return;
  // Cut or NUL-padded to exactly iLen characters: "AB" with iLen 4 becomes "AB" plus two NULs; a
  // negative iLen stores an empty image.
  std::string v = sValue.substr(0, static_cast<size_t>(std::max<int16_t>(iLen, 0)));
  v.resize(static_cast<size_t>(std::max<int16_t>(iLen, 0)), '\0');
  rs->Value(v);
}

std::string Lib_AREA::AreaGetMid(int16_t iTab, int16_t iStart, int16_t iLen) {
  const std::string v = AreaGetValue(iTab);
  // 1-based slice; a start past the end or a non-positive length gives empty, and substr shortens
  // a slice that runs past the end.
  if (iStart < 1 || iLen <= 0 || static_cast<size_t>(iStart) > v.size()) return {};
  return v.substr(static_cast<size_t>(iStart - 1), static_cast<size_t>(iLen));
}

void Lib_AREA::AreaSetMid(int16_t iTab, int16_t iStart, int16_t iLen, const std::string& sText) {
  ClsRs* rs = AreaOf(iTab);
  if (rs == nullptr) return;
  // The whole image is read, patched by ReplaceMid and written back whole; a start outside the
  // image leaves the text unchanged but it is still rewritten.
  std::string v = rs->Value();
  ReplaceMid(v, iStart, iLen, sText);
  rs->Value(v);
}

int16_t Lib_AREA::AreaGetLen(int16_t iTab) {
  ClsRs* rs = AreaOf(iTab);
  return rs != nullptr ? rs->LenBuffer() : 0;
}

std::string Lib_AREA::PlaceKey(int16_t iTab, int16_t iKey, std::string image, const std::string& sKey) {
  // Key iKey's row (segment 00) gives the key length and its segment 01 row the position: file 5,
  // key 1 looks up "0050100" and "0050101". A missing row (0) or non-positive value leaves the
  // image as is.
  const std::string file = Digits(confind_.NRTABIDX(iTab), 3);
  const std::string key = Digits(iKey, 2);
  const int32_t keyRow = confind_.FindDesKey(file + key + "00");
  const int32_t segRow = confind_.FindDesSeg(file + key + "01");
  const int16_t n = keyRow != 0 ? confind_.GetDesKey(keyRow).Len : 0;
  const int16_t s = segRow != 0 ? confind_.GetDesSeg(segRow).POS : 0;
  if (n > 0 && s > 0) ReplaceMid(image, s, n, sKey);
  return image;
}

void Lib_AREA::AreaNewRecord(int16_t iTab) {
  // Set first because FormKey reads g_iTab to decide which table's key it builds.
  g_iTab = iTab;
  ClsRs* rs = AreaOf(iTab);
  if (rs == nullptr) return;
  const int16_t len = std::max<int16_t>(confind_.NRTABLEN(iTab), 0);
  // A fresh image is "I" followed by NULs up to the table length; a table of length 0 gets an
  // empty image, where PlaceKey places nothing.
  std::string image = len > 0 ? "I" + std::string(static_cast<size_t>(len - 1), '\0') : std::string();
  const std::string key = formKey_ ? formKey_(1) : std::string();
  rs->Value(PlaceKey(iTab, 1, std::move(image), key));
}

void Lib_AREA::AreaNewRecordKey(int16_t iTab, int16_t iKey, const std::string& sKey) {
  g_iTab = iTab;
  ClsRs* rs = AreaOf(iTab);
  if (rs == nullptr) return;
  std::string image = rs->Value();
  // An empty slot stands for its zero-filled image, so the key has somewhere to go.
  if (image.empty()) image.assign(static_cast<size_t>(std::max<int16_t>(confind_.NRTABLEN(iTab), 0)), '\0');
  // Key 1 always comes from FormKey and sKey is ignored; any other key uses sKey as given.
  const std::string key = iKey == 1 ? (formKey_ ? formKey_(1) : std::string()) : sKey;
  rs->Value(PlaceKey(iTab, iKey, std::move(image), key));
}

std::string Lib_AREA::AreaGetPos(int16_t iTab) {
  ClsRs* rs = AreaOf(iTab);
  return rs != nullptr ? rs->BtrRecIdx() : EmptyPos();
}

void Lib_AREA::AreaSetPos(int16_t iTab, const std::string& sPos) {
  if (ClsRs* rs = AreaOf(iTab)) rs->BtrRecIdx(sPos);
}

bool Lib_AREA::AreaHasPos(int16_t iTab) {
  ClsRs* rs = AreaOf(iTab);
  return rs != nullptr && rs->BtrRecIdx() != EmptyPos();
}

void Lib_AREA::AreaSetKeyPadre(int16_t iTab, const std::string& sText) {
  if (ClsRs* rs = AreaOf(iTab)) rs->KeyPadre(sText);
}

void Lib_AREA::AreaSetKeyCustom(int16_t iTab, const std::string& sText) {
  if (ClsRs* rs = AreaOf(iTab)) rs->KeyCustom(sText);
}

void Lib_AREA::AreaSetKeyMov(int16_t iTab, int32_t lValue) {
  ClsRs* rs = AreaOf(iTab);
  if (rs == nullptr) return;
  // Width: the length of the last segment of key 1.
  const std::string prefix = Digits(confind_.NRTABIDX(iTab), 3) + "01";
  const int32_t keyRow = confind_.FindDesKey(prefix + "00");
  int width = 0;
  if (keyRow != 0) {
    const int32_t segRow = confind_.FindDesSeg(prefix + Digits(confind_.GetDesKey(keyRow).NSeg, 2));
    if (segRow != 0) width = confind_.GetDesSeg(segRow).LEN;
  }
  // The sign is written apart and the magnitude widened to long long, so the most negative int32_t
  // negates without overflow: -42 at width 5 gives "-00042".
  const long long magnitude = lValue < 0 ? -static_cast<long long>(lValue) : lValue;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%0*lld", lValue < 0 ? "-" : "", std::clamp(width, 0, 30), magnitude);
  rs->KeyMov(buf);
}

std::string Lib_AREA::AreaGetKeyPadre(int16_t iTab) {
  ClsRs* rs = AreaOf(iTab);
  return rs != nullptr ? rs->KeyPadre() : std::string();
}

std::string Lib_AREA::AreaGetKeyCustom(int16_t iTab) {
  ClsRs* rs = AreaOf(iTab);
  return rs != nullptr ? rs->KeyCustom() : std::string();
}

std::string Lib_AREA::AreaGetKeyMov(int16_t iTab) {
  ClsRs* rs = AreaOf(iTab);
  return rs != nullptr ? rs->KeyMov() : std::string();
}

std::string Lib_AREA::AreaGetField(int16_t iTab, int16_t iCampo, int16_t iLen) {
  // The descriptor is looked up for g_iTab while the data comes from iTab's area, so position and
  // type are g_iTab's.
  getvet_.GetFieldDesc(g_iTab, iCampo);
  const FieldDesc& d = getvet_.Current();
  ClsRs* rs = AreaOf(iTab);
  return rs != nullptr ? rs->GetDato(d.Prg, Lib_GETVET::TypeBase(d.Tipo), iLen) : std::string();
}

void Lib_AREA::AreaLetField(int16_t iTab, int16_t iCampo, int16_t iLen, const std::string& sRaw) {
  getvet_.GetFieldDesc(g_iTab, iCampo);
  const FieldDesc d = getvet_.Current();
  const int16_t type = Lib_GETVET::TypeBase(d.Tipo);
  // For types 6 to 9 and 28 sRaw is the stored binary image, decoded here to a number that LetDato
  // writes in the field's type with d.Dec decimals.
  Dato value;
  switch (type) {
    case 6: value = CVI(sRaw); break;
    case 7: value = CVS(sRaw); break;
    case 8:
    case 28: value = CVD(sRaw); break;
    case 9: value = CVL(sRaw); break;
    default: value = sRaw;  // the text types; LetDato writes nothing for unknown codes
  }
  if (ClsRs* rs = AreaOf(iTab)) rs->LetDato(d.Prg, value, type, iLen, d.Dec);
}

// Options are only switched on; false leaves each area's setting as it was.
void Lib_AREA::AreaSetOptionsAll(bool bUcase, bool bNoWriteZero) {
  for (auto& area : areas_) {
    if (bUcase) area->rs->UcaseString(true);
    if (bNoWriteZero) area->rs->NoWriteZero(true);
  }
}

void Lib_AREA::AreaSetBufferAll(int16_t iBuf) {
  curBuffer_ = iBuf;
  for (auto& area : areas_) area->rs->NumBuffer(iBuf);
  // Every area, the cached one included, now holds iBuf, so the cache's slot is brought in line.
  cacheBuffer_ = iBuf;
}

std::string Lib_AREA::NormaliseRegisterText(const std::string& r) {
  // Example: " 12,500 " becomes "12.500" and then "12.5"; "0,00" ends as "0" and returns empty. A
  // text without a point comes back only trimmed.
  std::string t = TrimBlanks(r);
  std::replace(t.begin(), t.end(), ',', '.');
  const size_t point = t.find('.');
  if (point == std::string::npos) return t;
  // Trailing zeros of the decimals go, then the point itself; the whole part stays.
  size_t end = t.size();
  while (end > point + 1 && t[end - 1] == '0') --end;
  // All decimals were zeros, so the point goes too: "3.00" becomes "3".
  if (end == point + 1) end = point;
  t = TrimBlanks(t.substr(0, end));
  // A zero amount reads back as an empty text.
  if (t.find_first_not_of("+-0") == std::string::npos) return {};
  return t;
}

std::string Lib_AREA::AreaApplyForced(int16_t iTab) {
  std::string orig;
  const pugi::xml_document* doc = forced_ != nullptr ? forced_->RegisterSnapshot() : nullptr;
  ClsRs* rs = AreaOf(iTab);
  // Without a context, area, register snapshot or section snapshot the current image comes back
  // unchanged, so AreaIsUpd rewrites what is already there.
  if (forced_ == nullptr || rs == nullptr || doc == nullptr || !forced_->SectionSnapshot(iTab, orig))
    return AreaGetValue(iTab);

  const int16_t savedTab = g_iTab;
  // BufReadField and BufWriteField act on the current table, so g_iTab is switched to iTab here
  // and restored at the end.
  g_iTab = iTab;
  std::string cur = rs->Value();
  // The area holds the section's starting image while fields are compared, so BufReadField reads
  // the value each field had when the section began.
  rs->Value(orig);

  for (pugi::xml_node table : doc->document_element().children()) {
    if (table.type() != pugi::node_element) continue;
    const std::string tableName = table.name();
    // Tables are matched by the number after their first three characters and fields by the number
    // after their first two; a name without digits reads as 0.
    if (tableName.size() < 4 || LeadingNumber(tableName.substr(3)) != iTab) continue;
    for (pugi::xml_node field : table.children()) {
      if (field.type() != pugi::node_element) continue;
      const std::string fieldName = field.name();
      const long f = fieldName.size() >= 3 ? LeadingNumber(fieldName.substr(2)) : 0;
      if (f < 1 || f > 32767) continue;
      const int16_t iCampo = static_cast<int16_t>(f);
      std::string r = Utf8ToCp1252(field.text().get());

      getvet_.GetFieldDesc(iTab, iCampo);
      const bool hasDecimals = getvet_.Current().Dec > 0;
      double dValue = 0;
      std::string sText;
      forced_->BufReadField(dValue, sText);
      // Comma normalisation applies only to fields with decimals whose register text has a comma.
      if (hasDecimals && r.find(',') != std::string::npos) r = NormaliseRegisterText(r);
      // Register and starting value agree, so the field was not changed by hand and the transfer's
      // value in cur stands.
      if (r == TrimBlanks(sText)) continue;

      // Changed by hand since the last transfer: the stored value wins.
      rs->Value(cur);
      // Fetched again just before BufWriteField, which acts on the descriptor GetFieldDesc made
      // current.
      getvet_.GetFieldDesc(iTab, iCampo);
      forced_->BufWriteField(iTab, iCampo, dValue, sText);
      if (rs->Value() != cur) forced_->ForcedValueKept(iTab, iCampo, cur, rs->Value());
      cur = rs->Value();
      // The starting image goes back in for the next field's read, while cur carries every value
      // kept so far.
      rs->Value(orig);
    }
  }

  // The change flag is set afresh: on only when the merged image differs from the section's
  // starting image.
  rs->AreaUpd(false);
  if (cur != orig) rs->AreaUpd(true);
  g_iTab = savedTab;
  return cur;
}

}  // namespace ctb
