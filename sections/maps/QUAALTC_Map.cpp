// Field maps of module QUAALTC_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

constexpr MapEntry kTrasfLeaseBack[] = {
    // taxation flag
    {1, {{C::Always}}, 0, 0, 30, 0, 0, K::ResetTaxFlag, 0, 0, false, 0},
    // mode 1
    {2, {{C::NewRecord}}, 74, 4, 30, 48, 2, K::Integer, 0, 0, false, 0},
    {2, {{C::NewRecord}}, 82, 6, 30, 52, 6, K::NumericText, 0, 0, false, 0},
    {2, {{C::NewRecord}}, 94, 60, 30, 84, 60, K::Text, 0, 0, false, 0},
    {2, {{C::NewRecord}}, 214, 12, 30, 68, 8, K::Amount, 3, 0, false, 0},
    {2, {{C::NewRecord}}, 238, 4, 30, 204, 2, K::Integer, 0, 0, false, 0},
    {2, {{C::NewRecord}}, 246, 2, 30, 208, 2, K::Integer, 0, 0, false, 0},
    {2, {{C::NewRecord}}, 252, 12, 30, 248, 8, K::Amount, 3, 0, false, 0},
    {2, {{C::NewRecord}}, 276, 12, 30, 264, 8, K::Amount, 3, 0, false, 0},
    {2, {{C::NewRecord}}, 0, 0, 30, 332, 2, K::ConstCombo, 0, 24, false, 4},
    // mode 2
    {3, {{C::ExistingRecord}}, 214, 12, 30, 68, 8, K::Amount, 3, 0, false, 0},
    // mode 2 ExtA
    {4, {{C::ExistingRecord}, {C::ExtA}}, 252, 12, 30, 248, 8, K::Amount, 3, 0, false, 0},
    {4, {{C::ExistingRecord}, {C::ExtA}}, 276, 12, 30, 264, 8, K::Amount, 3, 0, false, 0},
    {4, {{C::ExistingRecord}, {C::ExtA}}, 250, 1, 30, 332, 2, K::TaxCheck, 0, 24, false, 0},
    // before write
    {5, {{C::BeforeWrite}}, 0, 0, 30, 336, 2, K::ConstInteger, 0, 0, false, 1},
    // parent before insert
    {6, {{C::BeforeInsert}}, 0, 0, 29, 46, 2, K::ComboByKind, 0, 8, false, 0},
};

}  // namespace

const SectionMap kMapTrasfLeaseBack{"QUAALTC_", "TrasfLeaseBack", 822, kTrasfLeaseBack};

}  // namespace ctb
