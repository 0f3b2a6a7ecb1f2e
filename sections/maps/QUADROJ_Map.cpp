// Field maps of module QUADROJ_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

// Entries are grouped by step number, which rises from 1 to 8 down the array. Steps 1 to 3 differ
// only in the code value their condition tests (5, 11 or 15). Each of them reads source 74, length
// 2, the same range its condition names, into target 48 as field 9. Amounts read 12 source bytes
// in steps 4 and 5 but 13 bytes, spaced 26 apart, in steps 6 and 7. Step 7 holds two interleaved
// amount runs: source 206 lands at target 252 as field 33, and source 830 at 268 as field 34. Step
// 6 continues the first run: 700 went to 1468 as field 109, then 726 goes to 1532 as field 113.
constexpr MapEntry kTrasfJ[] = {
    // source code 5
    {1, {{C::SourceCodeIs, 74, 2, 5}}, 74, 2, 14, 48, 2, K::Combo, 0, 9, true, 0},
    // source code 11
    {2, {{C::SourceCodeIs, 74, 2, 11}}, 74, 2, 14, 48, 2, K::Combo, 0, 9, true, 0},
    // source code 15
    {3, {{C::SourceCodeIs, 74, 2, 15}}, 74, 2, 14, 48, 2, K::Combo, 0, 9, true, 0},
    // always
    {4, {{C::Always}}, 78, 12, 14, 52, 8, K::Amount, 3, 10, true, 0},
    {4, {{C::Always}}, 102, 12, 14, 100, 8, K::Amount, 3, 13, true, 0},
    // new or flag 126
    {5, {{C::NewOrSourceFlag, 126, 1}}, 128, 12, 14, 68, 8, K::Amount, 3, 11, true, 0},
    {5, {{C::NewOrSourceFlag, 126, 1}}, 152, 12, 14, 116, 8, K::Amount, 3, 14, true, 0},
    // always
    {6, {{C::Always}}, 726, 13, 14, 1532, 8, K::Amount, 3, 113, true, 0},
    {6, {{C::Always}}, 752, 13, 14, 1596, 8, K::Amount, 3, 117, true, 0},
    {6, {{C::Always}}, 778, 13, 14, 1660, 8, K::Amount, 3, 121, true, 0},
    {6, {{C::Always}}, 804, 13, 14, 1724, 8, K::Amount, 3, 125, true, 0},
    // ExtA
    {7, {{C::ExtA}}, 176, 3, 14, 204, 2, K::Integer, 0, 21, true, 0},
    {7, {{C::ExtA}}, 182, 3, 14, 212, 2, K::Integer, 0, 23, true, 0},
    {7, {{C::ExtA}}, 188, 3, 14, 220, 2, K::Integer, 0, 25, true, 0},
    {7, {{C::ExtA}}, 194, 3, 14, 228, 2, K::Integer, 0, 27, true, 0},
    {7, {{C::ExtA}}, 200, 3, 14, 236, 2, K::Integer, 0, 29, true, 0},
    {7, {{C::ExtA}}, 206, 13, 14, 252, 8, K::Amount, 3, 33, true, 0},
    {7, {{C::ExtA}}, 232, 13, 14, 316, 8, K::Amount, 3, 37, true, 0},
    {7, {{C::ExtA}}, 258, 13, 14, 380, 8, K::Amount, 3, 41, true, 0},
    {7, {{C::ExtA}}, 284, 13, 14, 444, 8, K::Amount, 3, 45, true, 0},
    {7, {{C::ExtA}}, 310, 13, 14, 508, 8, K::Amount, 3, 49, true, 0},
    {7, {{C::ExtA}}, 336, 13, 14, 572, 8, K::Amount, 3, 53, true, 0},
    {7, {{C::ExtA}}, 362, 13, 14, 636, 8, K::Amount, 3, 57, true, 0},
    {7, {{C::ExtA}}, 388, 13, 14, 700, 8, K::Amount, 3, 61, true, 0},
    {7, {{C::ExtA}}, 414, 13, 14, 764, 8, K::Amount, 3, 65, true, 0},
    {7, {{C::ExtA}}, 440, 13, 14, 828, 8, K::Amount, 3, 69, true, 0},
    {7, {{C::ExtA}}, 466, 13, 14, 892, 8, K::Amount, 3, 73, true, 0},
    {7, {{C::ExtA}}, 492, 13, 14, 956, 8, K::Amount, 3, 77, true, 0},
    {7, {{C::ExtA}}, 518, 13, 14, 1020, 8, K::Amount, 3, 81, true, 0},
    {7, {{C::ExtA}}, 544, 13, 14, 1084, 8, K::Amount, 3, 85, true, 0},
    {7, {{C::ExtA}}, 570, 13, 14, 1148, 8, K::Amount, 3, 89, true, 0},
    {7, {{C::ExtA}}, 596, 13, 14, 1212, 8, K::Amount, 3, 93, true, 0},
    {7, {{C::ExtA}}, 622, 13, 14, 1276, 8, K::Amount, 3, 97, true, 0},
    {7, {{C::ExtA}}, 648, 13, 14, 1340, 8, K::Amount, 3, 101, true, 0},
    {7, {{C::ExtA}}, 674, 13, 14, 1404, 8, K::Amount, 3, 105, true, 0},
    {7, {{C::ExtA}}, 700, 13, 14, 1468, 8, K::Amount, 3, 109, true, 0},
    {7, {{C::ExtA}}, 830, 13, 14, 268, 8, K::Amount, 3, 34, true, 0},
    {7, {{C::ExtA}}, 856, 13, 14, 332, 8, K::Amount, 3, 38, true, 0},
    {7, {{C::ExtA}}, 882, 13, 14, 396, 8, K::Amount, 3, 42, true, 0},
    {7, {{C::ExtA}}, 908, 13, 14, 460, 8, K::Amount, 3, 46, true, 0},
    {7, {{C::ExtA}}, 934, 13, 14, 524, 8, K::Amount, 3, 50, true, 0},
    {7, {{C::ExtA}}, 960, 13, 14, 588, 8, K::Amount, 3, 54, true, 0},
    {7, {{C::ExtA}}, 986, 13, 14, 652, 8, K::Amount, 3, 58, true, 0},
    {7, {{C::ExtA}}, 1012, 13, 14, 716, 8, K::Amount, 3, 62, true, 0},
    {7, {{C::ExtA}}, 1038, 13, 14, 780, 8, K::Amount, 3, 66, true, 0},
    {7, {{C::ExtA}}, 1064, 13, 14, 844, 8, K::Amount, 3, 70, true, 0},
    {7, {{C::ExtA}}, 1090, 13, 14, 908, 8, K::Amount, 3, 74, true, 0},
    {7, {{C::ExtA}}, 1116, 13, 14, 972, 8, K::Amount, 3, 78, true, 0},
    {7, {{C::ExtA}}, 1142, 13, 14, 1036, 8, K::Amount, 3, 82, true, 0},
    {7, {{C::ExtA}}, 1168, 13, 14, 1100, 8, K::Amount, 3, 86, true, 0},
    {7, {{C::ExtA}}, 1194, 13, 14, 1164, 8, K::Amount, 3, 90, true, 0},
    {7, {{C::ExtA}}, 1220, 13, 14, 1228, 8, K::Amount, 3, 94, true, 0},
    {7, {{C::ExtA}}, 1246, 13, 14, 1292, 8, K::Amount, 3, 98, true, 0},
    {7, {{C::ExtA}}, 1272, 13, 14, 1356, 8, K::Amount, 3, 102, true, 0},
    {7, {{C::ExtA}}, 1298, 13, 14, 1420, 8, K::Amount, 3, 106, true, 0},
    {7, {{C::ExtA}}, 1324, 13, 14, 1484, 8, K::Amount, 3, 110, true, 0},
    // before insert
    {8, {{C::BeforeInsert}}, 0, 0, 14, 200, 2, K::ComboByKind, 0, 20, false, 0},
};

}  // namespace

// kMapTrasfJ ties section "TrasfJ" of module "QUADROJ_" to the kTrasfJ entries and to table 14,
// which every entry also names. Flag position 126 in step 5 lies 2 bytes before the first amount
// it guards, at 128. The closing step-8 entry reads no source range (0, 0) and is the only
// unregistered one. Its target 200 sits just below the step-7 integers at 204 to 236.
const SectionMap kMapTrasfJ{"QUADROJ_", "TrasfJ", 818, kTrasfJ,
    SectionTarget{.table = 14, .markPos = 46, .presentPos = 152}};

}  // namespace ctb
