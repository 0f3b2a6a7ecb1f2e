/*
 * Fills the declaration header tables when a declaration is created or refreshed. CreaTestata
 * loads a form over tables 1, 55 and 88 and applies the creation map. It then sets the period, the
 * region and the control flags, completes the control record with ImpostaControlloNuova and
 * ImpostaQuadriNuova, and writes the form once. AggiornaTestata loads the same tables, snapshots
 * them and reads Forza from the declaration before applying the refresh map, and it writes only
 * when table 1 or 88 changed. Both reset the three areas at the end; region values come through
 * TableLookup, and StampControl uses Now and UserAlias.
 */
#include "sections/FRONTE_.h"

#include <cstdio>

#include "platform/TextTrim.h"
#include "records/ClsFrm.h"
#include "records/ClsRs.h"
#include "records/Lib_AREA.h"
#include "records/Lib_GETBUF.h"
#include "records/Lib_UTITAB.h"
#include "sections/SectionMaps.h"
#include "transfer/TransferState.h"
#include "transfer/TransferText.h"

namespace ctb {
namespace {

constexpr int16_t kDecl = 1, kControl = 88, kSummary = 55, kDefaults = 70;

// The formats used here give at most eight characters, well inside the 32-byte buffer.
std::string Format(const std::tm& t, const char* fmt) {
  char buf[32];
  std::strftime(buf, sizeof buf, fmt, &t);
  return buf;
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

}  // namespace

// Now defaults to the local clock; while TableLookup and UserAlias are unset, lookups give "" and
// the user field is blanked.
FRONTE_::FRONTE_(Lib_UTIWIN2& messages, Lib_AREA& area, ClsFrm& frm, Lib_GETBUF& getbuf, Lib_UTITAB& utitab,
                 SectionTransfer& engine, TransferState& state)
    : Now(LocalNow),
      area_(area),
      frm_(frm),
      getbuf_(getbuf),
      utitab_(utitab),
      engine_(engine),
      state_(state),
      spare_(messages) {}

ClsRs& FRONTE_::Rs(int16_t iTab) {
  // Tables 1, 55, 70, 88 and 801 belong to the area set; the spare area only keeps a fault in
  // the set from becoming a crash (AreaOf has shown message 90042).
  ClsRs* rs = area_.AreaOf(iTab);
  return rs != nullptr ? *rs : spare_.Area();
}

// True when the declaration field is empty or all blanks.
bool FRONTE_::Blank(int16_t iPrg, int16_t iLen) { return TrimBlanks(Rs(kDecl).CampoString(iPrg, iLen, false)).empty(); }

std::string FRONTE_::Lookup(const std::string& table, const std::string& keyColumn, const std::string& value,
                            const std::string& column) {
  // Without a lookup function, or for a blank value, the table database is not queried and the
  // result is "".
  if (!TableLookup || TrimBlanks(value).empty()) return "";
  return TableLookup(table, keyColumn, value, column);
}

std::string FRONTE_::ProvinciaRegione(const std::string& province) {
  std::string code = TrimBlanks(province);
  // Right-justifies to two characters: "5" becomes " 5", while a two-character code stays as it
  // is.
  if (code.size() < 2) code.insert(0, 2 - code.size(), ' ');
  return Lookup("T181Province", "PK_CodiceProvincia", code, "T181_CodRegNum");
}

void FRONTE_::FillRegionFrom(int16_t provincePos) {
  ClsRs& rs = Rs(kDecl);
  // The region number found for the province goes into 1802 and is then the key for reading back
  // both the number and the name. A province or region that is not found leaves both fields empty,
  // and the pair is then copied to 2056 and 2060.
  rs.CampoString(1802, 2, true, ProvinciaRegione(rs.CampoString(provincePos, 2, false)));
  const std::string number = rs.CampoString(1802, 2, true);
  const std::string regNum = Lookup("T130Regioni", "T130_NumeroRegione", number, "T130_NumeroRegione");
  const std::string regName = Lookup("T130Regioni", "T130_NumeroRegione", number, "T130_Descrizione");
  rs.CampoString(1802, 2, true, regNum);
  rs.CampoString(1950, 40, false, regName);
  rs.CampoString(2056, 2, true, rs.CampoString(1802, 2, true));
  rs.CampoString(2060, 40, false, rs.CampoString(1950, 40, false));
}

void FRONTE_::ClearRegion() {
  ClsRs& rs = Rs(kDecl);
  rs.CampoString(1802, 2, true, "");
  rs.CampoString(1950, 40, false, "");
  rs.CampoString(2056, 2, true, "");
  rs.CampoString(2060, 40, false, "");
}

void FRONTE_::StampControl() {
  ClsRs& rs = Rs(kControl);
  const std::tm now = Now();
  // Day, month and four-digit year as eight digits, then hour, minute and second as six.
  rs.CampoString(42, 8, true, Format(now, "%d%m%Y"));
  rs.CampoString(58, 6, true, Format(now, "%H%M%S"));
  rs.CampoString(70, 10, false, UserAlias ? UserAlias() : "");
}

void FRONTE_::CreaTestata() {
  // Forza starts false for a new declaration; AggiornaTestata instead reads it from the
  // declaration.
  state_.Forza = false;
  frm_.ClearColTabDb();
  for (const char* t : {"001", "055", "088"}) frm_.AddColTabDb(t);
  getbuf_.BufLoadForm();

  SectionCall call;
  engine_.ApplyMap(kMapCreaTestata, true, call, MapPhase::Main);
  ClsRs& decl = Rs(kDecl);
  // The period: the run's values, which are the source dates or, when either is blank, the
  // whole of 2023.
  decl.CampoDate(206, 8, state_.InizioEs);
  decl.CampoDate(222, 8, state_.FineEs);

  // The region follows the province of the second address, else of the first.
  if (!Blank(1046, 2))
    FillRegionFrom(1046);
  else if (!Blank(898, 2))
    FillRegionFrom(898);
  else
    ClearRegion();

  ClsRs& ctl = Rs(kControl);
  ctl.CampoString(288, 3, true, "001");
  ctl.CampoString(282, 3, true, "002");
  const int16_t kind = state_.TipoContribuente;
  // Example: kind 0 never sets 2762, kind 2 sets it only when declaration field 238 is not "X",
  // and any other kind sets it. Field 2308 then follows 2762, whichever step set it.
  if (kind != 0 && (kind != 2 || decl.CampoString(238, 1, false) != "X")) ctl.CampoString(2762, 1, false, "X");
  if (ctl.CampoString(2762, 1, false) == "X") decl.CampoString(2308, 1, false, "X");
  ctl.CampoString(224, 1, false, "X");
  StampControl();

  // Order matters: ImpostaQuadriNuova clears positions that ImpostaControlloNuova has just set to
  // "X" (mark(376) clears 374), and it reads table 70, which ImpostaControlloNuova loads. Both run
  // before TabWriteForm, so their values are written with the header.
  ImpostaControlloNuova();
  ImpostaQuadriNuova();

  area_.g_iTab = kDecl;
  utitab_.TabWriteForm();
  for (int16_t t : {kDecl, kSummary, kControl}) engine_.ResetArea(t);
}

void FRONTE_::ImpostaControlloNuova() {
  ClsRs& ctl = Rs(kControl);
  for (int pos : {382, 298, 332, 338, 344, 350, 356, 362, 368, 374, 414, 448, 482, 516, 550, 2866, 2940, 2950})
    ctl.CampoString(pos, 1, false, "X");
  ctl.CampoString(2738, 6, true, "202301");
  ctl.CampoString(2750, 6, true, "202406");
  // The current table is switched to 70 to load its key and read the value, then to 88 to store
  // it, and finally restored to the caller's table.
  const int16_t saved = area_.g_iTab;
  area_.g_iTab = kDefaults;
  getbuf_.BufLoadKey(kDefaults);
  int16_t value = Rs(kDefaults).CampoComboInteger(18, 94);
  area_.g_iTab = kControl;
  ctl.CampoComboInteger(330, 3228, value);
  area_.g_iTab = saved;
}

void FRONTE_::ImpostaQuadriNuova() {
  ClsRs& ctl = Rs(kControl);
  ClsRs& decl = Rs(kDecl);
  // Each mark sets a position to "X" and blanks the positions two and four before it; for example,
  // mark(376) sets 376 and clears 374 and 372.
  auto mark = [&ctl](int pos) {
    ctl.CampoString(pos, 1, false, "X");
    ctl.CampoString(pos - 4, 1, false, "");
    ctl.CampoString(pos - 2, 1, false, "");
  };
  if (decl.CampoComboInteger(92, 1688) == 1 && decl.CampoComboInteger(93, 1692) == 1) mark(376);
  if (state_.TipoContribuente != 0) {
    mark(346);
    mark(358);
  }
  if (state_.TipoContribuente == 3) mark(340);
  if (Rs(kDefaults).CampoComboInteger(7, 34) != 1) mark(416);
  mark(2942);
}

void FRONTE_::AggiornaTestata(const std::string& conUtente) {
  frm_.ClearColTabDb();
  for (const char* t : {"001", "088", "055"}) frm_.AddColTabDb(t);
  getbuf_.BufLoadForm();

  // The three areas are snapshotted before the map changes them, and the snapshots are cleared
  // again at the end.
  state_.SectionSnapshots.clear();
  for (int16_t t : {kDecl, kControl, kSummary}) state_.SectionSnapshots[t] = area_.AreaGetValue(t);
  state_.Forza = area_.AreaGetMid(kDecl, 2292 / 2 + 1, 1) == "X";

  SectionCall call;
  // Example: "1" gives true, while "0", "" or text without leading digits gives 0, which is false.
  call.ConUtente = static_cast<long>(std::strtol(conUtente.c_str(), nullptr, 10)) != 0;
  engine_.ApplyMap(kMapAggiornaTestata, false, call, MapPhase::Main);

  // With a user number the region is left to the map; otherwise it follows the source record's
  // address flags at 1022 and 870.
  if (!call.ConUtente) {
    ClsRs& src = Rs(801);
    const bool second = FlagX(src.CampoString(1022, 1, false)) == "X";
    const bool first = FlagX(src.CampoString(870, 1, false)) == "X";
    if (second && !Blank(1046, 2)) FillRegionFrom(1046);
    // The first address's province is used only when the second's is blank, so the second address
    // wins when both are filled.
    if (first && !Blank(898, 2) && Blank(1046, 2)) FillRegionFrom(898);
    // The region is cleared only when an address was flagged but neither province is filled; with
    // no flag it stays as the map left it.
    if ((first || second) && Blank(1046, 2) && Blank(898, 2)) ClearRegion();
  }

  // Both tests run: each applies the forced-data merge to its own table.
  const bool declChanged = area_.AreaIsUpd(kDecl);
  const bool controlChanged = area_.AreaIsUpd(kControl);
  // Without a change in table 1 or 88, nothing is stamped or written.
  if (declChanged || controlChanged) {
    StampControl();
    area_.g_iTab = kDecl;
    utitab_.TabWriteForm();
  }
  // Areas, snapshots and Forza are reset whether or not a write happened, so the next section
  // starts without this header's state.
  for (int16_t t : {kDecl, kSummary, kControl}) engine_.ResetArea(t);
  state_.SectionSnapshots.clear();
  state_.Forza = false;
}

void FRONTE_::SegnaTrasferito() { ctb::SegnaTrasferito(area_); }

}  // namespace ctb
