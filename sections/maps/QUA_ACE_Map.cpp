// Field maps of module QUA_ACE_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

// Rows of the TrasfAceSC section. Step 1 fills table 55 with one Amount at 74, a Combo of 1 source
// byte into 2 target bytes at 8414, and ten Amounts for fields 620 to 629. Those ten advance by 24
// in the source and by 16 in the target. For example, field 621 takes 12 bytes at 244 and writes 8
// bytes at 9702. Step 2 fills five Amounts of table 57 (fields 9 to 13). Every entry here is
// registered.
constexpr MapEntry kTrasfAceSC[] = {
    // table 55
    {1, {{C::Always}}, 74, 12, 55, 6566, 8, K::Amount, 0, 412, true, 0},
    {1, {{C::Always}}, 98, 1, 55, 8414, 2, K::Combo, 0, 539, true, 0},
    {1, {{C::Always}}, 220, 12, 55, 9686, 8, K::Amount, 0, 620, true, 0},
    {1, {{C::Always}}, 244, 12, 55, 9702, 8, K::Amount, 0, 621, true, 0},
    {1, {{C::Always}}, 268, 12, 55, 9718, 8, K::Amount, 0, 622, true, 0},
    {1, {{C::Always}}, 292, 12, 55, 9734, 8, K::Amount, 0, 623, true, 0},
    {1, {{C::Always}}, 316, 12, 55, 9750, 8, K::Amount, 0, 624, true, 0},
    {1, {{C::Always}}, 340, 12, 55, 9766, 8, K::Amount, 0, 625, true, 0},
    {1, {{C::Always}}, 364, 12, 55, 9782, 8, K::Amount, 0, 626, true, 0},
    {1, {{C::Always}}, 388, 12, 55, 9798, 8, K::Amount, 0, 627, true, 0},
    {1, {{C::Always}}, 412, 12, 55, 9814, 8, K::Amount, 0, 628, true, 0},
    {1, {{C::Always}}, 436, 12, 55, 9830, 8, K::Amount, 0, 629, true, 0},
    // table 57
    {2, {{C::Always}}, 100, 12, 57, 64, 8, K::Amount, 0, 9, true, 0},
    {2, {{C::Always}}, 124, 12, 57, 80, 8, K::Amount, 0, 10, true, 0},
    {2, {{C::Always}}, 148, 12, 57, 96, 8, K::Amount, 0, 11, true, 0},
    {2, {{C::Always}}, 172, 12, 57, 112, 8, K::Amount, 0, 12, true, 0},
    {2, {{C::Always}}, 196, 12, 57, 128, 8, K::Amount, 0, 13, true, 0},
};

// Same source positions as TrasfAceSC, but aimed at tables 210 and 214. Step 2 has no source
// (position and length 0): before the write it sets the 2 bytes at 1606 of table 210 to the
// constant 2. It is not registered and has field 0.
constexpr MapEntry kTrasfAceSP[] = {
    // table 210
    {1, {{C::Always}}, 74, 12, 210, 1230, 8, K::Amount, 0, 93, true, 0},
    // before write
    {2, {{C::BeforeWrite}}, 0, 0, 210, 1606, 2, K::ConstInteger, 0, 0, false, 2},
    // table 214
    {3, {{C::Always}}, 100, 12, 214, 64, 8, K::Amount, 0, 9, true, 0},
    {3, {{C::Always}}, 124, 12, 214, 96, 8, K::Amount, 0, 11, true, 0},
    {3, {{C::Always}}, 148, 12, 214, 112, 8, K::Amount, 0, 12, true, 0},
    {3, {{C::Always}}, 172, 12, 214, 128, 8, K::Amount, 0, 13, true, 0},
    {3, {{C::Always}}, 196, 12, 214, 144, 8, K::Amount, 0, 14, true, 0},
};

// A single row of table 58: two NumericText values of 8 source bytes and two Amounts of 12, each
// written into 8 bytes. None is registered. Before the write, field 16 (2 bytes at 152) gets the
// constant 2.
constexpr MapEntry kTrasfConfSC[] = {
    // row
    {1, {{C::Always}}, 74, 8, 58, 56, 8, K::NumericText, 0, 0, false, 0},
    {1, {{C::Always}}, 90, 12, 58, 72, 8, K::Amount, 0, 0, false, 0},
    {1, {{C::Always}}, 114, 8, 58, 104, 8, K::NumericText, 0, 0, false, 0},
    {1, {{C::Always}}, 130, 12, 58, 120, 8, K::Amount, 0, 0, false, 0},
    // before write
    {2, {{C::BeforeWrite}}, 0, 0, 58, 152, 2, K::ConstInteger, 0, 16, false, 2},
};

// Mirrors TrasfConfSC on table 213. Its before-write step also sets 1606 of table 210 to 2, the
// same constant that TrasfAceSP writes there.
constexpr MapEntry kTrasfConfSP[] = {
    // row
    {1, {{C::Always}}, 74, 8, 213, 56, 8, K::NumericText, 0, 0, false, 0},
    {1, {{C::Always}}, 90, 12, 213, 72, 8, K::Amount, 0, 0, false, 0},
    {1, {{C::Always}}, 114, 8, 213, 104, 8, K::NumericText, 0, 0, false, 0},
    {1, {{C::Always}}, 130, 12, 213, 120, 8, K::Amount, 0, 0, false, 0},
    // before write
    {2, {{C::BeforeWrite}}, 0, 0, 213, 152, 2, K::ConstInteger, 0, 16, false, 2},
    {2, {{C::BeforeWrite}}, 0, 0, 210, 1606, 2, K::ConstInteger, 0, 0, false, 2},
};

}  // namespace

// The Ace maps write through a main table and a detail table that match the tables of their
// entries (55/57 and 210/214), with mark positions and a present position. They carry the number
// 816, while the Conf maps carry 831.
const SectionMap kMapTrasfAceSC{"QUA_ACE_", "TrasfAceSC", 816, kTrasfAceSC, {},
    MainDetailTarget{.main = 55, .mainMarkPos = 7002, .detail = 57, .detailMarkPos = 144, .presentPos = 176}};
const SectionMap kMapTrasfAceSP{"QUA_ACE_", "TrasfAceSP", 816, kTrasfAceSP, {},
    MainDetailTarget{.main = 210, .mainMarkPos = 46, .detail = 214, .detailMarkPos = 160, .presentPos = 186}};
// The Conf maps add a new row to their own table. Its parent is the main table of the matching Ace
// map (55 or 210), and it shares that map's present position (176 or 186).
const SectionMap kMapTrasfConfSC{"QUA_ACE_", "TrasfConfSC", 831, kTrasfConfSC,
    SectionTarget{.table = 58, .presentPos = 176, .parentTable = 55, .newRow = true}};
const SectionMap kMapTrasfConfSP{"QUA_ACE_", "TrasfConfSP", 831, kTrasfConfSP,
    SectionTarget{.table = 213, .presentPos = 186, .parentTable = 210, .newRow = true}};

}  // namespace ctb
