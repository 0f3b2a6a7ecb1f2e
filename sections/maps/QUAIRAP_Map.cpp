// Field maps of module QUAIRAP_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

// Copies amounts from the SC35 source layout into table 35. Each source amount here is 15
// characters wide with iDec 3, and neighbouring source fields start 30 apart (1112, 1142, up to
// 1262); every target is 8 long. Step 1 is guarded by SourceNonZero on the same 530/15 amount it
// copies. It pairs that copy into field 129 with a ConstInteger entry that has no source (pos and
// len 0) and puts the constant 1 into pos 1800, len 2, field 136. Every entry has registered
// false, and registration is listed separately in kRegIrapSC35. By contrast, every entry of
// kTrasfS and kTrasfV carries registered true itself.
constexpr MapEntry kTrasfIrapSC35[] = {
    // amount 530 not 0
    {1, {{C::SourceNonZero, 530, 15}}, 530, 15, 35, 1724, 8, K::Amount, 3, 129, false, 0},
    {1, {{C::SourceNonZero, 530, 15}}, 0, 0, 35, 1800, 2, K::ConstInteger, 0, 136, false, 1},
    // always
    {2, {{C::Always}}, 1112, 15, 35, 2660, 8, K::Amount, 3, 216, false, 0},
    {2, {{C::Always}}, 1142, 15, 35, 2400, 8, K::Amount, 3, 196, false, 0},
    {2, {{C::Always}}, 1172, 15, 35, 2416, 8, K::Amount, 3, 197, false, 0},
    {2, {{C::Always}}, 1202, 15, 35, 2468, 8, K::Amount, 3, 201, false, 0},
    {2, {{C::Always}}, 1232, 15, 35, 2484, 8, K::Amount, 3, 202, false, 0},
    {2, {{C::Always}}, 1262, 15, 35, 2676, 8, K::Amount, 3, 217, false, 0},
};

// Registration counterpart of kTrasfIrapSC35, matched entry for entry: the same step numbers, the
// same conditions and the same field numbers in the same order. It differs in using K::Register,
// registered true, and source and target pos/len of 0, so each entry names only a field and no
// bytes. Adding, removing or reordering a field in kTrasfIrapSC35 needs the same edit here, with
// the condition copied verbatim. Otherwise fields 129 and 136 would no longer be listed under the
// same SourceNonZero test on 530/15 that governs their transfer.
constexpr MapEntry kRegIrapSC35[] = {
    // amount 530 not 0
    {1, {{C::SourceNonZero, 530, 15}}, 0, 0, 35, 0, 0, K::Register, 0, 129, true, 0},
    {1, {{C::SourceNonZero, 530, 15}}, 0, 0, 35, 0, 0, K::Register, 0, 136, true, 0},
    // always
    {2, {{C::Always}}, 0, 0, 35, 0, 0, K::Register, 0, 216, true, 0},
    {2, {{C::Always}}, 0, 0, 35, 0, 0, K::Register, 0, 196, true, 0},
    {2, {{C::Always}}, 0, 0, 35, 0, 0, K::Register, 0, 197, true, 0},
    {2, {{C::Always}}, 0, 0, 35, 0, 0, K::Register, 0, 201, true, 0},
    {2, {{C::Always}}, 0, 0, 35, 0, 0, K::Register, 0, 202, true, 0},
    {2, {{C::Always}}, 0, 0, 35, 0, 0, K::Register, 0, 217, true, 0},
};

