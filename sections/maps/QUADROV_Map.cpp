// Field maps of module QUADROV_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

constexpr MapEntry kTrasfV[] = {
    // always
    {1, {{C::Always}}, 74, 12, 55, 290, 8, K::Amount, 0, 24, true, 0},
    {1, {{C::Always}}, 98, 12, 55, 1706, 8, K::Amount, 0, 114, true, 0},
    {1, {{C::Always}}, 122, 12, 55, 4158, 8, K::Amount, 3, 268, true, 0},
    {1, {{C::Always}}, 146, 12, 55, 4174, 8, K::Amount, 3, 269, true, 0},
    {1, {{C::Always}}, 170, 12, 55, 4190, 8, K::Amount, 3, 270, true, 0},
    {1, {{C::Always}}, 194, 12, 55, 4206, 8, K::Amount, 3, 271, true, 0},
    {1, {{C::Always}}, 218, 12, 55, 4222, 8, K::Amount, 3, 272, true, 0},
    {1, {{C::Always}}, 242, 12, 55, 4238, 8, K::Amount, 3, 273, true, 0},
    {1, {{C::Always}}, 266, 12, 55, 6318, 8, K::Amount, 0, 394, true, 0},
};

}  // namespace

const SectionMap kMapTrasfV{"QUADROV_", "TrasfV", 817, kTrasfV,
    SectionTarget{.table = 55, .markPos = 7002, .presentPos = 176}};

}  // namespace ctb
