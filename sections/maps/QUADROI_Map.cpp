// Field maps of module QUADROI_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

constexpr MapEntry kTrasfI[] = {
    // taxation flag
    {1, {{C::Always}}, 0, 0, 13, 0, 0, K::ResetTaxFlag, 0, 0, false, 0},
    // always
    {2, {{C::Always}}, 180, 12, 13, 136, 8, K::Amount, 3, 19, true, 0},
    // new record
    {3, {{C::NewRecord}}, 0, 0, 13, 52, 2, K::ConstCombo, 0, 10, true, 4},
    {3, {{C::NewRecord}}, 0, 0, 13, 56, 2, K::ConstCombo, 0, 11, true, 4},
    {3, {{C::NewRecord}}, 0, 0, 13, 60, 2, K::ConstCombo, 0, 12, true, 4},
    {3, {{C::NewRecord}}, 0, 0, 13, 64, 2, K::ConstCombo, 0, 13, true, 4},
    {3, {{C::NewRecord}}, 0, 0, 13, 68, 2, K::ConstCombo, 0, 14, true, 4},
    // taxation check
    {4, {{C::ExtA}, {C::ExistingRecord}}, 74, 1, 13, 52, 2, K::TaxCheck, 0, 10, false, 0},
    {4, {{C::ExtA}, {C::ExistingRecord}}, 100, 1, 13, 56, 2, K::TaxCheck, 0, 11, false, 0},
    {4, {{C::ExtA}, {C::ExistingRecord}}, 126, 1, 13, 60, 2, K::TaxCheck, 0, 12, false, 0},
    {4, {{C::ExtA}, {C::ExistingRecord}}, 152, 1, 13, 64, 2, K::TaxCheck, 0, 13, false, 0},
    {4, {{C::ExtA}, {C::ExistingRecord}}, 178, 1, 13, 68, 2, K::TaxCheck, 0, 14, false, 0},
    // ExtA
    {5, {{C::ExtA}}, 76, 12, 13, 72, 8, K::Amount, 3, 15, true, 0},
    {5, {{C::ExtA}}, 102, 12, 13, 88, 8, K::Amount, 3, 16, true, 0},
    {5, {{C::ExtA}}, 128, 12, 13, 104, 8, K::Amount, 3, 17, true, 0},
    {5, {{C::ExtA}}, 154, 12, 13, 120, 8, K::Amount, 3, 18, true, 0},
    // before insert
    {6, {{C::BeforeInsert}}, 0, 0, 13, 48, 2, K::ComboByKind, 0, 9, false, 0},
};

}  // namespace

const SectionMap kMapTrasfI{"QUADROI_", "TrasfI", 808, kTrasfI,
    SectionTarget{.table = 13, .markPos = 46, .presentPos = 150}};

}  // namespace ctb
