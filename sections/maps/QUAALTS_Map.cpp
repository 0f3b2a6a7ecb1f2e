// Field maps of module QUAALTS_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

// Sources advance by twice their length: a 3-byte Integer sits 6 bytes before the next 12-byte
// Amount, and Amounts lie 24 apart. Targets use a 4-byte Integer slot and 16-byte Amount slots,
// with field numbers in slot order: Integer 52 is field 10, then 56 is 11 and 72 is 12, up to 168
// as 18, and 184 is field 19. Within each run the second source skips ahead, for example 106→104
// (field 14) before 130→72. Sources 202, 352 and 502 go out of the run, to 870, 886 and 902
// (fields 70 to 72), and 742 goes to 816 (field 60).
constexpr MapEntry kTrasfVerOper[] = {
    // ExtB
    {1, {{C::ExtB}}, 76, 3, 161, 52, 2, K::Integer, 0, 10, true, 0},
    {1, {{C::ExtB}}, 82, 12, 161, 56, 8, K::Amount, 0, 11, true, 0},
    {1, {{C::ExtB}}, 106, 12, 161, 104, 8, K::Amount, 0, 14, true, 0},
    {1, {{C::ExtB}}, 130, 12, 161, 72, 8, K::Amount, 0, 12, true, 0},
    {1, {{C::ExtB}}, 154, 12, 161, 88, 8, K::Amount, 0, 13, true, 0},
    {1, {{C::ExtB}}, 178, 12, 161, 120, 8, K::Amount, 0, 15, true, 0},
    {1, {{C::ExtB}}, 202, 12, 161, 870, 8, K::Amount, 0, 70, true, 0},
    {1, {{C::ExtB}}, 526, 12, 161, 136, 8, K::Amount, 0, 16, true, 0},
    {1, {{C::ExtB}}, 550, 12, 161, 152, 8, K::Amount, 0, 17, true, 0},
    {1, {{C::ExtB}}, 574, 12, 161, 168, 8, K::Amount, 0, 18, true, 0},
    {1, {{C::ExtB}}, 226, 3, 161, 184, 2, K::Integer, 0, 19, true, 0},
    {1, {{C::ExtB}}, 232, 12, 161, 188, 8, K::Amount, 0, 20, true, 0},
    {1, {{C::ExtB}}, 256, 12, 161, 236, 8, K::Amount, 0, 23, true, 0},
    {1, {{C::ExtB}}, 280, 12, 161, 204, 8, K::Amount, 0, 21, true, 0},
    {1, {{C::ExtB}}, 304, 12, 161, 220, 8, K::Amount, 0, 22, true, 0},
    {1, {{C::ExtB}}, 328, 12, 161, 252, 8, K::Amount, 0, 24, true, 0},
    {1, {{C::ExtB}}, 352, 12, 161, 886, 8, K::Amount, 0, 71, true, 0},
    {1, {{C::ExtB}}, 598, 12, 161, 268, 8, K::Amount, 0, 25, true, 0},
    {1, {{C::ExtB}}, 622, 12, 161, 284, 8, K::Amount, 0, 26, true, 0},
    {1, {{C::ExtB}}, 646, 12, 161, 300, 8, K::Amount, 0, 27, true, 0},
    // new or flag 74
    {2, {{C::NewOrSourceFlag, 74, 1}}, 376, 3, 161, 316, 2, K::Integer, 0, 28, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 382, 12, 161, 320, 8, K::Amount, 0, 29, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 406, 12, 161, 368, 8, K::Amount, 0, 32, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 430, 12, 161, 336, 8, K::Amount, 0, 30, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 454, 12, 161, 352, 8, K::Amount, 0, 31, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 478, 12, 161, 384, 8, K::Amount, 0, 33, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 502, 12, 161, 902, 8, K::Amount, 0, 72, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 670, 12, 161, 400, 8, K::Amount, 0, 34, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 694, 12, 161, 416, 8, K::Amount, 0, 35, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 718, 12, 161, 432, 8, K::Amount, 0, 36, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 742, 12, 161, 816, 8, K::Amount, 0, 60, true, 0},
};