// Fills table 40 from the SC40 layout. Steps 1 to 5 all write a ConstCombo into pos 56, len 2,
// field 11. Step 1 writes 1 unconditionally, step 2 writes 2 when the amount at 1364 is non-zero,
// and steps 3 to 5 write 9 for 1292, 1316 and 1340, so the surviving value depends on the order in
// which steps run. In ascending order, a record with only 1364 non-zero ends with 2, and one with
// 1364 and 1316 non-zero ends with 9. Step 6 also copies those four amounts into fields 151, 147,
// 148 and 149. A trailing true, N adds the negative check against source field N.
constexpr MapEntry kTrasfIrapSC40[] = {
    // combo 11
    {1, {{C::Always}}, 0, 0, 40, 56, 2, K::ConstCombo, 0, 11, false, 1},
    // amount 1364 not 0
    {2, {{C::SourceNonZero, 1364, 12}}, 0, 0, 40, 56, 2, K::ConstCombo, 0, 11, false, 2},
    // amount 1292 not 0
    {3, {{C::SourceNonZero, 1292, 12}}, 0, 0, 40, 56, 2, K::ConstCombo, 0, 11, false, 9},
    // amount 1316 not 0
    {4, {{C::SourceNonZero, 1316, 12}}, 0, 0, 40, 56, 2, K::ConstCombo, 0, 11, false, 9},
    // amount 1340 not 0
    {5, {{C::SourceNonZero, 1340, 12}}, 0, 0, 40, 56, 2, K::ConstCombo, 0, 11, false, 9},
    // always
    {6, {{C::Always}}, 74, 12, 40, 60, 8, K::Amount, 0, 12, false, 0, true, 8},
    {6, {{C::Always}}, 98, 12, 40, 76, 8, K::Amount, 0, 13, false, 0},
    {6, {{C::Always}}, 122, 12, 40, 92, 8, K::Amount, 0, 14, false, 0},
    {6, {{C::Always}}, 146, 12, 40, 108, 8, K::Amount, 0, 15, false, 0, true, 11},
    {6, {{C::Always}}, 170, 12, 40, 124, 8, K::Amount, 0, 16, false, 0, true, 12},
    {6, {{C::Always}}, 194, 12, 40, 156, 8, K::Amount, 0, 18, false, 0, true, 13},
    {6, {{C::Always}}, 218, 12, 40, 172, 8, K::Amount, 0, 19, false, 0, true, 14},
    {6, {{C::Always}}, 242, 12, 40, 188, 8, K::Amount, 0, 20, false, 0, true, 15},
    {6, {{C::Always}}, 266, 12, 40, 204, 8, K::Amount, 0, 21, false, 0, true, 16},
    {6, {{C::Always}}, 290, 12, 40, 220, 8, K::Amount, 0, 22, false, 0, true, 17},
    {6, {{C::Always}}, 314, 12, 40, 236, 8, K::Amount, 0, 23, false, 0},
    {6, {{C::Always}}, 338, 12, 40, 252, 8, K::Amount, 0, 24, false, 0, true, 19},
    {6, {{C::Always}}, 362, 12, 40, 750, 8, K::Amount, 0, 56, false, 0},
    {6, {{C::Always}}, 386, 12, 40, 766, 8, K::Amount, 0, 57, false, 0},
    {6, {{C::Always}}, 410, 12, 40, 782, 8, K::Amount, 0, 58, false, 0},
    {6, {{C::Always}}, 434, 12, 40, 798, 8, K::Amount, 0, 59, false, 0},
    {6, {{C::Always}}, 458, 12, 40, 830, 8, K::Amount, 0, 61, false, 0},
    {6, {{C::Always}}, 482, 12, 40, 846, 8, K::Amount, 0, 62, false, 0},
    {6, {{C::Always}}, 506, 12, 40, 862, 8, K::Amount, 0, 63, false, 0},
    {6, {{C::Always}}, 560, 12, 40, 902, 8, K::Amount, 0, 70, false, 0},
    {6, {{C::Always}}, 584, 12, 40, 918, 8, K::Amount, 0, 71, false, 0},
    {6, {{C::Always}}, 608, 12, 40, 934, 8, K::Amount, 0, 72, false, 0},
    {6, {{C::Always}}, 632, 12, 40, 1082, 8, K::Amount, 0, 82, false, 0},
    {6, {{C::Always}}, 1682, 12, 40, 1102, 8, K::Amount, 0, 84, false, 0},
    {6, {{C::Always}}, 656, 12, 40, 1122, 8, K::Amount, 0, 86, false, 0},
    {6, {{C::Always}}, 680, 12, 40, 1142, 8, K::Amount, 0, 88, false, 0},
    {6, {{C::Always}}, 704, 12, 40, 1162, 8, K::Amount, 0, 90, false, 0},
    {6, {{C::Always}}, 728, 12, 40, 1182, 8, K::Amount, 0, 92, false, 0},
    {6, {{C::Always}}, 1922, 12, 40, 5448, 8, K::Amount, 0, 403, false, 0},
    {6, {{C::Always}}, 752, 12, 40, 1250, 8, K::Amount, 0, 97, false, 0},
    {6, {{C::Always}}, 776, 12, 40, 1330, 8, K::Amount, 0, 102, false, 0},
    {6, {{C::Always}}, 800, 12, 40, 1370, 8, K::Amount, 0, 109, false, 0},
    {6, {{C::Always}}, 824, 12, 40, 1386, 8, K::Amount, 0, 110, false, 0},
    {6, {{C::Always}}, 848, 12, 40, 1402, 8, K::Amount, 0, 111, false, 0},
    {6, {{C::Always}}, 896, 12, 40, 1518, 8, K::Amount, 0, 119, false, 0},
    {6, {{C::Always}}, 920, 12, 40, 1538, 8, K::Amount, 0, 121, false, 0},
    {6, {{C::Always}}, 944, 12, 40, 1558, 8, K::Amount, 0, 123, false, 0},
    {6, {{C::Always}}, 968, 12, 40, 1602, 8, K::Amount, 0, 128, false, 0},
    {6, {{C::Always}}, 992, 12, 40, 1622, 8, K::Amount, 0, 130, false, 0},
    {6, {{C::Always}}, 1016, 12, 40, 1642, 8, K::Amount, 0, 132, false, 0},
    {6, {{C::Always}}, 1040, 12, 40, 1662, 8, K::Amount, 0, 134, false, 0},
    {6, {{C::Always}}, 1064, 12, 40, 1682, 8, K::Amount, 0, 136, false, 0},
    {6, {{C::Always}}, 1088, 12, 40, 1702, 8, K::Amount, 0, 138, false, 0},
    {6, {{C::Always}}, 1826, 12, 40, 5228, 8, K::Amount, 0, 386, false, 0},
    {6, {{C::Always}}, 1292, 12, 40, 1810, 8, K::Amount, 0, 147, false, 0},
    {6, {{C::Always}}, 1316, 12, 40, 1826, 8, K::Amount, 0, 148, false, 0},
    {6, {{C::Always}}, 1340, 12, 40, 1842, 8, K::Amount, 0, 149, false, 0},
    {6, {{C::Always}}, 1364, 12, 40, 1874, 8, K::Amount, 0, 151, false, 0},
    {6, {{C::Always}}, 1388, 12, 40, 2002, 8, K::Amount, 0, 0, false, 0},
    // step 3
    {7, {{C::NewOrSourceFlag, 1412, 1}, {C::NotFlag548}}, 1414, 12, 40, 2170, 8, K::Amount, 0, 171, false, 0},
    // always
    {8, {{C::Always}}, 1438, 12, 40, 2186, 8, K::Amount, 0, 172, false, 0},
    // step 4
    {9, {{C::NewOrSourceFlag, 1462, 1}, {C::NotFlag548}}, 1464, 12, 40, 2362, 8, K::Amount, 0, 183, false, 0},
    // always
    {10, {{C::Always}}, 1488, 12, 40, 2378, 8, K::Amount, 0, 184, false, 0},
    // step 5 amount not 0
    {11, {{C::ControlNotX, 514}, {C::SourceNonZero, 1512, 12}}, 1512, 12, 40, 2550, 8, K::Amount, 0, 197, false, 0},
    {11, {{C::ControlNotX, 514}, {C::SourceNonZero, 1512, 12}}, 0, 0, 40, 2546, 2, K::ConstCombo, 0, 196, false, 2},
    // step 5 amount 0
    {12, {{C::ControlNotX, 514}, {C::SourceZero, 1512, 12}, {C::TargetIntIs, 2546, 0, 2}},
     1512, 12, 40, 2550, 8, K::Amount, 0, 197, false, 0},
    // always
    {13, {{C::Always}}, 1536, 12, 40, 2710, 8, K::Amount, 0, 207, false, 0},
    // step 7
    {14, {{C::NewOrSourceFlagNotX, 1560, 1}}, 1562, 12, 40, 2726, 8, K::Amount, 0, 208, false, 0},
    // always
    {15, {{C::Always}}, 1586, 12, 40, 2856, 8, K::Amount, 0, 217, false, 0},
    {15, {{C::Always}}, 1610, 12, 40, 2888, 8, K::Amount, 0, 219, false, 0},
    {15, {{C::Always}}, 1634, 12, 40, 3286, 8, K::Amount, 0, 248, false, 0},
    {15, {{C::Always}}, 1658, 12, 40, 3302, 8, K::Amount, 0, 249, false, 0},
    {15, {{C::Always}}, 1874, 12, 40, 5428, 8, K::Amount, 0, 401, false, 0},
    {15, {{C::Always}}, 1946, 12, 40, 5468, 8, K::Amount, 0, 405, false, 0},
};

