// Field maps of module QUADROO_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

// Source positions run 24 bytes apart from 74, with 98 and 172 not read. Flag position 146 lies 2
// bytes before the first amount it guards, at 148. Steps 3 and 4 each hold two runs of nine. In
// step 4, sources 652 to 844 go to targets 228 to 1252, 128 apart, as fields 21 to 85, 8 apart.
// Its second run, 868 to 1060, lands 16 higher and one field on: 868 goes to 244 as field 22. Step
// 3 follows this layout except that its first two targets, 180 and 292, are 112 apart.
constexpr MapEntry kTrasfO[] = {
    // always
    {1, {{C::Always}}, 74, 12, 19, 52, 8, K::Amount, 3, 10, true, 0},
    {1, {{C::Always}}, 122, 12, 19, 68, 8, K::Amount, 3, 11, true, 0},
    // new or flag 146
    {2, {{C::NewOrSourceFlag, 146, 1}}, 148, 12, 19, 84, 8, K::Amount, 3, 12, true, 0},
    {2, {{C::NewOrSourceFlag, 146, 1}}, 196, 12, 19, 100, 8, K::Amount, 3, 13, true, 0},
    // ExtA
    {3, {{C::ExtA}}, 220, 12, 19, 180, 8, K::Amount, 3, 18, true, 0},
    {3, {{C::ExtA}}, 244, 12, 19, 292, 8, K::Amount, 3, 25, true, 0},
    {3, {{C::ExtA}}, 268, 12, 19, 420, 8, K::Amount, 3, 33, true, 0},
    {3, {{C::ExtA}}, 292, 12, 19, 548, 8, K::Amount, 3, 41, true, 0},
    {3, {{C::ExtA}}, 316, 12, 19, 676, 8, K::Amount, 3, 49, true, 0},
    {3, {{C::ExtA}}, 340, 12, 19, 804, 8, K::Amount, 3, 57, true, 0},
    {3, {{C::ExtA}}, 364, 12, 19, 932, 8, K::Amount, 3, 65, true, 0},
    {3, {{C::ExtA}}, 388, 12, 19, 1060, 8, K::Amount, 3, 73, true, 0},
    {3, {{C::ExtA}}, 412, 12, 19, 1188, 8, K::Amount, 3, 81, true, 0},
    {3, {{C::ExtA}}, 436, 12, 19, 196, 8, K::Amount, 3, 19, true, 0},
    {3, {{C::ExtA}}, 460, 12, 19, 308, 8, K::Amount, 3, 26, true, 0},
    {3, {{C::ExtA}}, 484, 12, 19, 436, 8, K::Amount, 3, 34, true, 0},
    {3, {{C::ExtA}}, 508, 12, 19, 564, 8, K::Amount, 3, 42, true, 0},
    {3, {{C::ExtA}}, 532, 12, 19, 692, 8, K::Amount, 3, 50, true, 0},
    {3, {{C::ExtA}}, 556, 12, 19, 820, 8, K::Amount, 3, 58, true, 0},
    {3, {{C::ExtA}}, 580, 12, 19, 948, 8, K::Amount, 3, 66, true, 0},
    {3, {{C::ExtA}}, 604, 12, 19, 1076, 8, K::Amount, 3, 74, true, 0},
    {3, {{C::ExtA}}, 628, 12, 19, 1204, 8, K::Amount, 3, 82, true, 0},
    // always
    {4, {{C::Always}}, 652, 12, 19, 228, 8, K::Amount, 3, 21, true, 0},
    {4, {{C::Always}}, 676, 12, 19, 356, 8, K::Amount, 3, 29, true, 0},
    {4, {{C::Always}}, 700, 12, 19, 484, 8, K::Amount, 3, 37, true, 0},
    {4, {{C::Always}}, 724, 12, 19, 612, 8, K::Amount, 3, 45, true, 0},
    {4, {{C::Always}}, 748, 12, 19, 740, 8, K::Amount, 3, 53, true, 0},
    {4, {{C::Always}}, 772, 12, 19, 868, 8, K::Amount, 3, 61, true, 0},
    {4, {{C::Always}}, 796, 12, 19, 996, 8, K::Amount, 3, 69, true, 0},
    {4, {{C::Always}}, 820, 12, 19, 1124, 8, K::Amount, 3, 77, true, 0},
    {4, {{C::Always}}, 844, 12, 19, 1252, 8, K::Amount, 3, 85, true, 0},
    {4, {{C::Always}}, 868, 12, 19, 244, 8, K::Amount, 3, 22, true, 0},
    {4, {{C::Always}}, 892, 12, 19, 372, 8, K::Amount, 3, 30, true, 0},
    {4, {{C::Always}}, 916, 12, 19, 500, 8, K::Amount, 3, 38, true, 0},
    {4, {{C::Always}}, 940, 12, 19, 628, 8, K::Amount, 3, 46, true, 0},
    {4, {{C::Always}}, 964, 12, 19, 756, 8, K::Amount, 3, 54, true, 0},
    {4, {{C::Always}}, 988, 12, 19, 884, 8, K::Amount, 3, 62, true, 0},
    {4, {{C::Always}}, 1012, 12, 19, 1012, 8, K::Amount, 3, 70, true, 0},
    {4, {{C::Always}}, 1036, 12, 19, 1140, 8, K::Amount, 3, 78, true, 0},
    {4, {{C::Always}}, 1060, 12, 19, 1268, 8, K::Amount, 3, 86, true, 0},
    // before insert
    {5, {{C::BeforeInsert}}, 0, 0, 19, 48, 2, K::ComboByKind, 0, 9, false, 0},
};

}  // namespace

// kMapTrasfO points at table 19, matching every entry in kTrasfO, with markPos 46. Its single
// BeforeInsert entry reads no source range, writes target 48 as field 9 and is not registered.
// This is the same layout as the closing entries of kTrasfM and kTrasfN.
const SectionMap kMapTrasfO{"QUADROO_", "TrasfO", 813, kTrasfO,
    SectionTarget{.table = 19, .markPos = 46, .presentPos = 166}};

}  // namespace ctb
