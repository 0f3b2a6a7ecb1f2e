// Field maps of module QUADROS_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

constexpr MapEntry kTrasfS[] = {
    // ExtA
    {1, {{C::ExtA}}, 74, 12, 23, 46, 8, K::Amount, 3, 8, true, 0},
    {1, {{C::ExtA}}, 98, 12, 23, 62, 8, K::Amount, 3, 9, true, 0},
    // always
    {2, {{C::Always}}, 122, 12, 23, 78, 8, K::Amount, 3, 10, true, 0},
    {2, {{C::Always}}, 146, 12, 23, 94, 8, K::Amount, 3, 11, true, 0},
};

}  // namespace

const SectionMap kMapTrasfS{"QUADROS_", "TrasfS", 826, kTrasfS,
    SectionTarget{.table = 23, .markPos = 302, .presentPos = 180}};

}  // namespace ctb
