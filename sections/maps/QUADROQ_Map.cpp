// Field maps of module QUADROQ_. Generated once from the section layouts and kept as data;
// each line: step, conditions, source pos/len, table, target pos/len, kind, iDec, field, registered,
// constant [, negative check, source field].
#include "sections/SectionMaps.h"

namespace ctb {
namespace {
using C = MapCond;
using K = MapKind;

// Most guarded groups read a 1-byte flag and then the values right after it. Flag 74 guards single
// bytes at 76 to 86, each 2 apart, written to targets 48 to 58 as 1-byte Flag fields 9 to 14. Flag
// 232 guards amounts starting at 234. The ExtB steps (2, 14 and 17) carry no flag and sit between
// flagged groups. Amounts copy 12 source bytes into 8 target bytes with iDec 3, as in the other
// maps. Flag entries copy 1 byte into 1 byte with iDec 0, as in steps 13 and 16.
constexpr MapEntry kTrasfQ[] = {
    // new or flag 74
    {1, {{C::NewOrSourceFlag, 74, 1}}, 76, 1, 21, 48, 1, K::Flag, 0, 9, true, 0},
    {1, {{C::NewOrSourceFlag, 74, 1}}, 78, 1, 21, 50, 1, K::Flag, 0, 10, true, 0},
    {1, {{C::NewOrSourceFlag, 74, 1}}, 80, 1, 21, 52, 1, K::Flag, 0, 11, true, 0},
    {1, {{C::NewOrSourceFlag, 74, 1}}, 82, 1, 21, 54, 1, K::Flag, 0, 12, true, 0},
    {1, {{C::NewOrSourceFlag, 74, 1}}, 84, 1, 21, 56, 1, K::Flag, 0, 13, true, 0},
    {1, {{C::NewOrSourceFlag, 74, 1}}, 86, 1, 21, 58, 1, K::Flag, 0, 14, true, 0},
    // ExtB
    {2, {{C::ExtB}}, 88, 12, 21, 60, 8, K::Amount, 3, 15, true, 0},
    {2, {{C::ExtB}}, 112, 12, 21, 108, 8, K::Amount, 3, 18, true, 0},
    {2, {{C::ExtB}}, 136, 12, 21, 156, 8, K::Amount, 3, 21, true, 0},
    {2, {{C::ExtB}}, 160, 12, 21, 204, 8, K::Amount, 3, 24, true, 0},
    {2, {{C::ExtB}}, 184, 12, 21, 284, 8, K::Amount, 3, 29, true, 0},
    {2, {{C::ExtB}}, 208, 12, 21, 332, 8, K::Amount, 3, 32, true, 0},
    // new or flag 232
    {3, {{C::NewOrSourceFlag, 232, 1}}, 234, 12, 21, 76, 8, K::Amount, 3, 16, true, 0},
    {3, {{C::NewOrSourceFlag, 232, 1}}, 258, 12, 21, 124, 8, K::Amount, 3, 19, true, 0},
    {3, {{C::NewOrSourceFlag, 232, 1}}, 282, 12, 21, 172, 8, K::Amount, 3, 22, true, 0},
    {3, {{C::NewOrSourceFlag, 232, 1}}, 306, 12, 21, 252, 8, K::Amount, 3, 27, true, 0},
    {3, {{C::NewOrSourceFlag, 232, 1}}, 330, 12, 21, 300, 8, K::Amount, 3, 30, true, 0},
    {3, {{C::NewOrSourceFlag, 232, 1}}, 354, 12, 21, 380, 8, K::Amount, 3, 35, true, 0},
    // always
    {4, {{C::Always}}, 378, 12, 21, 5668, 8, K::Amount, 3, 363, true, 0},
    {4, {{C::Always}}, 402, 12, 21, 5700, 8, K::Amount, 3, 365, true, 0},
    // ExtA
    {5, {{C::ExtA}}, 426, 12, 21, 5684, 8, K::Amount, 3, 364, true, 0},
    {5, {{C::ExtA}}, 450, 12, 21, 5716, 8, K::Amount, 3, 366, true, 0},
    {5, {{C::ExtA}}, 2374, 12, 21, 5764, 8, K::Amount, 3, 369, true, 0},
    {5, {{C::ExtA}}, 2398, 12, 21, 5828, 8, K::Amount, 3, 373, true, 0},
    {5, {{C::ExtA}}, 2422, 12, 21, 5780, 8, K::Amount, 3, 370, true, 0},
    {5, {{C::ExtA}}, 2446, 12, 21, 5844, 8, K::Amount, 3, 374, true, 0},
    {5, {{C::ExtA}}, 2470, 12, 21, 5796, 8, K::Amount, 3, 371, true, 0},
    {5, {{C::ExtA}}, 2494, 12, 21, 5860, 8, K::Amount, 3, 375, true, 0},
    {5, {{C::ExtA}}, 2518, 12, 21, 5812, 8, K::Amount, 3, 372, true, 0},
    {5, {{C::ExtA}}, 2542, 12, 21, 5876, 8, K::Amount, 3, 376, true, 0},
    {5, {{C::ExtA}}, 474, 12, 21, 460, 8, K::Amount, 3, 40, true, 0},
    {5, {{C::ExtA}}, 498, 12, 21, 524, 8, K::Amount, 3, 44, true, 0},
    {5, {{C::ExtA}}, 522, 12, 21, 588, 8, K::Amount, 3, 48, true, 0},
    {5, {{C::ExtA}}, 546, 12, 21, 476, 8, K::Amount, 3, 41, true, 0},
    {5, {{C::ExtA}}, 570, 12, 21, 540, 8, K::Amount, 3, 45, true, 0},
    {5, {{C::ExtA}}, 594, 12, 21, 604, 8, K::Amount, 3, 49, true, 0},
    // new or flag 618
    {6, {{C::NewOrSourceFlag, 618, 1}}, 620, 12, 21, 492, 8, K::Amount, 3, 42, true, 0},
    {6, {{C::NewOrSourceFlag, 618, 1}}, 644, 12, 21, 556, 8, K::Amount, 3, 46, true, 0},
    {6, {{C::NewOrSourceFlag, 618, 1}}, 668, 12, 21, 620, 8, K::Amount, 3, 50, true, 0},
    // new or flag 692
    {7, {{C::NewOrSourceFlag, 692, 1}}, 694, 12, 21, 508, 8, K::Amount, 3, 43, true, 0},
    {7, {{C::NewOrSourceFlag, 692, 1}}, 718, 12, 21, 572, 8, K::Amount, 3, 47, true, 0},
    {7, {{C::NewOrSourceFlag, 692, 1}}, 742, 12, 21, 636, 8, K::Amount, 3, 51, true, 0},
    // ExtA
    {8, {{C::ExtA}}, 766, 12, 21, 716, 8, K::Amount, 3, 56, true, 0},
    {8, {{C::ExtA}}, 790, 12, 21, 828, 8, K::Amount, 3, 63, true, 0},
    {8, {{C::ExtA}}, 814, 12, 21, 732, 8, K::Amount, 3, 57, true, 0},
    {8, {{C::ExtA}}, 838, 12, 21, 844, 8, K::Amount, 3, 64, true, 0},
    // new or flag 862
    {9, {{C::NewOrSourceFlag, 862, 1}}, 864, 12, 21, 748, 8, K::Amount, 3, 58, true, 0},
    {9, {{C::NewOrSourceFlag, 862, 1}}, 888, 12, 21, 860, 8, K::Amount, 3, 65, true, 0},
    // new or flag 912
    {10, {{C::NewOrSourceFlag, 912, 1}}, 914, 12, 21, 764, 8, K::Amount, 3, 59, true, 0},
    {10, {{C::NewOrSourceFlag, 912, 1}}, 938, 12, 21, 876, 8, K::Amount, 3, 66, true, 0},
    // new or flag 962
    {11, {{C::NewOrSourceFlag, 962, 1}}, 964, 12, 21, 780, 8, K::Amount, 3, 60, true, 0},
    {11, {{C::NewOrSourceFlag, 962, 1}}, 988, 12, 21, 892, 8, K::Amount, 3, 67, true, 0},
    // new or flag 1012
    {12, {{C::NewOrSourceFlag, 1012, 1}}, 1014, 12, 21, 796, 8, K::Amount, 3, 61, true, 0},
    {12, {{C::NewOrSourceFlag, 1012, 1}}, 1038, 12, 21, 908, 8, K::Amount, 3, 68, true, 0},
    // new or flag 1062
    {13, {{C::NewOrSourceFlag, 1062, 1}}, 1064, 1, 21, 1052, 1, K::Flag, 0, 77, true, 0},
    {13, {{C::NewOrSourceFlag, 1062, 1}}, 1066, 1, 21, 1054, 1, K::Flag, 0, 78, true, 0},
    {13, {{C::NewOrSourceFlag, 1062, 1}}, 1068, 1, 21, 1056, 1, K::Flag, 0, 79, true, 0},
    {13, {{C::NewOrSourceFlag, 1062, 1}}, 1070, 1, 21, 1058, 1, K::Flag, 0, 80, true, 0},
    // ExtB
    {14, {{C::ExtB}}, 1072, 12, 21, 1060, 8, K::Amount, 3, 81, true, 0},
    {14, {{C::ExtB}}, 1096, 12, 21, 1108, 8, K::Amount, 3, 84, true, 0},
    {14, {{C::ExtB}}, 1120, 12, 21, 1156, 8, K::Amount, 3, 87, true, 0},
    {14, {{C::ExtB}}, 1144, 12, 21, 1204, 8, K::Amount, 3, 90, true, 0},
    // new or flag 1168
    {15, {{C::NewOrSourceFlag, 1168, 1}}, 1170, 12, 21, 5474, 8, K::Amount, 3, 350, true, 0},
    {15, {{C::NewOrSourceFlag, 1168, 1}}, 1194, 12, 21, 5490, 8, K::Amount, 3, 351, true, 0},
    {15, {{C::NewOrSourceFlag, 1168, 1}}, 1218, 12, 21, 5506, 8, K::Amount, 3, 352, true, 0},
    {15, {{C::NewOrSourceFlag, 1168, 1}}, 1242, 12, 21, 5522, 8, K::Amount, 3, 353, true, 0},
    // new or flag 1266
    {16, {{C::NewOrSourceFlag, 1266, 1}}, 1268, 1, 21, 1300, 1, K::Flag, 0, 96, true, 0},
    {16, {{C::NewOrSourceFlag, 1266, 1}}, 1270, 1, 21, 1302, 1, K::Flag, 0, 97, true, 0},
    {16, {{C::NewOrSourceFlag, 1266, 1}}, 1272, 1, 21, 1304, 1, K::Flag, 0, 98, true, 0},
    {16, {{C::NewOrSourceFlag, 1266, 1}}, 1274, 1, 21, 1306, 1, K::Flag, 0, 99, true, 0},
    {16, {{C::NewOrSourceFlag, 1266, 1}}, 1276, 1, 21, 1308, 1, K::Flag, 0, 100, true, 0},
    {16, {{C::NewOrSourceFlag, 1266, 1}}, 1278, 1, 21, 1310, 1, K::Flag, 0, 101, true, 0},
    // ExtB
    {17, {{C::ExtB}}, 1280, 12, 21, 1312, 8, K::Amount, 3, 102, true, 0},
    {17, {{C::ExtB}}, 1304, 12, 21, 1360, 8, K::Amount, 3, 105, true, 0},
    {17, {{C::ExtB}}, 1328, 12, 21, 1408, 8, K::Amount, 3, 108, true, 0},
    {17, {{C::ExtB}}, 1352, 12, 21, 1456, 8, K::Amount, 3, 111, true, 0},
    {17, {{C::ExtB}}, 1376, 12, 21, 1504, 8, K::Amount, 3, 114, true, 0},
    {17, {{C::ExtB}}, 1400, 12, 21, 1552, 8, K::Amount, 3, 117, true, 0},
    // new or flag 1424
    {18, {{C::NewOrSourceFlag, 1424, 1}}, 1426, 12, 21, 5538, 8, K::Amount, 3, 354, true, 0},
    {18, {{C::NewOrSourceFlag, 1424, 1}}, 1450, 12, 21, 5554, 8, K::Amount, 3, 355, true, 0},
    {18, {{C::NewOrSourceFlag, 1424, 1}}, 1474, 12, 21, 5570, 8, K::Amount, 3, 356, true, 0},
    {18, {{C::NewOrSourceFlag, 1424, 1}}, 1498, 12, 21, 5586, 8, K::Amount, 3, 357, true, 0},
    {18, {{C::NewOrSourceFlag, 1424, 1}}, 1522, 12, 21, 5602, 8, K::Amount, 3, 358, true, 0},
    {18, {{C::NewOrSourceFlag, 1424, 1}}, 1546, 12, 21, 5618, 8, K::Amount, 3, 359, true, 0},
    // always
    {19, {{C::Always}}, 1570, 12, 21, 5426, 8, K::Amount, 3, 347, true, 0},
    // new or flag 1594
    {20, {{C::NewOrSourceFlag, 1594, 1}}, 1596, 12, 21, 4816, 8, K::Amount, 3, 308, true, 0},
    {20, {{C::NewOrSourceFlag, 1594, 1}}, 1620, 12, 21, 4848, 8, K::Amount, 3, 310, true, 0},
    {20, {{C::NewOrSourceFlag, 1594, 1}}, 1644, 12, 21, 4880, 8, K::Amount, 3, 312, true, 0},
    {20, {{C::NewOrSourceFlag, 1594, 1}}, 1668, 12, 21, 4912, 8, K::Amount, 3, 314, true, 0},
    {20, {{C::NewOrSourceFlag, 1594, 1}}, 1692, 12, 21, 4944, 8, K::Amount, 3, 316, true, 0},
    {20, {{C::NewOrSourceFlag, 1594, 1}}, 1716, 12, 21, 4976, 8, K::Amount, 3, 318, true, 0},
    // new or flag 1740
    {21, {{C::NewOrSourceFlag, 1740, 1}}, 1742, 12, 21, 4832, 8, K::Amount, 3, 309, true, 0},
    {21, {{C::NewOrSourceFlag, 1740, 1}}, 1766, 12, 21, 4864, 8, K::Amount, 3, 311, true, 0},
    {21, {{C::NewOrSourceFlag, 1740, 1}}, 1790, 12, 21, 4896, 8, K::Amount, 3, 313, true, 0},
    {21, {{C::NewOrSourceFlag, 1740, 1}}, 1814, 12, 21, 4928, 8, K::Amount, 3, 315, true, 0},
    {21, {{C::NewOrSourceFlag, 1740, 1}}, 1838, 12, 21, 4960, 8, K::Amount, 3, 317, true, 0},
    {21, {{C::NewOrSourceFlag, 1740, 1}}, 1862, 12, 21, 4992, 8, K::Amount, 3, 319, true, 0},
    // new or flag 1886
    {22, {{C::NewOrSourceFlag, 1886, 1}}, 1888, 12, 21, 5040, 8, K::Amount, 3, 322, true, 0},
    {22, {{C::NewOrSourceFlag, 1886, 1}}, 1912, 12, 21, 5072, 8, K::Amount, 3, 324, true, 0},
    {22, {{C::NewOrSourceFlag, 1886, 1}}, 1936, 12, 21, 5104, 8, K::Amount, 3, 326, true, 0},
    {22, {{C::NewOrSourceFlag, 1886, 1}}, 1960, 12, 21, 5136, 8, K::Amount, 3, 328, true, 0},
    // new or flag 1984
    {23, {{C::NewOrSourceFlag, 1984, 1}}, 1986, 12, 21, 5056, 8, K::Amount, 3, 323, true, 0},
    {23, {{C::NewOrSourceFlag, 1984, 1}}, 2010, 12, 21, 5088, 8, K::Amount, 3, 325, true, 0},
    {23, {{C::NewOrSourceFlag, 1984, 1}}, 2034, 12, 21, 5120, 8, K::Amount, 3, 327, true, 0},
    {23, {{C::NewOrSourceFlag, 1984, 1}}, 2058, 12, 21, 5152, 8, K::Amount, 3, 329, true, 0},
    // new or flag 2082
    {24, {{C::NewOrSourceFlag, 2082, 1}}, 2084, 12, 21, 5200, 8, K::Amount, 3, 332, true, 0},
    {24, {{C::NewOrSourceFlag, 2082, 1}}, 2108, 12, 21, 5232, 8, K::Amount, 3, 334, true, 0},
    {24, {{C::NewOrSourceFlag, 2082, 1}}, 2132, 12, 21, 5264, 8, K::Amount, 3, 336, true, 0},
    {24, {{C::NewOrSourceFlag, 2082, 1}}, 2156, 12, 21, 5296, 8, K::Amount, 3, 338, true, 0},
    {24, {{C::NewOrSourceFlag, 2082, 1}}, 2180, 12, 21, 5328, 8, K::Amount, 3, 340, true, 0},
    {24, {{C::NewOrSourceFlag, 2082, 1}}, 2204, 12, 21, 5360, 8, K::Amount, 3, 342, true, 0},
    // new or flag 2228
    {25, {{C::NewOrSourceFlag, 2228, 1}}, 2230, 12, 21, 5216, 8, K::Amount, 3, 333, true, 0},
    {25, {{C::NewOrSourceFlag, 2228, 1}}, 2254, 12, 21, 5248, 8, K::Amount, 3, 335, true, 0},
    {25, {{C::NewOrSourceFlag, 2228, 1}}, 2278, 12, 21, 5280, 8, K::Amount, 3, 337, true, 0},
    {25, {{C::NewOrSourceFlag, 2228, 1}}, 2302, 12, 21, 5312, 8, K::Amount, 3, 339, true, 0},
    {25, {{C::NewOrSourceFlag, 2228, 1}}, 2326, 12, 21, 5344, 8, K::Amount, 3, 341, true, 0},
    {25, {{C::NewOrSourceFlag, 2228, 1}}, 2350, 12, 21, 5376, 8, K::Amount, 3, 343, true, 0},
};

}  // namespace

// kMapTrasfQ points at table 21, the table in every kTrasfQ entry, and kTrasfQ has no BeforeInsert
// step. Steps 20 and 21 fill alternating slots. Flag 1594 guards 1596 to 1716, written at 4816 to
// 4976, 32 apart, as even fields 308 to 318. Flag 1740 guards 1742 to 1862, written 16 higher as
// odd fields 309 to 319. Steps 22 to 25 repeat this pairing. Step 5 mixes sources 2374 to 2542
// with 426 to 594 in one ExtA group.
const SectionMap kMapTrasfQ{"QUADROQ_", "TrasfQ", 815, kTrasfQ,
    SectionTarget{.table = 21, .markPos = 46, .presentPos = 170}};

}  // namespace ctb
