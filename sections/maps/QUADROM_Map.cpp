// Field maps of module QUADROM_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

// Sources are read 24 bytes apart and mostly in threes whose targets move together. Sources 74, 98
// and 122 go to 52, 1316 and 196 as fields 10, 76 and 19. The next three, 146, 170 and 194, go to
// 68, 1332 and 212 as fields 11, 77 and 20: each target is 16 higher and each field one higher.
// Step 2 (ExtA, sources 290 to 554) sits between two Always steps, so step order does not follow
// source order.
constexpr MapEntry kTrasfM[] = {
    // always
    {1, {{C::Always}}, 74, 12, 17, 52, 8, K::Amount, 3, 10, true, 0},
    {1, {{C::Always}}, 98, 12, 17, 1316, 8, K::Amount, 3, 76, true, 0},
    {1, {{C::Always}}, 122, 12, 17, 196, 8, K::Amount, 3, 19, true, 0},
    // ExtA
    {2, {{C::ExtA}}, 290, 12, 17, 132, 8, K::Amount, 3, 15, true, 0},
    {2, {{C::ExtA}}, 314, 12, 17, 1396, 8, K::Amount, 3, 81, true, 0},
    {2, {{C::ExtA}}, 338, 12, 17, 276, 8, K::Amount, 3, 24, true, 0},
    {2, {{C::ExtA}}, 362, 12, 17, 1124, 8, K::Amount, 3, 64, true, 0},
    {2, {{C::ExtA}}, 386, 12, 17, 1412, 8, K::Amount, 3, 82, true, 0},
    {2, {{C::ExtA}}, 410, 12, 17, 1156, 8, K::Amount, 3, 66, true, 0},
    {2, {{C::ExtA}}, 434, 12, 17, 148, 8, K::Amount, 3, 16, true, 0},
    {2, {{C::ExtA}}, 458, 12, 17, 1428, 8, K::Amount, 3, 83, true, 0},
    {2, {{C::ExtA}}, 482, 12, 17, 292, 8, K::Amount, 3, 25, true, 0},
    {2, {{C::ExtA}}, 506, 12, 17, 1140, 8, K::Amount, 3, 65, true, 0},
    {2, {{C::ExtA}}, 530, 12, 17, 1444, 8, K::Amount, 3, 84, true, 0},
    {2, {{C::ExtA}}, 554, 12, 17, 1172, 8, K::Amount, 3, 67, true, 0},
    // always
    {3, {{C::Always}}, 146, 12, 17, 68, 8, K::Amount, 3, 11, true, 0},
    {3, {{C::Always}}, 170, 12, 17, 1332, 8, K::Amount, 3, 77, true, 0},
    {3, {{C::Always}}, 194, 12, 17, 212, 8, K::Amount, 3, 20, true, 0},
    {3, {{C::Always}}, 218, 12, 17, 100, 8, K::Amount, 3, 13, true, 0},
    {3, {{C::Always}}, 242, 12, 17, 1364, 8, K::Amount, 3, 79, true, 0},
    {3, {{C::Always}}, 266, 12, 17, 244, 8, K::Amount, 3, 22, true, 0},
    {3, {{C::Always}}, 578, 12, 17, 164, 8, K::Amount, 3, 17, true, 0},
    {3, {{C::Always}}, 602, 12, 17, 1460, 8, K::Amount, 3, 85, true, 0},
    {3, {{C::Always}}, 626, 12, 17, 308, 8, K::Amount, 3, 26, true, 0},
    {3, {{C::Always}}, 650, 12, 17, 484, 8, K::Amount, 3, 37, true, 0},
    {3, {{C::Always}}, 674, 12, 17, 1524, 8, K::Amount, 3, 89, true, 0},
    {3, {{C::Always}}, 698, 12, 17, 580, 8, K::Amount, 3, 43, true, 0},
    // ExtA
    {4, {{C::ExtA}}, 722, 12, 17, 500, 8, K::Amount, 3, 38, true, 0},
    {4, {{C::ExtA}}, 746, 12, 17, 1540, 8, K::Amount, 3, 90, true, 0},
    {4, {{C::ExtA}}, 770, 12, 17, 596, 8, K::Amount, 3, 44, true, 0},
    // before insert
    {5, {{C::BeforeInsert}}, 0, 0, 17, 48, 2, K::ComboByKind, 0, 9, false, 0},
};

}  // namespace

// kMapTrasfM names table 17, the table in every kTrasfM entry. Like kMapTrasfJ it uses markPos 46,
// where kMapTrasfL uses 42. Its closing BeforeInsert entry reads no source range, writes a
// ComboByKind value to target 48 as field 9, and is not registered.
const SectionMap kMapTrasfM{"QUADROM_", "TrasfM", 811, kTrasfM,
    SectionTarget{.table = 17, .markPos = 46, .presentPos = 160}};

}  // namespace ctb
