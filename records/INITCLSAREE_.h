// The set of record areas: one area for each table the transfer reads or writes, in the order
// the area collection is built.
#pragma once
#include <array>
#include <cstdint>

namespace ctb::INITCLSAREE_ {

inline constexpr std::array<int16_t, 82> kAreaTables = {
    1,   3,   7,   8,   9,   10,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,
    24,  25,  26,  29,  30,  31,  33,  34,  35,  40,  44,  55,  56,  57,  58,  70,  72,
    73,  80,  88,  103, 137, 148, 154, 161, 210, 213, 214, 238, 280, 290, 302, 801, 802,
    803, 804, 805, 808, 809, 810, 811, 812, 813, 814, 815, 816, 817, 818, 820, 821, 822,
    824, 825, 826, 827, 828, 829, 831, 832, 833, 837, 839, 840, 841, 842};

}  // namespace ctb::INITCLSAREE_