// Entries match kTrasfVerOper one for one in source positions, kinds and conditions, retargeted to
// table 210. Integer 76 is field 17, and Amounts follow 16 apart from 80 (field 18), so 208 is
// field 26. Sources 352 and 502 go to 356 and 504 inside the runs rather than to a separate block.
// Step 2 has no counterpart of source 742.
constexpr MapEntry kTrasfVerOperSP[] = {
    // ExtB
    {1, {{C::ExtB}}, 76, 3, 210, 76, 2, K::Integer, 0, 17, true, 0},
    {1, {{C::ExtB}}, 82, 12, 210, 80, 8, K::Amount, 0, 18, true, 0},
    {1, {{C::ExtB}}, 106, 12, 210, 128, 8, K::Amount, 0, 21, true, 0},
    {1, {{C::ExtB}}, 130, 12, 210, 96, 8, K::Amount, 0, 19, true, 0},
    {1, {{C::ExtB}}, 154, 12, 210, 112, 8, K::Amount, 0, 20, true, 0},
    {1, {{C::ExtB}}, 178, 12, 210, 144, 8, K::Amount, 0, 22, true, 0},
    {1, {{C::ExtB}}, 202, 12, 210, 208, 8, K::Amount, 0, 26, true, 0},
    {1, {{C::ExtB}}, 526, 12, 210, 160, 8, K::Amount, 0, 23, true, 0},
    {1, {{C::ExtB}}, 550, 12, 210, 176, 8, K::Amount, 0, 24, true, 0},
    {1, {{C::ExtB}}, 574, 12, 210, 192, 8, K::Amount, 0, 25, true, 0},
    {1, {{C::ExtB}}, 226, 3, 210, 224, 2, K::Integer, 0, 27, true, 0},
    {1, {{C::ExtB}}, 232, 12, 210, 228, 8, K::Amount, 0, 28, true, 0},
    {1, {{C::ExtB}}, 256, 12, 210, 276, 8, K::Amount, 0, 31, true, 0},
    {1, {{C::ExtB}}, 280, 12, 210, 244, 8, K::Amount, 0, 29, true, 0},
    {1, {{C::ExtB}}, 304, 12, 210, 260, 8, K::Amount, 0, 30, true, 0},
    {1, {{C::ExtB}}, 328, 12, 210, 292, 8, K::Amount, 0, 32, true, 0},
    {1, {{C::ExtB}}, 352, 12, 210, 356, 8, K::Amount, 0, 36, true, 0},
    {1, {{C::ExtB}}, 598, 12, 210, 308, 8, K::Amount, 0, 33, true, 0},
    {1, {{C::ExtB}}, 622, 12, 210, 324, 8, K::Amount, 0, 34, true, 0},
    {1, {{C::ExtB}}, 646, 12, 210, 340, 8, K::Amount, 0, 35, true, 0},
    // new or flag 74
    {2, {{C::NewOrSourceFlag, 74, 1}}, 376, 3, 210, 372, 2, K::Integer, 0, 37, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 382, 12, 210, 376, 8, K::Amount, 0, 38, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 406, 12, 210, 424, 8, K::Amount, 0, 41, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 430, 12, 210, 392, 8, K::Amount, 0, 39, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 454, 12, 210, 408, 8, K::Amount, 0, 40, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 478, 12, 210, 440, 8, K::Amount, 0, 42, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 502, 12, 210, 504, 8, K::Amount, 0, 46, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 670, 12, 210, 456, 8, K::Amount, 0, 43, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 694, 12, 210, 472, 8, K::Amount, 0, 44, true, 0},
    {2, {{C::NewOrSourceFlag, 74, 1}}, 718, 12, 210, 488, 8, K::Amount, 0, 45, true, 0},
};

}  // namespace

// Both QUAALTS_ maps carry number 804. Here markPos 850 lies among the data slots of table 161,
// between 816 (field 60) and 870 (field 70).
const SectionMap kMapTrasfVerOper{"QUAALTS_", "TrasfVerOper", 804, kTrasfVerOper,
    SectionTarget{.table = 161, .markPos = 850, .presentPos = 178}};
// Same number 804, on table 210, with markPos 46 below the first data slot at 76.
const SectionMap kMapTrasfVerOperSP{"QUAALTS_", "TrasfVerOperSP", 804, kTrasfVerOperSP,
    SectionTarget{.table = 210, .markPos = 46, .presentPos = 186}};

}  // namespace ctb
