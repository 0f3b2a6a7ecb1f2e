/*
 * Lists every section map in one static table, and derives two facts from a map or one of its
 * entries: how many bytes an entry fills in its target record, and which numbered constant a list
 * section stamps on its rows.
 */
#include "sections/SectionMaps.h"

namespace ctb {

std::span<const SectionMap* const> AllSectionMaps() {
  // The array is built once, on the first call, and the returned span views it, so every caller
  // sees the maps in this fixed order, grouped by module.
  static const SectionMap* const kAll[] = {
      &kMapTrasfC,
      &kMapTrasfD,
      &kMapTrasfF,
      &kMapTrasfI,
      &kMapTrasfK,
      &kMapTrasfL,
      &kMapTrasfAmmCorr,
      &kMapTrasfM,
      &kMapTrasfO,
      &kMapTrasfP,
      &kMapTrasfQ,
      &kMapTrasfS,
      &kMapTrasfV,
      &kMapTrasfN,
      &kMapTrasfJ,
      &kMapTrasfTC1,
      &kMapTrasfTC2,
      &kMapTrasfTC3,
      &kMapTrasfTC4,
      &kMapTrasfAutotr95,
      &kMapTrasfErogLiberali,
      &kMapTrasfIrapSC35,
      &kMapRegIrapSC35,
      &kMapTrasfIrapSC40,
      &kMapRegIrapSC40,
      &kMapTrasfIrapSP35,
      &kMapRegIrapSP35,
      &kMapTrasfIrapSP40,
      &kMapRegIrapSP40,
      &kMapTrasfIrapIS,
      &kMapTrasfAceSC,
      &kMapTrasfAceSP,
      &kMapTrasfConfSC,
      &kMapTrasfConfSP,
      &kMapTrasfVerOper,
      &kMapTrasfVerOperSP,
      &kMapTrasfOneriPagati,
      &kMapTrasfCambi,
      &kMapTrasfLeaseBack,
      &kMapTrasfSPOrd,
      &kMapTrasfSPSempl,
      &kMapTrasfQuadroRS,
      &kMapTrasfErogazioni,
      &kMapTrasfAltriDati40,
      &kMapTrasfAltriDati72,
      &kMapTrasfAltriDati44,
      &kMapCreaTestata,
      &kMapAggiornaTestata,
  };
  return kAll;
}

// Fixed-width kinds take their storage size whatever tgtLen says: amounts 8 bytes, the integer,
// combo and tax-check kinds 2, flags 1. Register and ResetTaxFlag fill nothing. Every text, code
// and date kind uses tgtLen.
int TargetByteLength(const MapEntry& e) {
  switch (e.kind) {
    case MapKind::Amount: return 8;
    case MapKind::Integer: case MapKind::Combo: case MapKind::ConstInteger: case MapKind::ConstCombo:
    case MapKind::ComboByKind: case MapKind::TaxCheck: return 2;
    case MapKind::Flag: return 1;
    case MapKind::Register: case MapKind::ResetTaxFlag: return 0;
    default: return e.tgtLen;
  }
}

// The first ConstInteger entry of `table` with a positive field number and a BeforeWrite or
// BeforeInsert condition in any of its three slots gives the mark. Later candidates are ignored.
// When none is found, `mark` is left as the caller passed it.
bool RowMarkOf(const SectionMap& map, int16_t table, RowMark& mark) {
  for (const MapEntry& e : map.entries) {
    if (e.table != table || e.kind != MapKind::ConstInteger || e.field <= 0) continue;
    for (const MapCondition& c : e.when) {
      if (c.code != MapCond::BeforeWrite && c.code != MapCond::BeforeInsert) continue;
      mark = RowMark{e.field, e.value};
      return true;
    }
  }
  return false;
}

}  // namespace ctb
