// Field maps of module QUADROL_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

// Steps 2 and 4, both NotSP, fill alternating slots of one block. Step 2 writes 1032, 1064 and
// 1096 as fields 59, 61 and 63, and step 4 writes 1016, 1048 and 1080 as fields 58, 60 and 62.
// Within a step, entries follow neither source nor target order: step 5 reads 338, 386, 434 and
// 458, then 362 and 410. Step 6 ends with two unregistered entries that read no source: a
// ComboByKind at target 84 and constant 1 at target 80.
constexpr MapEntry kTrasfL[] = {
    // always
    {1, {{C::Always}}, 74, 12, 16, 44, 8, K::Amount, 3, 8, true, 0},
    {1, {{C::Always}}, 98, 12, 16, 60, 8, K::Amount, 3, 9, true, 0},
    // not SP
    {2, {{C::NotSP}}, 122, 12, 16, 1032, 8, K::Amount, 3, 59, true, 0},
    {2, {{C::NotSP}}, 146, 12, 16, 1064, 8, K::Amount, 3, 61, true, 0},
    {2, {{C::NotSP}}, 170, 12, 16, 1096, 8, K::Amount, 3, 63, true, 0},
    // always
    {3, {{C::Always}}, 290, 12, 16, 120, 8, K::Amount, 3, 15, true, 0},
    {3, {{C::Always}}, 482, 12, 16, 216, 8, K::Amount, 3, 21, true, 0},
    {3, {{C::Always}}, 506, 12, 16, 296, 8, K::Amount, 3, 26, true, 0},
    {3, {{C::Always}}, 314, 12, 16, 760, 8, K::Amount, 3, 42, true, 0},
    {3, {{C::Always}}, 530, 12, 16, 776, 8, K::Amount, 3, 43, true, 0},
    {3, {{C::Always}}, 554, 12, 16, 792, 8, K::Amount, 3, 44, true, 0},
    {3, {{C::Always}}, 578, 12, 16, 408, 8, K::Amount, 3, 33, true, 0},
    // not SP
    {4, {{C::NotSP}}, 602, 12, 16, 1016, 8, K::Amount, 3, 58, true, 0},
    {4, {{C::NotSP}}, 626, 12, 16, 1048, 8, K::Amount, 3, 60, true, 0},
    {4, {{C::NotSP}}, 650, 12, 16, 1080, 8, K::Amount, 3, 62, true, 0},
    // ExtA
    {5, {{C::ExtA}}, 194, 12, 16, 88, 8, K::Amount, 3, 13, true, 0},
    {5, {{C::ExtA}}, 218, 12, 16, 904, 8, K::Amount, 3, 51, true, 0},
    {5, {{C::ExtA}}, 242, 12, 16, 104, 8, K::Amount, 3, 14, true, 0},
    {5, {{C::ExtA}}, 266, 12, 16, 968, 8, K::Amount, 3, 55, true, 0},
    {5, {{C::ExtA}}, 338, 12, 16, 184, 8, K::Amount, 3, 19, true, 0},
    {5, {{C::ExtA}}, 386, 12, 16, 920, 8, K::Amount, 3, 52, true, 0},
    {5, {{C::ExtA}}, 434, 12, 16, 200, 8, K::Amount, 3, 20, true, 0},
    {5, {{C::ExtA}}, 458, 12, 16, 984, 8, K::Amount, 3, 56, true, 0},
    {5, {{C::ExtA}}, 362, 12, 16, 280, 8, K::Amount, 3, 25, true, 0},
    {5, {{C::ExtA}}, 410, 12, 16, 936, 8, K::Amount, 3, 53, true, 0},
    // before insert
    {6, {{C::BeforeInsert}}, 0, 0, 16, 84, 2, K::ComboByKind, 0, 12, false, 0},
    {6, {{C::BeforeInsert}}, 0, 0, 16, 80, 2, K::ConstCombo, 0, 11, false, 1},
};

