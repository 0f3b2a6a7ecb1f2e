// Field maps of module QUADROC_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

// For a new record, step 3 puts constant 4 into five Combo slots 20 apart (436 to 516, fields 34
// to 42). Step 5 refills only the first four from one-byte source flags 26 apart (364, 390, 416,
// 442), after step 4's ResetTaxFlag. Step 6 copies the 12-byte amount two bytes past each flag to
// the slot 4 bytes past each Combo (366→440, field 35). Steps 1 and 2 pair up: for example 74→48
// (field 9) and 220→64 (field 10), each second-step slot 16 bytes and one field above its partner.
constexpr MapEntry kTrasfC[] = {
    // always
    {1, {{C::Always}}, 74, 12, 7, 48, 8, K::Amount, 3, 9, true, 0},
    {1, {{C::Always}}, 98, 12, 7, 96, 8, K::Amount, 3, 12, true, 0},
    {1, {{C::Always}}, 122, 12, 7, 144, 8, K::Amount, 3, 15, true, 0},
    {1, {{C::Always}}, 146, 12, 7, 192, 8, K::Amount, 3, 18, true, 0},
    {1, {{C::Always}}, 170, 12, 7, 240, 8, K::Amount, 3, 21, true, 0},
    {1, {{C::Always}}, 194, 12, 7, 288, 8, K::Amount, 3, 24, true, 0},
    {1, {{C::Always}}, 468, 12, 7, 336, 8, K::Amount, 3, 27, true, 0},
    // new or flag 218
    {2, {{C::NewOrSourceFlag, 218, 1}}, 220, 12, 7, 64, 8, K::Amount, 3, 10, true, 0},
    {2, {{C::NewOrSourceFlag, 218, 1}}, 244, 12, 7, 112, 8, K::Amount, 3, 13, true, 0},
    {2, {{C::NewOrSourceFlag, 218, 1}}, 268, 12, 7, 160, 8, K::Amount, 3, 16, true, 0},
    {2, {{C::NewOrSourceFlag, 218, 1}}, 292, 12, 7, 208, 8, K::Amount, 3, 19, true, 0},
    {2, {{C::NewOrSourceFlag, 218, 1}}, 316, 12, 7, 256, 8, K::Amount, 3, 22, true, 0},
    {2, {{C::NewOrSourceFlag, 218, 1}}, 340, 12, 7, 304, 8, K::Amount, 3, 25, true, 0},
    {2, {{C::NewOrSourceFlag, 218, 1}}, 492, 12, 7, 352, 8, K::Amount, 3, 28, true, 0},
    // new record
    {3, {{C::NewRecord}}, 0, 0, 7, 436, 2, K::ConstCombo, 0, 34, true, 4},
    {3, {{C::NewRecord}}, 0, 0, 7, 456, 2, K::ConstCombo, 0, 36, true, 4},
    {3, {{C::NewRecord}}, 0, 0, 7, 476, 2, K::ConstCombo, 0, 38, true, 4},
    {3, {{C::NewRecord}}, 0, 0, 7, 496, 2, K::ConstCombo, 0, 40, true, 4},
    {3, {{C::NewRecord}}, 0, 0, 7, 516, 2, K::ConstCombo, 0, 42, true, 4},
    // taxation check
    {4, {{C::Always}}, 0, 0, 7, 0, 0, K::ResetTaxFlag, 0, 0, false, 0},
    // taxation check
    {5, {{C::ExtA}, {C::ExistingRecord}}, 364, 1, 7, 436, 2, K::TaxCheck, 0, 34, false, 0},
    {5, {{C::ExtA}, {C::ExistingRecord}}, 390, 1, 7, 456, 2, K::TaxCheck, 0, 36, false, 0},
    {5, {{C::ExtA}, {C::ExistingRecord}}, 416, 1, 7, 476, 2, K::TaxCheck, 0, 38, false, 0},
    {5, {{C::ExtA}, {C::ExistingRecord}}, 442, 1, 7, 496, 2, K::TaxCheck, 0, 40, false, 0},
    // ExtA
    {6, {{C::ExtA}}, 366, 12, 7, 440, 8, K::Amount, 3, 35, true, 0},
    {6, {{C::ExtA}}, 392, 12, 7, 460, 8, K::Amount, 3, 37, true, 0},
    {6, {{C::ExtA}}, 418, 12, 7, 480, 8, K::Amount, 3, 39, true, 0},
    {6, {{C::ExtA}}, 444, 12, 7, 500, 8, K::Amount, 3, 41, true, 0},
};

}  // namespace

// Number 802 on table 7, with markPos 46 just below the first amount slot at 48. presentPos 142
// falls between the slots at 112 and 144.
const SectionMap kMapTrasfC{"QUADROC_", "TrasfC", 802, kTrasfC,
    SectionTarget{.table = 7, .markPos = 46, .presentPos = 142}};

}  // namespace ctb
