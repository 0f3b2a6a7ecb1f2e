// Field maps of module FRONTE_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

// Entries run in step order from 1 to 13, and each names table 1 except the step 13 entry, which
// names table 88. Steps 2 and 3 write the same target 390, field 28, under flag conditions named
// as opposites. Step 2 copies source byte 100. Step 3 puts constant 4 with no source (pos and len
// 0). Step 11 holds only Register entries, 17 in all: one for each nonzero field of steps 1, 6 and
// 9, and for step 4's fields except 29. Step 12 writes constant 1 to target 1942, field 103, the
// slot step 7 fills from source byte 1172 under the same condition.
constexpr MapEntry kCreaTestata[] = {
    // identity
    {1, {{C::Always}}, 96, 1, 1, 1936, 2, K::Combo, 0, 101, false, 0},
    {1, {{C::Always}}, 98, 1, 1, 244, 2, K::Combo, 0, 22, false, 0},
    {1, {{C::Always}}, 40, 8, 1, 206, 8, K::Date, 0, 0, false, 0},
    {1, {{C::Always}}, 56, 8, 1, 222, 8, K::Date, 0, 0, false, 0},
    {1, {{C::Always}}, 72, 1, 1, 238, 1, K::Flag, 0, 20, false, 0},
    {1, {{C::Always}}, 6, 16, 1, 248, 16, K::TrimmedText, 0, 23, false, 0},
    {1, {{C::Always}}, 38, 1, 1, 150, 1, K::Text, 0, 8, false, 0},
    {1, {{C::Always}}, 74, 11, 1, 280, 11, K::NumericText, 0, 24, false, 0},
    // S flag not set
    {2, {{C::FlagSNotX}}, 100, 1, 1, 390, 2, K::Combo, 0, 28, false, 0},
    // S flag set
    {3, {{C::FlagSX}}, 0, 0, 1, 390, 2, K::ConstCombo, 0, 28, false, 4},
    // identity
    {4, {{C::Always}}, 102, 1, 1, 394, 2, K::Combo, 0, 29, false, 0},
    {4, {{C::Always}}, 1174, 14, 1, 302, 14, K::TrimmedText, 0, 25, false, 0},
    {4, {{C::Always}}, 1202, 14, 1, 330, 14, K::TrimmedText, 0, 26, false, 0},
    {4, {{C::Always}}, 108, 16, 1, 358, 16, K::Text, 0, 27, false, 0},
    {4, {{C::Always}}, 104, 1, 1, 1526, 1, K::Flag, 0, 80, false, 0},
    {4, {{C::Always}}, 106, 1, 1, 1800, 1, K::Flag, 0, 0, false, 0},
    // flag 240
    {5, {{C::SourceFlagX, 240, 1}}, 242, 6, 1, 1528, 6, K::Text, 0, 81, true, 0},
    {5, {{C::SourceFlagX, 240, 1}}, 254, 60, 1, 1540, 60, K::Text, 0, 82, true, 0},
    // identity
    {6, {{C::Always}}, 374, 1, 1, 1940, 1, K::Flag, 0, 102, false, 0},
    {6, {{C::Always}}, 140, 50, 1, 1696, 50, K::TextAsIs, 0, 94, false, 0},
    // taxpayer kind not 3
    {7, {{C::SourceKindNot3}}, 434, 60, 1, 714, 60, K::Text, 0, 42, true, 0},
    {7, {{C::SourceKindNot3}}, 554, 24, 1, 570, 24, K::Text, 0, 38, true, 0},
    {7, {{C::SourceKindNot3}}, 602, 3, 1, 668, 3, K::NumericText, 0, 40, true, 0},
    {7, {{C::SourceKindNot3}}, 608, 25, 1, 618, 25, K::Text, 0, 39, true, 0},
    {7, {{C::SourceKindNot3}}, 658, 20, 1, 674, 20, K::Text, 0, 41, true, 0},
    {7, {{C::SourceKindNot3}}, 1172, 1, 1, 1942, 2, K::Combo, 0, 103, true, 0},
    {7, {{C::SourceKindNot3}}, 1024, 35, 1, 1050, 35, K::Text, 0, 51, true, 0},
    {7, {{C::SourceKindNot3}}, 1094, 4, 1, 982, 4, K::Text, 0, 48, true, 0},
    {7, {{C::SourceKindNot3}}, 1102, 28, 1, 990, 28, K::Text, 0, 49, true, 0},
    {7, {{C::SourceKindNot3}}, 1158, 5, 1, 1120, 5, K::NumericText, 0, 52, true, 0},
    {7, {{C::SourceKindNot3}}, 1168, 2, 1, 1046, 2, K::Text, 0, 50, true, 0},
    // taxpayer kind 3
    {8, {{C::SourceKindIs3}}, 698, 20, 1, 398, 20, K::Text, 0, 30, true, 0},
    {8, {{C::SourceKindIs3}}, 738, 20, 1, 438, 20, K::Text, 0, 31, true, 0},
    {8, {{C::SourceKindIs3}}, 778, 3, 1, 478, 3, K::NumericText, 0, 32, true, 0},
    {8, {{C::SourceKindIs3}}, 784, 8, 1, 484, 8, K::NumericText, 0, 33, true, 0},
    {8, {{C::SourceKindIs3}}, 800, 1, 1, 500, 1, K::ComboText, 0, 34, true, 0},
    {8, {{C::SourceKindIs3}}, 802, 4, 1, 502, 4, K::Text, 0, 35, true, 0},
    {8, {{C::SourceKindIs3}}, 810, 28, 1, 510, 28, K::Text, 0, 36, true, 0},
    {8, {{C::SourceKindIs3}}, 866, 2, 1, 566, 2, K::Text, 0, 37, true, 0},
    {8, {{C::SourceKindIs3}}, 1020, 1, 1, 1946, 2, K::Combo, 0, 104, true, 0},
    // first address
    {9, {{C::Always}}, 872, 35, 1, 902, 35, K::Text, 0, 46, false, 0},
    {9, {{C::Always}}, 942, 4, 1, 834, 4, K::Text, 0, 43, false, 0},
    {9, {{C::Always}}, 950, 28, 1, 842, 28, K::Text, 0, 44, false, 0},
    {9, {{C::Always}}, 1006, 5, 1, 972, 5, K::NumericText, 0, 47, false, 0},
    {9, {{C::Always}}, 1016, 2, 1, 898, 2, K::Text, 0, 45, false, 0},
    // accounting kinds
    {10, {{C::Always}}, 0, 0, 1, 1688, 2, K::ComboByKind, 0, 92, false, 0},
    {10, {{C::Always}}, 0, 0, 1, 1692, 2, K::ComboByKind, 0, 93, false, 0},
    // registrations
    {11, {{C::Always}}, 0, 0, 1, 0, 0, K::Register, 0, 101, true, 0},
    {11, {{C::Always}}, 0, 0, 1, 0, 0, K::Register, 0, 22, true, 0},
    {11, {{C::Always}}, 0, 0, 1, 0, 0, K::Register, 0, 20, true, 0},
    {11, {{C::Always}}, 0, 0, 1, 0, 0, K::Register, 0, 23, true, 0},
    {11, {{C::Always}}, 0, 0, 1, 0, 0, K::Register, 0, 8, true, 0},
    {11, {{C::Always}}, 0, 0, 1, 0, 0, K::Register, 0, 24, true, 0},
    {11, {{C::Always}}, 0, 0, 1, 0, 0, K::Register, 0, 25, true, 0},
    {11, {{C::Always}}, 0, 0, 1, 0, 0, K::Register, 0, 26, true, 0},
    {11, {{C::Always}}, 0, 0, 1, 0, 0, K::Register, 0, 27, true, 0},
    {11, {{C::Always}}, 0, 0, 1, 0, 0, K::Register, 0, 80, true, 0},
    {11, {{C::Always}}, 0, 0, 1, 0, 0, K::Register, 0, 102, true, 0},
    {11, {{C::Always}}, 0, 0, 1, 0, 0, K::Register, 0, 94, true, 0},
    {11, {{C::Always}}, 0, 0, 1, 0, 0, K::Register, 0, 46, true, 0},
    {11, {{C::Always}}, 0, 0, 1, 0, 0, K::Register, 0, 43, true, 0},
    {11, {{C::Always}}, 0, 0, 1, 0, 0, K::Register, 0, 44, true, 0},
    {11, {{C::Always}}, 0, 0, 1, 0, 0, K::Register, 0, 47, true, 0},
    {11, {{C::Always}}, 0, 0, 1, 0, 0, K::Register, 0, 45, true, 0},
    // taxpayer kind not 3
    {12, {{C::SourceKindNot3}}, 0, 0, 1, 2298, 2, K::ConstCombo, 0, 121, false, 1},
    {12, {{C::SourceKindNot3}}, 0, 0, 1, 1942, 2, K::ConstCombo, 0, 103, false, 1},
    // control record
    {13, {{C::Always}}, 1230, 1, 88, 3232, 2, K::Combo, 0, 331, true, 0},
};

