// Field maps of module QUAALTRI_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

// Ten 10-byte source fields 20 bytes apart (74 to 254) fill 8-byte slots of table 72 spaced 16
// apart. The field number follows the slot: field = 546 + (pos − 6912) / 16, so 7104 gives 558.
// The second and third sources cross over (94→6944, 114→6928). Fields 552, 554 and 556 are
// skipped, so target order is not source order.
constexpr MapEntry kTrasfSPOrd[] = {
    // always
    {1, {{C::Always}}, 74, 10, 72, 6912, 8, K::Amount, 0, 546, true, 0},
    {1, {{C::Always}}, 94, 10, 72, 6944, 8, K::Amount, 0, 548, true, 0},
    {1, {{C::Always}}, 114, 10, 72, 6928, 8, K::Amount, 0, 547, true, 0},
    {1, {{C::Always}}, 134, 10, 72, 6960, 8, K::Amount, 0, 549, true, 0},
    {1, {{C::Always}}, 154, 10, 72, 6976, 8, K::Amount, 0, 550, true, 0},
    {1, {{C::Always}}, 174, 10, 72, 6992, 8, K::Amount, 0, 551, true, 0},
    {1, {{C::Always}}, 194, 10, 72, 7024, 8, K::Amount, 0, 553, true, 0},
    {1, {{C::Always}}, 214, 10, 72, 7056, 8, K::Amount, 0, 555, true, 0},
    {1, {{C::Always}}, 234, 10, 72, 7088, 8, K::Amount, 0, 557, true, 0},
    {1, {{C::Always}}, 254, 10, 72, 7104, 8, K::Amount, 0, 558, true, 0},
};

// This table uses the same source positions as kTrasfSPOrd up to 234, on table 44, with field = 28
// + (pos − 352) / 16; for example 512 gives 38. Unlike kTrasfSPOrd, sources 94 and 114 go to 368
// and 384 in order. Fields 35 and 37 are skipped.
constexpr MapEntry kTrasfSPSempl[] = {
    // always
    {1, {{C::Always}}, 74, 10, 44, 352, 8, K::Amount, 0, 28, true, 0},
    {1, {{C::Always}}, 94, 10, 44, 368, 8, K::Amount, 0, 29, true, 0},
    {1, {{C::Always}}, 114, 10, 44, 384, 8, K::Amount, 0, 30, true, 0},
    {1, {{C::Always}}, 134, 10, 44, 400, 8, K::Amount, 0, 31, true, 0},
    {1, {{C::Always}}, 154, 10, 44, 416, 8, K::Amount, 0, 32, true, 0},
    {1, {{C::Always}}, 174, 10, 44, 432, 8, K::Amount, 0, 33, true, 0},
    {1, {{C::Always}}, 194, 10, 44, 448, 8, K::Amount, 0, 34, true, 0},
    {1, {{C::Always}}, 214, 10, 44, 480, 8, K::Amount, 0, 36, true, 0},
    {1, {{C::Always}}, 234, 10, 44, 512, 8, K::Amount, 0, 38, true, 0},
};

