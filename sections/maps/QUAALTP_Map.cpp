// Field maps of module QUAALTP_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

constexpr MapEntry kTrasfCambi[] = {
    // ExtA
    {1, {{C::ExtA}}, 74, 12, 34, 50, 8, K::Amount, 3, 9, true, 0},
    // always
    {2, {{C::Always}}, 98, 12, 34, 66, 8, K::Amount, 3, 10, true, 0},
    {2, {{C::Always}}, 122, 12, 34, 82, 8, K::Amount, 3, 11, true, 0},
    // ExtA
    {3, {{C::ExtA}}, 146, 12, 34, 214, 8, K::Amount, 3, 20, true, 0},
    // always
    {4, {{C::Always}}, 170, 12, 34, 230, 8, K::Amount, 3, 21, true, 0},
    {4, {{C::Always}}, 194, 12, 34, 246, 8, K::Amount, 3, 22, true, 0},
    // before insert
    {5, {{C::BeforeInsert}}, 0, 0, 34, 46, 2, K::ComboByKind, 0, 0, false, 0},
};

}  // namespace

const SectionMap kMapTrasfCambi{"QUAALTP_", "TrasfCambi", 821, kTrasfCambi,
    SectionTarget{.table = 34, .markPos = 374, .presentPos = 172}};

}  // namespace ctb