// Registers SC40 fields under step numbers of its own. The conditional entries reuse the
// conditions of kTrasfIrapSC40 unchanged. Field 171 goes with the flag at 1412 and field 183 with
// the flag at 1462, each together with NotFlag548. Fields 197 and 196 go with a non-zero amount at
// 1512, and 197 alone with a zero amount plus the TargetIntIs test on 2546. Field 208 goes with
// the flag at 1560. The unconditional block gathers fields that the transfer map writes in
// separate steps, such as 172, 184 and 207. It also leaves out some written fields, such as 11, 90
// and 248.
constexpr MapEntry kRegIrapSC40[] = {
    // step 3
    {1, {{C::NewOrSourceFlag, 1412, 1}, {C::NotFlag548}}, 0, 0, 40, 0, 0, K::Register, 0, 171, true, 0},
    // step 4
    {2, {{C::NewOrSourceFlag, 1462, 1}, {C::NotFlag548}}, 0, 0, 40, 0, 0, K::Register, 0, 183, true, 0},
    // step 5 amount not 0
    {3, {{C::ControlNotX, 514}, {C::SourceNonZero, 1512, 12}}, 0, 0, 40, 0, 0, K::Register, 0, 197, true, 0},
    {3, {{C::ControlNotX, 514}, {C::SourceNonZero, 1512, 12}}, 0, 0, 40, 0, 0, K::Register, 0, 196, true, 0},
    // step 5 amount 0
    {4, {{C::ControlNotX, 514}, {C::SourceZero, 1512, 12}, {C::TargetIntIs, 2546, 0, 2}},
     0, 0, 40, 0, 0, K::Register, 0, 197, true, 0},
    // always
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 12, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 13, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 14, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 15, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 16, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 18, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 19, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 20, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 21, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 22, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 23, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 24, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 56, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 57, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 58, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 59, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 61, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 62, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 63, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 70, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 71, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 72, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 82, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 84, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 86, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 88, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 403, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 386, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 97, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 102, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 109, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 110, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 111, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 121, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 147, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 148, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 149, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 151, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 172, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 184, true, 0},
    {5, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 207, true, 0},
    // step 7
    {6, {{C::NewOrSourceFlagNotX, 1560, 1}}, 0, 0, 40, 0, 0, K::Register, 0, 208, true, 0},
    // always
    {7, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 217, true, 0},
    {7, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 219, true, 0},
    {7, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 401, true, 0},
    {7, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 405, true, 0},
};