// Steps 1 to 4 each need both ByUserZero and a one-byte source flag, at 240, 376, 1022 or 870.
// Each re-copies source-to-target pairs already in kCreaTestata: step 1 takes that table's step 5
// plus 374→1940, step 2 its two TrimmedText pairs of step 4, step 3 its step 7 entries from source
// 1024 on, and step 4 all of its step 9 plus 1020→1946 from its step 8. Every entry here is
// registered, even pairs kCreaTestata leaves unregistered, such as 96→1936 and 374→1940. Step 5
// repeats those two entries with no condition.
constexpr MapEntry kAggiornaTestata[] = {
    // flag 240
    {1, {{C::ByUserZero}, {C::SourceFlagX, 240, 1}}, 242, 6, 1, 1528, 6, K::Text, 0, 81, true, 0},
    {1, {{C::ByUserZero}, {C::SourceFlagX, 240, 1}}, 254, 60, 1, 1540, 60, K::Text, 0, 82, true, 0},
    {1, {{C::ByUserZero}, {C::SourceFlagX, 240, 1}}, 374, 1, 1, 1940, 1, K::Flag, 0, 102, true, 0},
    // flag 376
    {2, {{C::ByUserZero}, {C::SourceFlagX, 376, 1}}, 1174, 14, 1, 302, 14, K::TrimmedText, 0, 25, true, 0},
    {2, {{C::ByUserZero}, {C::SourceFlagX, 376, 1}}, 1202, 14, 1, 330, 14, K::TrimmedText, 0, 26, true, 0},
    // flag 1022
    {3, {{C::ByUserZero}, {C::SourceFlagX, 1022, 1}}, 1024, 35, 1, 1050, 35, K::Text, 0, 51, true, 0},
    {3, {{C::ByUserZero}, {C::SourceFlagX, 1022, 1}}, 1094, 4, 1, 982, 4, K::Text, 0, 48, true, 0},
    {3, {{C::ByUserZero}, {C::SourceFlagX, 1022, 1}}, 1102, 28, 1, 990, 28, K::Text, 0, 49, true, 0},
    {3, {{C::ByUserZero}, {C::SourceFlagX, 1022, 1}}, 1158, 5, 1, 1120, 5, K::NumericText, 0, 52, true, 0},
    {3, {{C::ByUserZero}, {C::SourceFlagX, 1022, 1}}, 1168, 2, 1, 1046, 2, K::Text, 0, 50, true, 0},
    {3, {{C::ByUserZero}, {C::SourceFlagX, 1022, 1}}, 1172, 1, 1, 1942, 2, K::Combo, 0, 103, true, 0},
    // flag 870
    {4, {{C::ByUserZero}, {C::SourceFlagX, 870, 1}}, 872, 35, 1, 902, 35, K::Text, 0, 46, true, 0},
    {4, {{C::ByUserZero}, {C::SourceFlagX, 870, 1}}, 942, 4, 1, 834, 4, K::Text, 0, 43, true, 0},
    {4, {{C::ByUserZero}, {C::SourceFlagX, 870, 1}}, 950, 28, 1, 842, 28, K::Text, 0, 44, true, 0},
    {4, {{C::ByUserZero}, {C::SourceFlagX, 870, 1}}, 1006, 5, 1, 972, 5, K::NumericText, 0, 47, true, 0},
    {4, {{C::ByUserZero}, {C::SourceFlagX, 870, 1}}, 1016, 2, 1, 898, 2, K::Text, 0, 45, true, 0},
    {4, {{C::ByUserZero}, {C::SourceFlagX, 870, 1}}, 1020, 1, 1, 1946, 2, K::Combo, 0, 104, true, 0},
    // always
    {5, {{C::Always}}, 96, 1, 1, 1936, 2, K::Combo, 0, 101, true, 0},
    {5, {{C::Always}}, 1230, 1, 88, 3232, 2, K::Combo, 0, 331, true, 0},
};

}  // namespace

// Both FRONTE_ maps carry the number 801 and are built without a SectionTarget. Their entries name
// table 1, apart from the 1230→3232 entry, which names table 88. Combo entries here read one
// source byte into a two-byte target, for example 96→1936. Date entries copy 8 bytes to 8 bytes.
const SectionMap kMapCreaTestata{"FRONTE_", "CreaTestata", 801, kCreaTestata};
// This map shares the number 801 with kMapCreaTestata. Each target position it writes also appears
// in kCreaTestata with the same length and field number, for example 1528 as field 81 and 3232 as
// field 331. Moving a slot in one table therefore leaves the other pointing at the old position.
const SectionMap kMapAggiornaTestata{"FRONTE_", "AggiornaTestata", 801, kAggiornaTestata};

}  // namespace ctb
