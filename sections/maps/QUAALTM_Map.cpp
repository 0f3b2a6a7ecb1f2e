// Field maps of module QUAALTM_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

constexpr MapEntry kTrasfOneriPagati[] = {
    // always
    {1, {{C::Always}}, 74, 12, 33, 48, 8, K::Amount, 3, 9, true, 0},
    {1, {{C::Always}}, 98, 12, 33, 144, 8, K::Amount, 3, 15, true, 0},
    {1, {{C::Always}}, 122, 12, 33, 64, 8, K::Amount, 3, 10, true, 0},
    // ExtA
    {2, {{C::ExtA}}, 146, 12, 33, 96, 8, K::Amount, 3, 12, true, 0},
    {2, {{C::ExtA}}, 170, 12, 33, 160, 8, K::Amount, 3, 16, true, 0},
    {2, {{C::ExtA}}, 194, 12, 33, 832, 8, K::Amount, 3, 45, true, 0},
    {2, {{C::ExtA}}, 218, 12, 33, 848, 8, K::Amount, 3, 46, true, 0},
    // always
    {3, {{C::Always}}, 242, 12, 33, 112, 8, K::Amount, 3, 13, true, 0},
    {3, {{C::Always}}, 266, 12, 33, 176, 8, K::Amount, 3, 17, true, 0},
    {3, {{C::Always}}, 290, 12, 33, 208, 8, K::Amount, 3, 19, true, 0},
    {3, {{C::Always}}, 314, 12, 33, 304, 8, K::Amount, 3, 25, true, 0},
    // ExtA
    {4, {{C::ExtA}}, 338, 12, 33, 224, 8, K::Amount, 3, 20, true, 0},
    {4, {{C::ExtA}}, 362, 12, 33, 320, 8, K::Amount, 3, 26, true, 0},
};

}  // namespace

const SectionMap kMapTrasfOneriPagati{"QUAALTM_", "TrasfOneriPagati", 820, kTrasfOneriPagati,
    SectionTarget{.table = 33, .markPos = 46, .presentPos = 162}};

}  // namespace ctb
