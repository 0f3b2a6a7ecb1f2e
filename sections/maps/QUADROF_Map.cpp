// Field maps of module QUADROF_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

constexpr MapEntry kTrasfF[] = {
    // always
    {1, {{C::Always}}, 74, 12, 10, 48, 8, K::Amount, 3, 9, true, 0},
    // new or flag 98
    {2, {{C::NewOrSourceFlag, 98, 1}}, 100, 12, 10, 64, 8, K::Amount, 3, 10, true, 0},
    // new record
    {3, {{C::NewRecord}}, 0, 0, 10, 84, 2, K::ConstCombo, 0, 12, true, 4},
    {3, {{C::NewRecord}}, 0, 0, 10, 104, 2, K::ConstCombo, 0, 14, true, 4},
    {3, {{C::NewRecord}}, 0, 0, 10, 124, 2, K::ConstCombo, 0, 16, true, 4},
    {3, {{C::NewRecord}}, 0, 0, 10, 144, 2, K::ConstCombo, 0, 18, true, 4},
    {3, {{C::NewRecord}}, 0, 0, 10, 164, 2, K::ConstCombo, 0, 20, true, 4},
    // taxation flag
    {4, {{C::Always}}, 0, 0, 10, 0, 0, K::ResetTaxFlag, 0, 0, false, 0},
    // taxation check
    {5, {{C::ExtA}, {C::ExistingRecord}}, 124, 1, 10, 84, 2, K::TaxCheck, 0, 12, false, 0},
    {5, {{C::ExtA}, {C::ExistingRecord}}, 150, 1, 10, 104, 2, K::TaxCheck, 0, 14, false, 0},
    {5, {{C::ExtA}, {C::ExistingRecord}}, 176, 1, 10, 124, 2, K::TaxCheck, 0, 16, false, 0},
    {5, {{C::ExtA}, {C::ExistingRecord}}, 202, 1, 10, 144, 2, K::TaxCheck, 0, 18, false, 0},
    // ExtA
    {6, {{C::ExtA}}, 126, 12, 10, 88, 8, K::Amount, 3, 13, true, 0},
    {6, {{C::ExtA}}, 152, 12, 10, 108, 8, K::Amount, 3, 15, true, 0},
    {6, {{C::ExtA}}, 178, 12, 10, 128, 8, K::Amount, 3, 17, true, 0},
    {6, {{C::ExtA}}, 204, 12, 10, 148, 8, K::Amount, 3, 19, true, 0},
    // before insert
    {7, {{C::BeforeInsert}}, 0, 0, 10, 44, 2, K::ComboByKind, 0, 8, false, 0},
};

}  // namespace

const SectionMap kMapTrasfF{"QUADROF_", "TrasfF", 805, kTrasfF,
    SectionTarget{.table = 10, .markPos = 42, .presentPos = 148}};

}  // namespace ctb