// kTrasfAmmCorr reads many of the source positions kTrasfL reads but writes them to table 24. For
// example, source 170 goes to table 16 at 1096 in kTrasfL, under NotSP, and to table 24 at 84
// here, under Always. Its one BeforeInsert entry reads no source and writes constant 1 to target
// 48 as field 9.
constexpr MapEntry kTrasfAmmCorr[] = {
    // always
    {1, {{C::Always}}, 170, 12, 24, 84, 8, K::Amount, 3, 12, true, 0},
    {1, {{C::Always}}, 362, 12, 24, 180, 8, K::Amount, 3, 18, true, 0},
    {1, {{C::Always}}, 386, 12, 24, 260, 8, K::Amount, 3, 23, true, 0},
    {1, {{C::Always}}, 194, 12, 24, 900, 8, K::Amount, 3, 50, true, 0},
    {1, {{C::Always}}, 410, 12, 24, 916, 8, K::Amount, 3, 51, true, 0},
    {1, {{C::Always}}, 434, 12, 24, 932, 8, K::Amount, 3, 52, true, 0},
    {1, {{C::Always}}, 458, 12, 24, 372, 8, K::Amount, 3, 30, true, 0},
    {1, {{C::Always}}, 482, 12, 24, 324, 8, K::Amount, 3, 27, true, 0},
    // not SP
    {2, {{C::NotSP}}, 506, 12, 24, 1156, 8, K::Amount, 3, 66, true, 0},
    {2, {{C::NotSP}}, 530, 12, 24, 1172, 8, K::Amount, 3, 67, true, 0},
    {2, {{C::NotSP}}, 554, 12, 24, 1188, 8, K::Amount, 3, 68, true, 0},
    // ExtA
    {3, {{C::ExtA}}, 74, 12, 24, 52, 8, K::Amount, 3, 10, true, 0},
    {3, {{C::ExtA}}, 98, 12, 24, 1044, 8, K::Amount, 3, 59, true, 0},
    {3, {{C::ExtA}}, 122, 12, 24, 68, 8, K::Amount, 3, 11, true, 0},
    {3, {{C::ExtA}}, 146, 12, 24, 1108, 8, K::Amount, 3, 63, true, 0},
    {3, {{C::ExtA}}, 218, 12, 24, 148, 8, K::Amount, 3, 16, true, 0},
    {3, {{C::ExtA}}, 266, 12, 24, 1060, 8, K::Amount, 3, 60, true, 0},
    {3, {{C::ExtA}}, 314, 12, 24, 164, 8, K::Amount, 3, 17, true, 0},
    {3, {{C::ExtA}}, 338, 12, 24, 1124, 8, K::Amount, 3, 64, true, 0},
    {3, {{C::ExtA}}, 242, 12, 24, 244, 8, K::Amount, 3, 22, true, 0},
    {3, {{C::ExtA}}, 290, 12, 24, 1076, 8, K::Amount, 3, 61, true, 0},
    // before insert
    {4, {{C::BeforeInsert}}, 0, 0, 24, 48, 2, K::ConstCombo, 0, 9, false, 1},
};

}  // namespace

// kMapTrasfL and kMapTrasfAmmCorr both belong to module QUADROL_ and share markPos 42. Each
// SectionTarget table, 16 here and 24 below, is the table that every entry of its own array names.
const SectionMap kMapTrasfL{"QUADROL_", "TrasfL", 810, kTrasfL,
    SectionTarget{.table = 16, .markPos = 42, .presentPos = 156}};
// A second section name for the same module gives QUADROL_ two maps. Only the section name, the
// number 824, the entry array, the table and presentPos 158 differ from kMapTrasfL.
const SectionMap kMapTrasfAmmCorr{"QUADROL_", "TrasfAmmCorr", 824, kTrasfAmmCorr,
    SectionTarget{.table = 24, .markPos = 42, .presentPos = 158}};

}  // namespace ctb
