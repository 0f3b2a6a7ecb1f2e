/*
 * Applies a section map to the record areas and runs the read, copy and write procedure of
 * single-record and main-and-detail sections. Apply walks the entries one step group at a time,
 * filters them by table and phase through EntryApplies and Holds, writes each through Write and
 * registers the flagged fields after the group. TransferSingle and TransferMainDetail read their
 * records through SectionRecordIo, keep snapshots in TransferState and set its Forza flag from the
 * record's mark. They apply the Main phase and, only when the area changed, apply the before-write
 * phases, insert or update, and stamp the control record. Both end with the areas reset, the
 * snapshots cleared and Forza false.
 */
#include "sections/SectionTransfer.h"

#include <cmath>

#include "platform/Cp1252.h"
#include "platform/TextTrim.h"
#include "records/ClsRs.h"
#include "records/ClsRsCodec.h"
#include "records/Lib_AREA.h"
#include "report/ForcedRegister.h"
#include "transfer/TransferState.h"
#include "transfer/TransferText.h"

namespace ctb {
namespace {

// Table of the control record, whose single-character flags RecordPresent, ControlNotX and
// SegnaTrasferito read and write.
constexpr int16_t kControlTable = 88;

// Narrows a parsed number to a 2-byte code, rounding half away from zero (2.5 gives 3, -2.5 gives
// -3). Anything outside the int16_t range gives 0, and so does NaN, because both comparisons with
// it are false.
int16_t ToInt16(double v) {
  if (!(v >= -32768.0 && v <= 32767.0)) return 0;
  return static_cast<int16_t>(std::lround(v));
}

// Entries carrying one of these conditions stay out of the Main phase and are written only in the
// pass that their condition names.
bool IsBeforePhase(const MapCondition& c) {
  return c.code == MapCond::BeforeInsert || c.code == MapCond::BeforeWrite;
}

}  // namespace

SectionTransfer::SectionTransfer(Lib_AREA& area, SectionRecordIo& io, ForcedRegister& reg, TransferState& state)
    : area_(area), io_(io), reg_(reg), state_(state) {}

// Once the changed mark is off, a later AreaIsUpd reports only the writes made after this reset.
void SectionTransfer::ResetArea(int16_t iTab) {
  area_.AreaClear(iTab);
  area_.AreaResetPos(iTab);
  area_.AreaResetUpd(iTab);
}

SectionTransfer::Single SectionTransfer::TransferSingle(const SectionMap& map, const SectionTarget& target,
                                                        const SectionCall& call) {
  const int16_t t = target.table;
  // The record that carries the mark, or the parent, read first.
  const int16_t other = target.markTable != 0 ? target.markTable : target.parentTable;
  bool otherNew = false;
  if (other != 0 && other != t) {
    ResetArea(other);
    otherNew = io_.ReadByKey1(other);
  }
  // 1-3: the target record as it stands, kept for the forced-data merge.
  ResetArea(t);
  area_.g_iTab = t;
  // Snapshots of a previous section are dropped before this record's own snapshot is taken.
  state_.SectionSnapshots.clear();
  bool isNew = true;
  // A list row takes no snapshot and stays new. When no number is left, every area touched so far
  // is reset, and the forced flag and snapshots are left as they were, since the function returns
  // before they are set.
  if (target.newRow) {
    if (!io_.NewRow(t)) {
      ResetArea(t);
      if (other != 0 && other != t) ResetArea(other);
      return Single::ListFull;
    }
  } else {
    isNew = io_.ReadByKey1(t);
    // The snapshot is the record as read, or the new keyed record when it was missing, taken
    // before any entry writes to it.
    state_.SectionSnapshots[t] = area_.AreaGetValue(t);
  }
  // 4: the "Forza dati" mark, compared exactly (the area reads text in upper case).
  const int16_t markTable = target.markTable != 0 ? target.markTable : t;
  state_.Forza = !target.newRow && Marked(markTable, target.markPos);

  // 5-6: the figures, the taxation-choice check included.
  ApplyMap(map, isNew, call, MapPhase::Main);

  // 7: write only what changed (after the merge when the record is forced).
  if (area_.AreaIsUpd(t)) {
    // The before-write stamps are applied only after the Main phase has changed the record, so an
    // unchanged record is neither stamped nor written.
    ApplyMap(map, isNew, call, MapPhase::BeforeWrite);
    if (target.parentTable != 0 && target.parentTable != t) WriteParent(target, otherNew);
    // WriteParent's Insert or Update leaves g_iTab on the parent table, so the target is made
    // current again before its own write.
    area_.g_iTab = t;
    if (isNew) {
      // BeforeInsert entries apply only to a record being inserted, and they run after the
      // BeforeWrite entries.
      ApplyMap(map, isNew, call, MapPhase::BeforeInsert);
      area_.g_iTab = t;
      io_.Insert(t);
    } else {
      io_.Update(t);
    }
    // Only the control record's area is stamped here. This procedure does not write table 88
    // itself.
    RecordPresent(target.presentPos);
  }

  // 8
  ResetArea(t);
  if (other != 0 && other != t) ResetArea(other);
  state_.SectionSnapshots.clear();
  state_.Forza = false;
  return Single::Done;
}

// A missing parent is inserted as its area stands, with whatever the map wrote to it. An existing
// parent is updated only for list sections, and only when its area changed.
void SectionTransfer::WriteParent(const SectionTarget& target, bool parentNew) {
  if (parentNew) {
    io_.Insert(target.parentTable);
    return;
  }
  // A stamp of a list section's rows may change their existing parent (the parent of a
  // section with a mark of its own is never written by the map, and is not merged here).
  if (target.newRow && area_.AreaIsUpd(target.parentTable)) io_.Update(target.parentTable);
}

void SectionTransfer::TransferMainDetail(const SectionMap& map, const MainDetailTarget& target,
                                         const SectionCall& call) {
  const int16_t m = target.main, d = target.detail;
  ResetArea(m);
  ResetArea(d);
  bool mainNew = io_.ReadByKey1(m);
  const bool detailNew = io_.ReadByKey1(d);
  state_.SectionSnapshots.clear();
  // Both records are snapshotted as read, or as new keyed records, before any entry of the map
  // writes to them.
  state_.SectionSnapshots[d] = area_.AreaGetValue(d);
  state_.SectionSnapshots[m] = area_.AreaGetValue(m);

  ApplyMapTo(map, m, mainNew, call, MapPhase::Main);
  // Here Forza is set after the main record's Main phase, so it reflects the mark as the entries
  // left it in the area.
  state_.Forza = Marked(m, target.mainMarkPos);
  // A main record that its own entries left unchanged is not written here. It can still be written
  // together with its detail below.
  if (area_.AreaIsUpd(m)) {
    ApplyMapTo(map, m, mainNew, call, MapPhase::BeforeWrite);
    mainNew ? io_.Insert(m) : io_.Update(m);
    // Once the main record has been inserted, it counts as existing, so the detail pass below
    // updates it instead of inserting it a second time.
    mainNew = false;
    RecordPresent(target.presentPos);
  }

  ApplyMapTo(map, d, detailNew, call, MapPhase::Main);
  state_.Forza = Marked(d, target.detailMarkPos);
  if (area_.AreaIsUpd(d)) {
    // The main record's stamps go with every write of its detail.
    ApplyMapTo(map, m, mainNew, call, MapPhase::BeforeWrite);
    // A main record still missing is inserted before its detail. One that already exists is
    // updated only when the stamps just applied changed it.
    if (mainNew)
      io_.Insert(m);
    else if (area_.AreaIsUpd(m))
      io_.Update(m);
    ApplyMapTo(map, d, detailNew, call, MapPhase::BeforeWrite);
    detailNew ? io_.Insert(d) : io_.Update(d);
    RecordPresent(target.presentPos);
  }

  state_.SectionSnapshots.clear();
  state_.Forza = false;
  ResetArea(d);
  ResetArea(m);
}

// A markPos of 0 or less means no mark, and Marked returns false. Otherwise the position is halved
// and made 1-based for AreaGetMid: markPos 40 reads character 21.
bool SectionTransfer::Marked(int16_t iTab, int16_t markPos) {
  return markPos > 0 && area_.AreaGetMid(iTab, markPos / 2 + 1, 1) == "X";
}

// When presentPos is 0 or the control area is missing, the section's own present mark is skipped,
// but SegnaTrasferito is called in every case.
void SectionTransfer::RecordPresent(int16_t presentPos) {
  if (ClsRs* rs088 = area_.AreaOf(kControlTable); rs088 != nullptr && presentPos > 0)
    rs088->CampoString(presentPos, 1, false, "X");
  SegnaTrasferito(area_);
}

void SectionTransfer::ApplyMap(const SectionMap& map, bool isNew, const SectionCall& call, MapPhase phase) {
  // Table 0 means no table filter, so every entry of the map is considered.
  Apply(map, 0, isNew, call, phase);
}

void SectionTransfer::ApplyMapTo(const SectionMap& map, int16_t iTab, bool isNew, const SectionCall& call,
                                 MapPhase phase) {
  Apply(map, iTab, isNew, call, phase);
}

// An entry is registered only when it applied, has `registered` set and carries a positive field
// number. This also holds for Register entries, which Write leaves without a write. Each
// registration follows all the writes of its group.
void SectionTransfer::Apply(const SectionMap& map, int16_t onlyTable, bool isNew, const SectionCall& call,
                            MapPhase phase) {
  const auto& entries = map.entries;
  size_t i = 0;
  while (i < entries.size()) {
    // One group: the entries of one step; its registrations follow its writes.
    size_t end = i;
    while (end < entries.size() && entries[end].step == entries[i].step) ++end;
    std::vector<const MapEntry*> written;
    for (size_t k = i; k < end; ++k) {
      const MapEntry& e = entries[k];
      if (onlyTable != 0 && e.table != onlyTable) continue;
      if (!EntryApplies(e, isNew, call, phase, map.sourceTable)) continue;
      Write(e, call, map.sourceTable);
      if (e.registered && e.field > 0) written.push_back(&e);
    }
    for (const MapEntry* e : written) reg_.RegisterForcedField(e->table, e->field);
    i = end;
  }
}

bool SectionTransfer::EntryApplies(const MapEntry& e, bool isNew, const SectionCall& call, MapPhase phase,
                                   int16_t srcTable) {
  bool before = false;
  // An entry without a before condition belongs to the Main phase only. An entry with one fails in
  // every other phase through Holds, so it is written only in the phase that its condition names.
  for (const MapCondition& c : e.when) before = before || IsBeforePhase(c);
  if (!before && phase != MapPhase::Main) return false;
  for (const MapCondition& c : e.when)
    if (!Holds(e, c, isNew, call, phase, srcTable)) return false;
  return true;
}

bool SectionTransfer::Holds(const MapEntry& e, const MapCondition& c, bool isNew, const SectionCall& call,
                            MapPhase phase, int16_t srcTable) {
  // ExtA and ExtB need the text argument to be exactly "1". The 378 and 548 flags come from the
  // shared transfer state.
  const bool extOn = call.Opzione5 == "1";
  switch (c.code) {
    case MapCond::None:
    case MapCond::Always: return true;
    case MapCond::NewRecord: return isNew;
    case MapCond::ExistingRecord: return !isNew;
    case MapCond::NewOrSourceFlag: return isNew || SourceFlag(srcTable, c.pos);
    case MapCond::SourceFlagX: return SourceFlag(srcTable, c.pos);
    case MapCond::NewOrSourceFlagNotX: return isNew || !SourceFlag(srcTable, c.pos);
    case MapCond::ExtA: return extOn && !state_.Flag378;
    case MapCond::ExtB: return extOn && !state_.Flag548;
    case MapCond::NotFlag548: return !state_.Flag548;
    case MapCond::NewOrNotFlag548: return isNew || !state_.Flag548;
    case MapCond::NotSP: return !state_.ModoSP;
    case MapCond::BeforeInsert: return phase == MapPhase::BeforeInsert;
    case MapCond::BeforeWrite: return phase == MapPhase::BeforeWrite;
    case MapCond::SourceNonZero: return SourceNumber(srcTable, c.pos, c.len) != 0;
    case MapCond::SourceZero: return SourceNumber(srcTable, c.pos, c.len) == 0;
    // The source is compared after rounding through ToInt16, so a source too large for 2 bytes
    // compares as 0.
    case MapCond::SourceCodeIs: return ToInt16(SourceNumber(srcTable, c.pos, c.len)) == c.value;
    case MapCond::TargetNonZero: {
      // The Target conditions read the entry's own table area as it stands in this pass, so they
      // see the writes of earlier entries. A missing area makes them fail.
      const ClsRs* rs = area_.AreaOf(e.table);
      return rs != nullptr && rs->CampoDouble(c.pos, 3, false) != 0;
    }
    case MapCond::TargetIntZero: {
      const ClsRs* rs = area_.AreaOf(e.table);
      return rs != nullptr && rs->CampoInteger(c.pos) == 0;
    }
    case MapCond::TargetIntIs: {
      const ClsRs* rs = area_.AreaOf(e.table);
      return rs != nullptr && rs->CampoInteger(c.pos) == c.value;
    }
    // Like Marked, ControlNotX halves pos and makes it 1-based.
    case MapCond::ControlNotX: return area_.AreaGetMid(kControlTable, c.pos / 2 + 1, 1) != "X";
    case MapCond::Opzione6: return call.Opzione6 == "1";
    // The header kind tests read the single character at position 98 of the source record.
    case MapCond::SourceKindIs3: return ToInt16(SourceNumber(srcTable, 98, 1)) == 3;
    case MapCond::SourceKindNot3: return ToInt16(SourceNumber(srcTable, 98, 1)) != 3;
    case MapCond::FlagSX: return state_.FlagS == "X";
    case MapCond::FlagSNotX: return state_.FlagS != "X";
    case MapCond::ByUserZero: return !call.ConUtente;
  }
  // Reached only for a value outside the listed codes.
  return false;
}

std::string SectionTransfer::SourceText(int16_t srcTable, int16_t pos, int16_t len, bool numAscii) {
  const ClsRs* src = area_.AreaOf(srcTable);
  // A missing source area yields len blanks instead of failing, so the numeric and flag readers
  // below always get text of the asked length.
  return src != nullptr ? src->CampoString(pos, len, numAscii) : std::string(len, ' ');
}

double SectionTransfer::SourceNumber(int16_t srcTable, int16_t pos, int16_t len) {
  return LeadingNumber(SourceText(srcTable, pos, len, true));
}

bool SectionTransfer::SourceFlag(int16_t srcTable, int16_t pos) {
  return FlagX(SourceText(srcTable, pos, 1, false)) == "X";
}

void SectionTransfer::Write(const MapEntry& e, const SectionCall& call, int16_t srcTable) {
  // ResetTaxFlag and TaxCheck change only the caller's TaxFieldsDiffer, and only when the call
  // supplies one. Neither of them changes a record.
  if (e.kind == MapKind::ResetTaxFlag) {
    if (call.TaxFieldsDiffer != nullptr) *call.TaxFieldsDiffer = 0;
    return;
  }
  if (e.kind == MapKind::Register) return;
  ClsRs* rs = area_.AreaOf(e.table);
  // An entry whose target area is not loaded is skipped without a write.
  if (rs == nullptr) return;
  // The caller's current table is saved here and restored after the switch.
  const int16_t savedTab = area_.g_iTab;
  area_.g_iTab = e.table;  // the combo check names the current table
  switch (e.kind) {
    case MapKind::Amount: {
      double v = SourceNumber(srcTable, e.srcPos, e.srcLen);
      // The negative check runs only when the entry asks for it and a handler is set. The
      // handler's return value is what gets stored.
      if (e.negativeCheck && ReportNegative) v = ReportNegative(v, srcTable, e.srcField);
      rs->CampoDouble(e.tgtPos, e.dec, false, v);
      break;
    }
    // A source code outside the 2-byte range is stored as 0, through ToInt16.
    case MapKind::Integer: rs->CampoInteger(e.tgtPos, ToInt16(SourceNumber(srcTable, e.srcPos, e.srcLen))); break;
    case MapKind::Combo: {
      int16_t v = ToInt16(SourceNumber(srcTable, e.srcPos, e.srcLen));
      rs->CampoComboInteger(e.field, e.tgtPos, v);
      break;
    }
    case MapKind::ComboText:
      rs->CampoComboString(e.field, e.tgtPos, e.tgtLen, false, SourceText(srcTable, e.srcPos, e.srcLen, false));
      break;
    case MapKind::Flag:
      rs->CampoString(e.tgtPos, 1, false, FlagX(SourceText(srcTable, e.srcPos, 1, false)));
      break;
    case MapKind::Text:
      rs->CampoString(e.tgtPos, e.tgtLen, false, SourceText(srcTable, e.srcPos, e.srcLen, false));
      break;
    case MapKind::NumericText:
      rs->CampoString(e.tgtPos, e.tgtLen, true, SourceText(srcTable, e.srcPos, e.srcLen, true));
      break;
    case MapKind::TrimmedText:
      rs->CampoString(e.tgtPos, e.tgtLen, false, TrimBlanks(SourceText(srcTable, e.srcPos, e.srcLen, false)));
      break;
    case MapKind::TextAsIs: {
      ClsRs* src = area_.AreaOf(srcTable);
      std::string text(e.srcLen, ' ');
      if (src != nullptr) {
        // The source area's upper-casing is switched off only for this one read and then put back
        // to its earlier setting.
        const bool upper = src->UcaseString();
        src->UcaseString(false);
        text = src->CampoString(e.srcPos, e.srcLen, false);
        src->UcaseString(upper);
      }
      rs->CampoString(e.tgtPos, e.tgtLen, false, text);
      break;
    }
    case MapKind::RightAlignedCode: {
      std::string code = TrimBlanks(SourceText(srcTable, e.srcPos, e.srcLen, true));
      // For example, a source " 12 " with tgtLen 5 is trimmed to "12" and stored as "   12". A
      // code already as long as tgtLen or longer is not padded.
      if (static_cast<int>(code.size()) < e.tgtLen) code.insert(0, e.tgtLen - code.size(), ' ');
      rs->CampoString(e.tgtPos, e.tgtLen, true, code);
      break;
    }
    case MapKind::Date: rs->CampoDate(e.tgtPos, e.tgtLen, SourceText(srcTable, e.srcPos, e.srcLen, false)); break;
    case MapKind::ConstInteger: rs->CampoInteger(e.tgtPos, e.value); break;
    case MapKind::ConstCombo: {
      int16_t v = e.value;
      rs->CampoComboInteger(e.field, e.tgtPos, v);
      break;
    }
    case MapKind::ComboByKind: {
      // Any nonzero taxpayer kind in the shared state, negative ones included, stores 1.
      int16_t v = state_.TipoContribuente != 0 ? 1 : 0;
      rs->CampoComboInteger(e.field, e.tgtPos, v);
      break;
    }
    case MapKind::TaxCheck: {
      const int16_t source = ToInt16(SourceNumber(srcTable, e.srcPos, e.srcLen));
      // The combo field is only read here. A match leaves the flag as it was, so a -1 from an
      // earlier check stays until a ResetTaxFlag entry sets 0.
      if (source != rs->CampoComboInteger(e.field, e.tgtPos) && call.TaxFieldsDiffer != nullptr)
        *call.TaxFieldsDiffer = -1;
      break;
    }
    case MapKind::Register:
    case MapKind::ResetTaxFlag: break;
  }
  area_.g_iTab = savedTab;
}

// Only the control record's area changes, and writing table 88 out is left to the caller. Without
// a loaded control area, nothing is stamped.
void SegnaTrasferito(Lib_AREA& area) {
  ClsRs* rs = area.AreaOf(kControlTable);
  if (rs == nullptr) return;
  rs->CampoString(480, 1, false, "X");
  rs->CampoString(298, 1, false, "X");
  for (int pos : {482, 484, 296, 300}) rs->CampoString(pos, 1, false, "");
  rs->CampoString(302, 8, true, "");
  rs->CampoString(318, 6, true, "");
}

}  // namespace ctb