// Copies the SP35 layout into table 35 in the same shape as the unconditional part of
// kTrasfIrapSC35: 15-character source amounts 30 apart from 268 to 508, iDec 3, and 8-character
// targets. The targets do not follow source order (4544, 2064, 904 and so on), so an entry's place
// in this list says nothing about where it lands. Each entry states its own target position and
// field number, and those field numbers are what kRegIrapSP35 repeats.
constexpr MapEntry kTrasfIrapSP35[] = {
    // always
    {1, {{C::Always}}, 268, 15, 35, 4544, 8, K::Amount, 3, 231, false, 0},
    {1, {{C::Always}}, 298, 15, 35, 2064, 8, K::Amount, 3, 163, false, 0},
    {1, {{C::Always}}, 328, 15, 35, 904, 8, K::Amount, 3, 76, false, 0},
    {1, {{C::Always}}, 358, 15, 35, 4576, 8, K::Amount, 3, 233, false, 0},
    {1, {{C::Always}}, 388, 15, 35, 1276, 8, K::Amount, 3, 95, false, 0},
    {1, {{C::Always}}, 418, 15, 35, 1372, 8, K::Amount, 3, 101, false, 0},
    {1, {{C::Always}}, 448, 15, 35, 4560, 8, K::Amount, 3, 232, false, 0},
    {1, {{C::Always}}, 478, 15, 35, 1424, 8, K::Amount, 3, 105, false, 0},
    {1, {{C::Always}}, 508, 15, 35, 1568, 8, K::Amount, 3, 114, false, 0},
};

// Registers the nine fields that kTrasfIrapSP35 writes, in the same order and under the same
// unconditional step 1. As in the other Register lists, positions and lengths are 0 because an
// entry names only a field. Every entry here has registered true, while every entry of its
// transfer list has false. A field added to kTrasfIrapSP35 therefore needs a line here as well.
constexpr MapEntry kRegIrapSP35[] = {
    // always
    {1, {{C::Always}}, 0, 0, 35, 0, 0, K::Register, 0, 231, true, 0},
    {1, {{C::Always}}, 0, 0, 35, 0, 0, K::Register, 0, 163, true, 0},
    {1, {{C::Always}}, 0, 0, 35, 0, 0, K::Register, 0, 76, true, 0},
    {1, {{C::Always}}, 0, 0, 35, 0, 0, K::Register, 0, 233, true, 0},
    {1, {{C::Always}}, 0, 0, 35, 0, 0, K::Register, 0, 95, true, 0},
    {1, {{C::Always}}, 0, 0, 35, 0, 0, K::Register, 0, 101, true, 0},
    {1, {{C::Always}}, 0, 0, 35, 0, 0, K::Register, 0, 232, true, 0},
    {1, {{C::Always}}, 0, 0, 35, 0, 0, K::Register, 0, 105, true, 0},
    {1, {{C::Always}}, 0, 0, 35, 0, 0, K::Register, 0, 114, true, 0},
};