// Step 2 runs when the 12-byte source amount at 220 is nonzero, the same amount its own entry
// copies to 276. Besides the copied fields, it writes constant 1 to fields 24, 26 and 30. Step 3
// has two matching groups of six: the second lies 50 source bytes and 42 target bytes past the
// first (244→292, 294→334), with field numbers 6 higher. In step 4 each Integer/Amount pair lies 6
// source bytes and 4 target bytes apart (346→78, 352→82). The pairs from 376 and 406 land swapped,
// at 118 and 98.
constexpr MapEntry kTrasfQuadroRS[] = {
    // Opzione6
    {1, {{C::Opzione6}}, 74, 12, 31, 1708, 8, K::Amount, 0, 0, false, 0},
    {1, {{C::Opzione6}}, 98, 12, 31, 1756, 8, K::Amount, 0, 0, false, 0},
    {1, {{C::Opzione6}}, 122, 12, 31, 1724, 8, K::Amount, 0, 0, false, 0},
    {1, {{C::Opzione6}}, 146, 12, 31, 1740, 8, K::Amount, 0, 0, false, 0},
    {1, {{C::Opzione6}}, 170, 12, 31, 1772, 8, K::Amount, 0, 0, false, 0},
    // amount 220 not 0
    {2, {{C::SourceNonZero, 220, 12}}, 194, 2, 31, 238, 2, K::ComboText, 0, 23, true, 0},
    {2, {{C::SourceNonZero, 220, 12}}, 0, 0, 31, 242, 2, K::ConstInteger, 0, 24, false, 1},
    {2, {{C::SourceNonZero, 220, 12}}, 198, 1, 31, 246, 1, K::ComboText, 0, 25, true, 0},
    {2, {{C::SourceNonZero, 220, 12}}, 0, 0, 31, 248, 2, K::ConstInteger, 0, 26, false, 1},
    {2, {{C::SourceNonZero, 220, 12}}, 200, 4, 31, 252, 4, K::NumericText, 0, 27, true, 0},
    {2, {{C::SourceNonZero, 220, 12}}, 208, 4, 31, 260, 4, K::NumericText, 0, 28, true, 0},
    {2, {{C::SourceNonZero, 220, 12}}, 216, 2, 31, 268, 2, K::Text, 0, 29, true, 0},
    {2, {{C::SourceNonZero, 220, 12}}, 220, 12, 31, 276, 8, K::Amount, 0, 31, true, 0},
    {2, {{C::SourceNonZero, 220, 12}}, 0, 0, 31, 272, 2, K::ConstInteger, 0, 30, false, 1},
    // always
    {3, {{C::Always}}, 244, 2, 31, 292, 2, K::ComboText, 0, 32, true, 0},
    {3, {{C::Always}}, 248, 1, 31, 296, 1, K::ComboText, 0, 33, true, 0},
    {3, {{C::Always}}, 250, 4, 31, 298, 4, K::NumericText, 0, 34, true, 0},
    {3, {{C::Always}}, 258, 4, 31, 306, 4, K::NumericText, 0, 35, true, 0},
    {3, {{C::Always}}, 266, 2, 31, 314, 2, K::Text, 0, 36, true, 0},
    {3, {{C::Always}}, 270, 12, 31, 318, 8, K::Amount, 0, 37, true, 0},
    {3, {{C::Always}}, 294, 2, 31, 334, 2, K::ComboText, 0, 38, true, 0},
    {3, {{C::Always}}, 298, 1, 31, 338, 1, K::ComboText, 0, 39, true, 0},
    {3, {{C::Always}}, 300, 4, 31, 340, 4, K::NumericText, 0, 40, true, 0},
    {3, {{C::Always}}, 308, 4, 31, 348, 4, K::NumericText, 0, 41, true, 0},
    {3, {{C::Always}}, 316, 2, 31, 356, 2, K::Text, 0, 42, true, 0},
    {3, {{C::Always}}, 320, 12, 31, 360, 8, K::Amount, 0, 43, true, 0},
    // new or flag 344
    {4, {{C::NewOrSourceFlag, 344, 1}}, 346, 3, 31, 78, 2, K::Integer, 0, 10, true, 0},
    {4, {{C::NewOrSourceFlag, 344, 1}}, 352, 12, 31, 82, 8, K::Amount, 0, 11, true, 0},
    {4, {{C::NewOrSourceFlag, 344, 1}}, 376, 3, 31, 118, 2, K::Integer, 0, 14, true, 0},
    {4, {{C::NewOrSourceFlag, 344, 1}}, 382, 12, 31, 122, 8, K::Amount, 0, 15, true, 0},
    {4, {{C::NewOrSourceFlag, 344, 1}}, 406, 3, 31, 98, 2, K::Integer, 0, 12, true, 0},
    {4, {{C::NewOrSourceFlag, 344, 1}}, 412, 12, 31, 102, 8, K::Amount, 0, 13, true, 0},
    {4, {{C::NewOrSourceFlag, 344, 1}}, 436, 3, 31, 138, 2, K::Integer, 0, 16, true, 0},
    {4, {{C::NewOrSourceFlag, 344, 1}}, 442, 12, 31, 142, 8, K::Amount, 0, 17, true, 0},
    // always
    {5, {{C::Always}}, 466, 12, 31, 824, 8, K::Amount, 0, 77, true, 0},
    {5, {{C::Always}}, 490, 12, 31, 724, 8, K::Amount, 0, 69, true, 0},
    {5, {{C::Always}}, 514, 12, 31, 756, 8, K::Amount, 0, 71, true, 0},
    {5, {{C::Always}}, 538, 12, 31, 788, 8, K::Amount, 0, 73, true, 0},
    {5, {{C::Always}}, 562, 12, 31, 804, 8, K::Amount, 0, 74, true, 0},
    {5, {{C::Always}}, 586, 1, 31, 820, 1, K::Flag, 0, 75, true, 0},
    {5, {{C::Always}}, 588, 12, 31, 3032, 8, K::Amount, 0, 219, true, 0},
};

