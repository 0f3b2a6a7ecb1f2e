// Field maps of module QUADROK_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

constexpr MapEntry kTrasfK[] = {
    // taxation flag
    {1, {{C::Always}}, 0, 0, 15, 0, 0, K::ResetTaxFlag, 0, 0, false, 0},
    // always
    {2, {{C::Always}}, 74, 12, 15, 44, 8, K::Amount, 3, 8, true, 0},
    // new or flag 98
    {3, {{C::NewOrSourceFlag, 98, 1}}, 100, 12, 15, 60, 8, K::Amount, 3, 9, true, 0},
    // new record
    {4, {{C::NewRecord}}, 0, 0, 15, 80, 2, K::ConstCombo, 0, 11, true, 4},
    {4, {{C::NewRecord}}, 0, 0, 15, 100, 2, K::ConstCombo, 0, 13, true, 4},
    {4, {{C::NewRecord}}, 0, 0, 15, 120, 2, K::ConstCombo, 0, 15, true, 4},
    {4, {{C::NewRecord}}, 0, 0, 15, 140, 2, K::ConstCombo, 0, 17, true, 4},
    {4, {{C::NewRecord}}, 0, 0, 15, 160, 2, K::ConstCombo, 0, 19, true, 4},
    // taxation check
    {5, {{C::ExtA}, {C::ExistingRecord}}, 124, 1, 15, 80, 2, K::TaxCheck, 0, 11, false, 0},
    {5, {{C::ExtA}, {C::ExistingRecord}}, 150, 1, 15, 100, 2, K::TaxCheck, 0, 13, false, 0},
    {5, {{C::ExtA}, {C::ExistingRecord}}, 176, 1, 15, 120, 2, K::TaxCheck, 0, 15, false, 0},
    {5, {{C::ExtA}, {C::ExistingRecord}}, 202, 1, 15, 140, 2, K::TaxCheck, 0, 17, false, 0},
    // ExtA
    {6, {{C::ExtA}}, 126, 12, 15, 84, 8, K::Amount, 3, 12, true, 0},
    {6, {{C::ExtA}}, 152, 12, 15, 104, 8, K::Amount, 3, 14, true, 0},
    {6, {{C::ExtA}}, 178, 12, 15, 124, 8, K::Amount, 3, 16, true, 0},
    {6, {{C::ExtA}}, 204, 12, 15, 144, 8, K::Amount, 3, 18, true, 0},
};

}  // namespace

const SectionMap kMapTrasfK{"QUADROK_", "TrasfK", 809, kTrasfK,
    SectionTarget{.table = 15, .markPos = 42, .presentPos = 154}};

}  // namespace ctb