// Fills table 40 from the SP40 layout from different source offsets. Many of its targets match
// kTrasfIrapSC40 in both position and field: field 12 at 60, 84 at 1102, 196 at 2546, 197 at 2550
// and 248 at 3286. K::Flag entries copy one byte to one byte, such as 74 to 3824 for field 281,
// and a 12-character amount starts two bytes after such a flag (76, and 2080 after 2078). Steps 2
// and 3 repeat SC40's split on a zero or non-zero amount, here at 1954 instead of 1512. Step 7
// writes field 342 only under NewRecord.
constexpr MapEntry kTrasfIrapSP40[] = {
    // always
    {1, {{C::Always}}, 74, 1, 40, 3824, 1, K::Flag, 0, 281, false, 0},
    {1, {{C::Always}}, 76, 12, 40, 3826, 8, K::Amount, 0, 282, false, 0, true, 9},
    {1, {{C::Always}}, 100, 12, 40, 3858, 8, K::Amount, 0, 284, false, 0},
    {1, {{C::Always}}, 124, 12, 40, 3874, 8, K::Amount, 0, 285, false, 0},
    {1, {{C::Always}}, 148, 12, 40, 3906, 8, K::Amount, 0, 287, false, 0, true, 12},
    {1, {{C::Always}}, 172, 12, 40, 3946, 8, K::Amount, 0, 294, false, 0},
    {1, {{C::Always}}, 196, 12, 40, 3962, 8, K::Amount, 0, 295, false, 0},
    {1, {{C::Always}}, 220, 12, 40, 3978, 8, K::Amount, 0, 296, false, 0},
    {1, {{C::Always}}, 244, 12, 40, 4138, 8, K::Amount, 0, 306, false, 0, true, 16},
    {1, {{C::Always}}, 538, 12, 40, 60, 8, K::Amount, 0, 12, false, 0, true, 26},
    {1, {{C::Always}}, 562, 12, 40, 76, 8, K::Amount, 0, 13, false, 0},
    {1, {{C::Always}}, 586, 12, 40, 92, 8, K::Amount, 0, 14, false, 0},
    {1, {{C::Always}}, 610, 12, 40, 108, 8, K::Amount, 0, 15, false, 0, true, 29},
    {1, {{C::Always}}, 634, 12, 40, 124, 8, K::Amount, 0, 16, false, 0, true, 30},
    {1, {{C::Always}}, 658, 12, 40, 4244, 8, K::Amount, 0, 316, false, 0},
    {1, {{C::Always}}, 682, 12, 40, 156, 8, K::Amount, 0, 18, false, 0, true, 32},
    {1, {{C::Always}}, 706, 12, 40, 172, 8, K::Amount, 0, 19, false, 0, true, 33},
    {1, {{C::Always}}, 730, 12, 40, 188, 8, K::Amount, 0, 20, false, 0, true, 34},
    {1, {{C::Always}}, 754, 12, 40, 204, 8, K::Amount, 0, 21, false, 0, true, 35},
    {1, {{C::Always}}, 778, 12, 40, 220, 8, K::Amount, 0, 22, false, 0, true, 36},
    {1, {{C::Always}}, 802, 12, 40, 236, 8, K::Amount, 0, 23, false, 0},
    {1, {{C::Always}}, 826, 12, 40, 252, 8, K::Amount, 0, 24, false, 0, true, 38},
    {1, {{C::Always}}, 850, 12, 40, 4260, 8, K::Amount, 0, 317, false, 0},
    {1, {{C::Always}}, 874, 12, 40, 750, 8, K::Amount, 0, 56, false, 0},
    {1, {{C::Always}}, 898, 12, 40, 766, 8, K::Amount, 0, 57, false, 0},
    {1, {{C::Always}}, 922, 12, 40, 782, 8, K::Amount, 0, 58, false, 0},
    {1, {{C::Always}}, 946, 12, 40, 798, 8, K::Amount, 0, 59, false, 0},
    {1, {{C::Always}}, 970, 12, 40, 814, 8, K::Amount, 0, 60, false, 0},
    {1, {{C::Always}}, 994, 12, 40, 830, 8, K::Amount, 0, 61, false, 0},
    {1, {{C::Always}}, 1018, 12, 40, 846, 8, K::Amount, 0, 62, false, 0},
    {1, {{C::Always}}, 1042, 12, 40, 862, 8, K::Amount, 0, 63, false, 0},
    {1, {{C::Always}}, 1066, 12, 40, 1062, 8, K::Amount, 0, 80, false, 0},
    {1, {{C::Always}}, 1090, 12, 40, 1082, 8, K::Amount, 0, 82, false, 0},
    {1, {{C::Always}}, 2152, 12, 40, 1102, 8, K::Amount, 0, 84, false, 0},
    {1, {{C::Always}}, 1114, 12, 40, 1122, 8, K::Amount, 0, 86, false, 0},
    {1, {{C::Always}}, 1138, 12, 40, 1142, 8, K::Amount, 0, 88, false, 0},
    {1, {{C::Always}}, 1162, 12, 40, 1162, 8, K::Amount, 0, 90, false, 0},
    {1, {{C::Always}}, 1186, 12, 40, 1182, 8, K::Amount, 0, 92, false, 0},
    {1, {{C::Always}}, 1210, 12, 40, 902, 8, K::Amount, 0, 70, false, 0},
    {1, {{C::Always}}, 1234, 12, 40, 918, 8, K::Amount, 0, 71, false, 0},
    {1, {{C::Always}}, 1258, 12, 40, 934, 8, K::Amount, 0, 72, false, 0},
    {1, {{C::Always}}, 1282, 12, 40, 1266, 8, K::Amount, 0, 98, false, 0},
    {1, {{C::Always}}, 1306, 12, 40, 1250, 8, K::Amount, 0, 97, false, 0},
    {1, {{C::Always}}, 1330, 12, 40, 1298, 8, K::Amount, 0, 100, false, 0},
    {1, {{C::Always}}, 1354, 12, 40, 1330, 8, K::Amount, 0, 102, false, 0},
    {1, {{C::Always}}, 1402, 12, 40, 1518, 8, K::Amount, 0, 119, false, 0},
    {1, {{C::Always}}, 1426, 12, 40, 1538, 8, K::Amount, 0, 121, false, 0},
    {1, {{C::Always}}, 1450, 12, 40, 1558, 8, K::Amount, 0, 123, false, 0},
    {1, {{C::Always}}, 1474, 12, 40, 1602, 8, K::Amount, 0, 128, false, 0},
    {1, {{C::Always}}, 1498, 12, 40, 1622, 8, K::Amount, 0, 130, false, 0},
    {1, {{C::Always}}, 1522, 12, 40, 1642, 8, K::Amount, 0, 132, false, 0},
    {1, {{C::Always}}, 1546, 12, 40, 1662, 8, K::Amount, 0, 134, false, 0},
    {1, {{C::Always}}, 1570, 12, 40, 1682, 8, K::Amount, 0, 136, false, 0},
    {1, {{C::Always}}, 1594, 12, 40, 1702, 8, K::Amount, 0, 138, false, 0},
    {1, {{C::Always}}, 1618, 12, 40, 1762, 8, K::Amount, 0, 144, false, 0},
    {1, {{C::Always}}, 1642, 12, 40, 1370, 8, K::Amount, 0, 109, false, 0},
    {1, {{C::Always}}, 1666, 12, 40, 1386, 8, K::Amount, 0, 110, false, 0},
    {1, {{C::Always}}, 1690, 12, 40, 1402, 8, K::Amount, 0, 111, false, 0},
    {1, {{C::Always}}, 1714, 12, 40, 1810, 8, K::Amount, 0, 147, false, 0},
    {1, {{C::Always}}, 1738, 12, 40, 1826, 8, K::Amount, 0, 148, false, 0},
    {1, {{C::Always}}, 1762, 12, 40, 1842, 8, K::Amount, 0, 149, false, 0},
    {1, {{C::Always}}, 1786, 12, 40, 4308, 8, K::Amount, 0, 320, false, 0},
    {1, {{C::Always}}, 1810, 12, 40, 4324, 8, K::Amount, 0, 321, false, 0},
    {1, {{C::Always}}, 1834, 12, 40, 4420, 8, K::Amount, 0, 327, false, 0},
    {1, {{C::Always}}, 1858, 12, 40, 4468, 8, K::Amount, 0, 330, false, 0},
    {1, {{C::Always}}, 1882, 12, 40, 4516, 8, K::Amount, 0, 333, false, 0},
    {1, {{C::Always}}, 1906, 12, 40, 4564, 8, K::Amount, 0, 336, false, 0},
    {1, {{C::Always}}, 1930, 12, 40, 4612, 8, K::Amount, 0, 339, false, 0},
    // step 2 amount not 0
    {2, {{C::ControlNotX, 514}, {C::SourceNonZero, 1954, 12}}, 1954, 12, 40, 2550, 8, K::Amount, 0, 197, false, 0},
    {2, {{C::ControlNotX, 514}, {C::SourceNonZero, 1954, 12}}, 0, 0, 40, 2546, 2, K::ConstCombo, 0, 196, false, 2},
    // step 2 amount 0
    {3, {{C::ControlNotX, 514}, {C::SourceZero, 1954, 12}, {C::TargetIntIs, 2546, 0, 2}},
     1954, 12, 40, 2550, 8, K::Amount, 0, 197, false, 0},
    // always
    {4, {{C::Always}}, 1978, 12, 40, 2710, 8, K::Amount, 0, 207, false, 0},
    // step 3
    {5, {{C::NewOrSourceFlagNotX, 2002, 1}}, 2004, 12, 40, 2726, 8, K::Amount, 0, 208, false, 0},
    // always
    {6, {{C::Always}}, 2028, 12, 40, 2856, 8, K::Amount, 0, 217, false, 0},
    {6, {{C::Always}}, 2052, 12, 40, 2888, 8, K::Amount, 0, 219, false, 0},
    // new record
    {7, {{C::NewRecord}}, 2076, 1, 40, 4660, 1, K::Flag, 0, 342, false, 0},
    // always
    {8, {{C::Always}}, 2078, 1, 40, 4236, 1, K::Flag, 0, 313, false, 0},
    {8, {{C::Always}}, 2080, 12, 40, 3286, 8, K::Amount, 0, 248, false, 0},
    {8, {{C::Always}}, 2104, 12, 40, 3302, 8, K::Amount, 0, 249, false, 0},
    {8, {{C::Always}}, 2128, 12, 40, 3318, 8, K::Amount, 0, 250, false, 0},
};