// Entries write table 103. The map's target names parent table 31 and newRow. Step 2 sets field 10
// at 86 to constant 1 under BeforeWrite.
constexpr MapEntry kTrasfErogazioni[] = {
    // always
    {1, {{C::Always}}, 74, 11, 103, 48, 11, K::NumericText, 0, 0, false, 0},
    {1, {{C::Always}}, 96, 12, 103, 70, 8, K::Amount, 0, 0, false, 0},
    // before write
    {2, {{C::BeforeWrite}}, 0, 0, 103, 86, 2, K::ConstInteger, 0, 10, false, 1},
};

// The three AltriDati maps share number 839 and each holds a single one-byte Flag entry. This one
// reads source 74 and is unregistered, though it names field 313.
constexpr MapEntry kTrasfAltriDati40[] = {
    // always
    {1, {{C::Always}}, 74, 1, 40, 4236, 1, K::Flag, 0, 313, false, 0},
};

// Reads source 76, as kTrasfAltriDati44 does, into slot 7120 of table 72, 16 bytes past the last
// kTrasfSPOrd amount at 7104.
constexpr MapEntry kTrasfAltriDati72[] = {
    // always
    {1, {{C::Always}}, 76, 1, 72, 7120, 1, K::Flag, 0, 0, false, 0},
};

// Writes the flag to 544 of table 44, the table kTrasfSPSempl fills.
constexpr MapEntry kTrasfAltriDati44[] = {
    // always
    {1, {{C::Always}}, 76, 1, 44, 544, 1, K::Flag, 0, 0, false, 0},
};

}  // namespace

// Targets table 72 with mark 46. kMapTrasfAltriDati72 uses the same table and mark but has no
// presentPos.
const SectionMap kMapTrasfSPOrd{"QUAALTRI_", "TrasfSPOrd", 825, kTrasfSPOrd,
    SectionTarget{.table = 72, .markPos = 46, .presentPos = 182}};
// Mark 346 is shared with kMapTrasfAltriDati44, and presentPos 182 equals that of kMapTrasfSPOrd.
const SectionMap kMapTrasfSPSempl{"QUAALTRI_", "TrasfSPSempl", 827, kTrasfSPSempl,
    SectionTarget{.table = 44, .markPos = 346, .presentPos = 182}};
// Number 840 on table 31, which is also the parentTable of kMapTrasfErogazioni.
const SectionMap kMapTrasfQuadroRS{"QUAALTRI_", "TrasfQuadroRS", 840, kTrasfQuadroRS,
    SectionTarget{.table = 31, .markPos = 504, .presentPos = 188}};
// Built without markPos. Its presentPos 188 matches kMapTrasfQuadroRS, the map on its parent table
// 31.
const SectionMap kMapTrasfErogazioni{"QUAALTRI_", "TrasfErogazioni", 842, kTrasfErogazioni,
    SectionTarget{.table = 103, .presentPos = 188, .parentTable = 31, .newRow = true}};
// Each of the three 839 maps sets markPos but no presentPos, on the same table its single entry
// writes.
const SectionMap kMapTrasfAltriDati40{"QUAALTRI_", "TrasfAltriDati40", 839, kTrasfAltriDati40,
    SectionTarget{.table = 40, .markPos = 42}};
// Same table and mark as kMapTrasfSPOrd.
const SectionMap kMapTrasfAltriDati72{"QUAALTRI_", "TrasfAltriDati72", 839, kTrasfAltriDati72,
    SectionTarget{.table = 72, .markPos = 46}};
// Same table and mark as kMapTrasfSPSempl.
const SectionMap kMapTrasfAltriDati44{"QUAALTRI_", "TrasfAltriDati44", 839, kTrasfAltriDati44,
    SectionTarget{.table = 44, .markPos = 346}};

}  // namespace ctb
