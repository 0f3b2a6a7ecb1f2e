// Field maps of module QUADRON_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

// Three written amounts are each followed by a step whose condition tests that same target. Step 3
// checks 2436 (filled from source 292 in step 2), step 5 checks 2188 (step 4) and step 7 checks
// 2240 (step 6). Each such step writes constant 1 as a 2-byte integer 4 bytes below the tested
// amount, at 2432, 2184 and 2236, so the writing step stays ahead of its test in array order. Step
// 8 instead tests integer 3260, which no entry here writes. Like step 3, step 8 is unregistered
// with field 0. Flag-guarded runs mostly start 2 past their flag, as 844 then 846.
constexpr MapEntry kTrasfN[] = {
    // ExtB
    {1, {{C::ExtB}}, 76, 12, 18, 2104, 8, K::Amount, 3, 126, true, 0},
    {1, {{C::ExtB}}, 268, 12, 18, 2120, 8, K::Amount, 3, 127, true, 0},
    // always
    {2, {{C::Always}}, 100, 12, 18, 2416, 8, K::Amount, 3, 147, true, 0},
    {2, {{C::Always}}, 124, 12, 18, 2168, 8, K::Amount, 3, 130, true, 0},
    {2, {{C::Always}}, 148, 12, 18, 2204, 8, K::Amount, 3, 133, true, 0},
    {2, {{C::Always}}, 172, 12, 18, 2220, 8, K::Amount, 3, 134, true, 0},
    {2, {{C::Always}}, 196, 12, 18, 2256, 8, K::Amount, 3, 137, true, 0},
    {2, {{C::Always}}, 244, 12, 18, 2468, 8, K::Amount, 3, 151, true, 0},
    {2, {{C::Always}}, 292, 12, 18, 2436, 8, K::Amount, 3, 149, true, 0},
    // target 2436 not 0
    {3, {{C::TargetNonZero, 2436}}, 0, 0, 18, 2432, 2, K::ConstInteger, 0, 0, false, 1},
    // always
    {4, {{C::Always}}, 316, 12, 18, 2188, 8, K::Amount, 3, 132, true, 0},
    // target 2188 not 0
    {5, {{C::TargetNonZero, 2188}}, 0, 0, 18, 2184, 2, K::ConstInteger, 0, 131, true, 1},
    // always
    {6, {{C::Always}}, 340, 12, 18, 2240, 8, K::Amount, 3, 136, true, 0},
    // target 2240 not 0
    {7, {{C::TargetNonZero, 2240}}, 0, 0, 18, 2236, 2, K::ConstInteger, 0, 135, true, 1},
    // target integer 3260 is 0
    {8, {{C::TargetIntZero, 3260}}, 364, 12, 18, 2272, 8, K::Amount, 3, 0, false, 0},
    // always
    {9, {{C::Always}}, 388, 12, 18, 2484, 8, K::Amount, 3, 152, true, 0},
    {9, {{C::Always}}, 412, 12, 18, 1988, 8, K::Amount, 3, 118, true, 0},
    {9, {{C::Always}}, 436, 12, 18, 2004, 8, K::Amount, 3, 119, true, 0},
    {9, {{C::Always}}, 460, 12, 18, 2020, 8, K::Amount, 3, 120, true, 0},
    {9, {{C::Always}}, 484, 12, 18, 2036, 8, K::Amount, 3, 121, true, 0},
    // ExtA
    {10, {{C::ExtA}}, 2028, 12, 18, 84, 8, K::Amount, 3, 12, true, 0},
    {10, {{C::ExtA}}, 508, 12, 18, 180, 8, K::Amount, 3, 18, true, 0},
    {10, {{C::ExtA}}, 532, 12, 18, 1796, 8, K::Amount, 3, 106, true, 0},
    {10, {{C::ExtA}}, 556, 12, 18, 1892, 8, K::Amount, 3, 112, true, 0},
    {10, {{C::ExtA}}, 580, 12, 18, 420, 8, K::Amount, 3, 33, true, 0},
    {10, {{C::ExtA}}, 604, 12, 18, 1940, 8, K::Amount, 3, 115, true, 0},
    {10, {{C::ExtA}}, 628, 12, 18, 516, 8, K::Amount, 3, 39, true, 0},
    {10, {{C::ExtA}}, 652, 12, 18, 564, 8, K::Amount, 3, 42, true, 0},
    {10, {{C::ExtA}}, 676, 12, 18, 612, 8, K::Amount, 3, 45, true, 0},
    {10, {{C::ExtA}}, 700, 12, 18, 660, 8, K::Amount, 3, 48, true, 0},
    {10, {{C::ExtA}}, 724, 12, 18, 2288, 8, K::Amount, 3, 139, true, 0},
    {10, {{C::ExtA}}, 772, 12, 18, 708, 8, K::Amount, 3, 51, true, 0},
    {10, {{C::ExtA}}, 796, 12, 18, 1812, 8, K::Amount, 3, 107, true, 0},
    {10, {{C::ExtA}}, 820, 12, 18, 436, 8, K::Amount, 3, 34, true, 0},
    // new or flag 844
    {11, {{C::NewOrSourceFlag, 844, 1}}, 1980, 12, 18, 52, 8, K::Amount, 3, 10, true, 0},
    {11, {{C::NewOrSourceFlag, 844, 1}}, 846, 12, 18, 1828, 8, K::Amount, 3, 108, true, 0},
    {11, {{C::NewOrSourceFlag, 844, 1}}, 870, 12, 18, 1908, 8, K::Amount, 3, 113, true, 0},
    {11, {{C::NewOrSourceFlag, 844, 1}}, 894, 12, 18, 452, 8, K::Amount, 3, 35, true, 0},
    {11, {{C::NewOrSourceFlag, 844, 1}}, 918, 12, 18, 1956, 8, K::Amount, 3, 116, true, 0},
    {11, {{C::NewOrSourceFlag, 844, 1}}, 942, 12, 18, 532, 8, K::Amount, 3, 40, true, 0},
    {11, {{C::NewOrSourceFlag, 844, 1}}, 966, 12, 18, 580, 8, K::Amount, 3, 43, true, 0},
    {11, {{C::NewOrSourceFlag, 844, 1}}, 990, 12, 18, 628, 8, K::Amount, 3, 46, true, 0},
    {11, {{C::NewOrSourceFlag, 844, 1}}, 1014, 12, 18, 676, 8, K::Amount, 3, 49, true, 0},
    {11, {{C::NewOrSourceFlag, 844, 1}}, 1038, 12, 18, 2304, 8, K::Amount, 3, 140, true, 0},
    {11, {{C::NewOrSourceFlag, 844, 1}}, 1086, 12, 18, 724, 8, K::Amount, 3, 52, true, 0},
    // new or flag 1110
    {12, {{C::NewOrSourceFlag, 1110, 1}}, 1112, 12, 18, 1844, 8, K::Amount, 3, 109, true, 0},
    {12, {{C::NewOrSourceFlag, 1110, 1}}, 1136, 12, 18, 468, 8, K::Amount, 3, 36, true, 0},
    // new or flag 1160
    {13, {{C::NewOrSourceFlag, 1160, 1}}, 2052, 12, 18, 116, 8, K::Amount, 3, 14, true, 0},
    {13, {{C::NewOrSourceFlag, 1160, 1}}, 1162, 12, 18, 212, 8, K::Amount, 3, 20, true, 0},
    {13, {{C::NewOrSourceFlag, 1160, 1}}, 1186, 12, 18, 1860, 8, K::Amount, 3, 110, true, 0},
    {13, {{C::NewOrSourceFlag, 1160, 1}}, 1210, 12, 18, 1924, 8, K::Amount, 3, 114, true, 0},
    {13, {{C::NewOrSourceFlag, 1160, 1}}, 1234, 12, 18, 484, 8, K::Amount, 3, 37, true, 0},
    {13, {{C::NewOrSourceFlag, 1160, 1}}, 1258, 12, 18, 1972, 8, K::Amount, 3, 117, true, 0},
    {13, {{C::NewOrSourceFlag, 1160, 1}}, 1282, 12, 18, 548, 8, K::Amount, 3, 41, true, 0},
    {13, {{C::NewOrSourceFlag, 1160, 1}}, 1306, 12, 18, 644, 8, K::Amount, 3, 47, true, 0},
    {13, {{C::NewOrSourceFlag, 1160, 1}}, 1330, 12, 18, 692, 8, K::Amount, 3, 50, true, 0},
    {13, {{C::NewOrSourceFlag, 1160, 1}}, 1354, 12, 18, 2320, 8, K::Amount, 3, 141, true, 0},
    {13, {{C::NewOrSourceFlag, 1160, 1}}, 1402, 12, 18, 740, 8, K::Amount, 3, 53, true, 0},
    // new or flag 1426
    {14, {{C::NewOrSourceFlag, 1426, 1}}, 2004, 12, 18, 68, 8, K::Amount, 3, 11, true, 0},
    {14, {{C::NewOrSourceFlag, 1426, 1}}, 1428, 12, 18, 1876, 8, K::Amount, 3, 111, true, 0},
    {14, {{C::NewOrSourceFlag, 1426, 1}}, 1452, 12, 18, 500, 8, K::Amount, 3, 38, true, 0},
    // always
    {15, {{C::Always}}, 1668, 12, 18, 2384, 8, K::Amount, 3, 145, true, 0},
    {15, {{C::Always}}, 1908, 12, 18, 2400, 8, K::Amount, 3, 146, true, 0},
    {15, {{C::Always}}, 220, 12, 18, 2452, 8, K::Amount, 3, 150, true, 0},
    // ExtA
    {16, {{C::ExtA}}, 748, 12, 18, 2684, 8, K::Amount, 3, 166, true, 0},
    // new or flag 844
    {17, {{C::NewOrSourceFlag, 844, 1}}, 1062, 12, 18, 2700, 8, K::Amount, 3, 167, true, 0},
    // new or flag 1160
    {18, {{C::NewOrSourceFlag, 1160, 1}}, 1378, 12, 18, 2716, 8, K::Amount, 3, 168, true, 0},
    // before insert
    {19, {{C::BeforeInsert}}, 0, 0, 18, 48, 2, K::ComboByKind, 0, 9, false, 0},
};

}  // namespace

// kMapTrasfN binds section "TrasfN" to table 18, the table in every kTrasfN entry. Several sources
// skipped inside a run are mapped in later steps. Source 748, missing between 724 and 772 in step
// 10, comes in step 16. Sources 1062 and 1378, missing from steps 11 and 13, come in steps 17 and
// 18 under the same flags 844 and 1160. The three land at 2684, 2700 and 2716 as fields 166 to
// 168. Steps 10, 11, 13 and 14 each open with a source far past their run: 2028, 1980, 2052 and
// 2004.
const SectionMap kMapTrasfN{"QUADRON_", "TrasfN", 812, kTrasfN,
    SectionTarget{.table = 18, .markPos = 46, .presentPos = 164}};

}  // namespace ctb