// Mirrors kTrasfIrapSP40 entry for entry: same steps, same conditions and the same field numbers
// in the same order, including the Flag fields 281, 313 and 342, with Register kind and zero
// positions. Step 2 registers 197 and 196 when the amount at 1954 is non-zero, matching the
// transfer entries that write that amount and the combo constant 2 at 2546. Step 3 registers 197
// alone when the amount is zero and the TargetIntIs check on 2546 (arguments 0 and 2) holds. This
// matches step 3 of the transfer list, which writes only field 197.
constexpr MapEntry kRegIrapSP40[] = {
    // always
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 281, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 282, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 284, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 285, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 287, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 294, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 295, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 296, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 306, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 12, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 13, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 14, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 15, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 16, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 316, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 18, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 19, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 20, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 21, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 22, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 23, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 24, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 317, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 56, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 57, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 58, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 59, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 60, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 61, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 62, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 63, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 80, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 82, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 84, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 86, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 88, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 90, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 92, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 70, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 71, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 72, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 98, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 97, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 100, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 102, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 119, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 121, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 123, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 128, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 130, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 132, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 134, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 136, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 138, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 144, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 109, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 110, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 111, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 147, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 148, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 149, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 320, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 321, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 327, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 330, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 333, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 336, true, 0},
    {1, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 339, true, 0},
    // step 2 amount not 0
    {2, {{C::ControlNotX, 514}, {C::SourceNonZero, 1954, 12}}, 0, 0, 40, 0, 0, K::Register, 0, 197, true, 0},
    {2, {{C::ControlNotX, 514}, {C::SourceNonZero, 1954, 12}}, 0, 0, 40, 0, 0, K::Register, 0, 196, true, 0},
    // step 2 amount 0
    {3, {{C::ControlNotX, 514}, {C::SourceZero, 1954, 12}, {C::TargetIntIs, 2546, 0, 2}},
     0, 0, 40, 0, 0, K::Register, 0, 197, true, 0},
    // always
    {4, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 207, true, 0},
    // step 3
    {5, {{C::NewOrSourceFlagNotX, 2002, 1}}, 0, 0, 40, 0, 0, K::Register, 0, 208, true, 0},
    // always
    {6, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 217, true, 0},
    {6, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 219, true, 0},
    // new record
    {7, {{C::NewRecord}}, 0, 0, 40, 0, 0, K::Register, 0, 342, true, 0},
    // always
    {8, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 313, true, 0},
    {8, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 248, true, 0},
    {8, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 249, true, 0},
    {8, {{C::Always}}, 0, 0, 40, 0, 0, K::Register, 0, 250, true, 0},
};

// Builds a row of table 290 from the IS layout. A 16-character Text at 74 goes to pos 56 with the
// same length. The 12-character amount at 106 goes to pos 88 with length 8. Both entries carry
// field 0. Step 2, guarded by BeforeWrite, is the only entry without a source: it puts the
// constant 2 into pos 120, len 2, field 12. Every entry has registered false, and this file
// defines no Register list for this map.
constexpr MapEntry kTrasfIrapIS[] = {
    // always
    {1, {{C::Always}}, 74, 16, 290, 56, 16, K::Text, 0, 0, false, 0},
    {1, {{C::Always}}, 106, 12, 290, 88, 8, K::Amount, 0, 0, false, 0},
    // before write
    {2, {{C::BeforeWrite}}, 0, 0, 290, 120, 2, K::ConstInteger, 0, 12, false, 2},
};

}  // namespace

// Transfer map for SC35, built over kTrasfIrapSC35 with the value 832, which all four SC maps
// share. Every QUAIRAP map except the IS one is declared without a SectionTarget. kMapTrasfS and
// kMapTrasfV, by contrast, supply a table, markPos and presentPos.
const SectionMap kMapTrasfIrapSC35{"QUAIRAP_", "TrasfIrapSC35", 832, kTrasfIrapSC35};
// Register map paired with kMapTrasfIrapSC35. It shares the module name and the value 832 and
// differs only in its name and entry list. When one of the two lists changes, the other has to be
// edited to match.
const SectionMap kMapRegIrapSC35{"QUAIRAP_", "RegIrapSC35", 832, kRegIrapSC35};
// Transfer map for SC40, using 832 like both SC35 maps. Its entries write many of the same
// table-40 positions as kMapTrasfIrapSP40, so changing a target position in one list leaves the
// two maps disagreeing unless the other is changed too.
const SectionMap kMapTrasfIrapSC40{"QUAIRAP_", "TrasfIrapSC40", 832, kTrasfIrapSC40};
// Register map for SC40. Unlike the other Register maps here, its list is not a one-to-one copy of
// its transfer list. Comparing the two field lists is the way to see which written fields it
// covers.
const SectionMap kMapRegIrapSC40{"QUAIRAP_", "RegIrapSC40", 832, kRegIrapSC40};
// Transfer map for SP35. The SP maps use 833 where the SC maps use 832, and both 35-suffixed
// transfer lists write table 35.
const SectionMap kMapTrasfIrapSP35{"QUAIRAP_", "TrasfIrapSP35", 833, kTrasfIrapSP35};
// Register map for SP35, matching kTrasfIrapSP35 one to one in fields, steps and conditions.
const SectionMap kMapRegIrapSP35{"QUAIRAP_", "RegIrapSP35", 833, kRegIrapSP35};
// Transfer map for SP40 with the value 833. Its list includes the NewRecord-only Flag for field
// 342 and the zero or non-zero split on the amount at 1954.
const SectionMap kMapTrasfIrapSP40{"QUAIRAP_", "TrasfIrapSP40", 833, kTrasfIrapSP40};
// Register map for SP40, matching kTrasfIrapSP40 entry for entry, including the conditional steps
// 2, 3, 5 and 7.
const SectionMap kMapRegIrapSP40{"QUAIRAP_", "RegIrapSP40", 833, kRegIrapSP40};
// The only QUAIRAP map given a SectionTarget, with the value 841. Its rows go to table 290 with
// presentPos 184 and newRow set. parentTable names table 40, the table that the SC40 and SP40 maps
// write. No markPos is given, unlike in the targets of kMapTrasfS and kMapTrasfV, so that member
// keeps whatever default SectionTarget declares.
const SectionMap kMapTrasfIrapIS{"QUAIRAP_", "TrasfIrapIS", 841, kTrasfIrapIS,
    SectionTarget{.table = 290, .presentPos = 184, .parentTable = 40, .newRow = true}};

}  // namespace ctb
