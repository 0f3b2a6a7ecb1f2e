// Every field that the transfer names by table, field number and position, as the section
// procedures write them: the kit's field vectors must hold each one at that position, with that
// type and length, or a program that reads a record by field number reads the wrong bytes.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/KitTestSupport.h"

namespace ctb::kit::test {
namespace {

// Expected kind of a named field; the test turns each kind into a check of the field's type code,
// and kAmount alone accepts two basic types.
enum Kind { kAmount, kInteger, kCombo, kFlag, kComboText };

// One named field. The initialisers follow the member order, so {3, 46, 8, kAmount, 8} is table 3,
// position 46, field number 8, an amount of length 8.
struct Named {
  // Position comes before the field number here, while the trace message prints the number first;
  // an entry written in the trace's order would swap the two and point at another field.
  int16_t table, pos, number;
  Kind kind;
  // Length in bytes as the vector must hold it: 8 for amounts, 2 for integers and combos, 1 for
  // flags, and 1 or 2 for text combos as listed.
  uint8_t len;
};

// table, position, field number, kind, length.
const Named kNamed[] = {
    {1, 176, 10, kCombo, 2}, {1, 192, 14, kCombo, 2}, {1, 198, 16, kCombo, 2}, {1, 202, 17, kCombo, 2}, {1, 244, 22, kCombo, 2},
    {1, 390, 28, kCombo, 2}, {1, 394, 29, kCombo, 2}, {1, 500, 34, kComboText, 1}, {1, 1936, 101, kCombo, 2}, {1, 1942, 103, kCombo, 2},
    {1, 1946, 104, kCombo, 2}, {3, 46, 8, kAmount, 8}, {3, 78, 10, kAmount, 8}, {3, 94, 11, kAmount, 8}, {3, 110, 12, kAmount, 8},
    {3, 142, 14, kAmount, 8}, {3, 214, 20, kAmount, 8}, {3, 270, 25, kAmount, 8}, {3, 326, 30, kAmount, 8}, {3, 402, 37, kAmount, 8},
    {3, 418, 38, kAmount, 8}, {3, 434, 39, kAmount, 8}, {3, 450, 40, kInteger, 2}, {3, 454, 41, kAmount, 8}, {3, 470, 42, kAmount, 8},
    {3, 486, 43, kAmount, 8}, {3, 502, 44, kAmount, 8}, {3, 518, 45, kAmount, 8}, {3, 534, 46, kAmount, 8}, {3, 552, 48, kAmount, 8},
    {3, 624, 54, kAmount, 8}, {3, 640, 55, kAmount, 8}, {3, 688, 58, kAmount, 8}, {3, 704, 59, kAmount, 8}, {3, 892, 76, kAmount, 8},
    {3, 940, 79, kAmount, 8}, {3, 972, 81, kAmount, 8}, {3, 988, 82, kAmount, 8}, {3, 1060, 88, kAmount, 8}, {3, 1136, 95, kAmount, 8},
    {3, 1168, 97, kAmount, 8}, {3, 1184, 98, kAmount, 8}, {7, 48, 9, kAmount, 8}, {7, 64, 10, kAmount, 8}, {7, 96, 12, kAmount, 8},
    {7, 112, 13, kAmount, 8}, {7, 144, 15, kAmount, 8}, {7, 160, 16, kAmount, 8}, {7, 192, 18, kAmount, 8}, {7, 208, 19, kAmount, 8},
    {7, 240, 21, kAmount, 8}, {7, 256, 22, kAmount, 8}, {7, 288, 24, kAmount, 8}, {7, 304, 25, kAmount, 8}, {7, 336, 27, kAmount, 8},
    {7, 352, 28, kAmount, 8}, {7, 440, 35, kAmount, 8}, {7, 460, 37, kAmount, 8}, {7, 480, 39, kAmount, 8}, {7, 500, 41, kAmount, 8},
    {8, 44, 8, kAmount, 8}, {8, 60, 9, kAmount, 8}, {8, 80, 11, kCombo, 2}, {8, 84, 12, kAmount, 8}, {8, 100, 13, kCombo, 2},
    {8, 104, 14, kAmount, 8}, {8, 120, 15, kCombo, 2}, {8, 124, 16, kAmount, 8}, {8, 140, 17, kCombo, 2}, {8, 144, 18, kAmount, 8},
    {8, 160, 19, kCombo, 2}, {10, 44, 8, kCombo, 2}, {10, 64, 10, kAmount, 8}, {10, 84, 12, kCombo, 2}, {10, 88, 13, kAmount, 8},
    {10, 104, 14, kCombo, 2}, {10, 108, 15, kAmount, 8}, {10, 124, 16, kCombo, 2}, {10, 128, 17, kAmount, 8}, {10, 144, 18, kCombo, 2},
    {10, 148, 19, kAmount, 8}, {10, 164, 20, kCombo, 2}, {13, 48, 9, kCombo, 2}, {13, 52, 10, kCombo, 2}, {13, 56, 11, kCombo, 2},
    {13, 60, 12, kCombo, 2}, {13, 64, 13, kCombo, 2}, {13, 68, 14, kCombo, 2}, {13, 72, 15, kAmount, 8}, {13, 88, 16, kAmount, 8},
    {13, 104, 17, kAmount, 8}, {13, 120, 18, kAmount, 8}, {13, 136, 19, kAmount, 8}, {14, 48, 9, kCombo, 2}, {14, 52, 10, kAmount, 8},
    {14, 68, 11, kAmount, 8}, {14, 100, 13, kAmount, 8}, {14, 116, 14, kAmount, 8}, {14, 200, 20, kCombo, 2}, {14, 204, 21, kInteger, 2},
    {14, 212, 23, kInteger, 2}, {14, 220, 25, kInteger, 2}, {14, 228, 27, kInteger, 2}, {14, 236, 29, kInteger, 2}, {14, 252, 33, kAmount, 8},
    {14, 268, 34, kAmount, 8}, {14, 316, 37, kAmount, 8}, {14, 332, 38, kAmount, 8}, {14, 380, 41, kAmount, 8}, {14, 396, 42, kAmount, 8},
    {14, 444, 45, kAmount, 8}, {14, 460, 46, kAmount, 8}, {14, 508, 49, kAmount, 8}, {14, 524, 50, kAmount, 8}, {14, 572, 53, kAmount, 8},
    {14, 588, 54, kAmount, 8}, {14, 636, 57, kAmount, 8}, {14, 652, 58, kAmount, 8}, {14, 700, 61, kAmount, 8}, {14, 716, 62, kAmount, 8},
    {14, 764, 65, kAmount, 8}, {14, 780, 66, kAmount, 8}, {14, 828, 69, kAmount, 8}, {14, 844, 70, kAmount, 8}, {14, 892, 73, kAmount, 8},
    {14, 908, 74, kAmount, 8}, {14, 956, 77, kAmount, 8}, {14, 972, 78, kAmount, 8}, {14, 1020, 81, kAmount, 8}, {14, 1036, 82, kAmount, 8},
    {14, 1084, 85, kAmount, 8}, {14, 1100, 86, kAmount, 8}, {14, 1148, 89, kAmount, 8}, {14, 1164, 90, kAmount, 8}, {14, 1212, 93, kAmount, 8},
    {14, 1228, 94, kAmount, 8}, {14, 1276, 97, kAmount, 8}, {14, 1292, 98, kAmount, 8}, {14, 1340, 101, kAmount, 8}, {14, 1356, 102, kAmount, 8},
    {14, 1404, 105, kAmount, 8}, {14, 1420, 106, kAmount, 8}, {14, 1468, 109, kAmount, 8}, {14, 1484, 110, kAmount, 8}, {14, 1532, 113, kAmount, 8},
    {14, 1596, 117, kAmount, 8}, {14, 1660, 121, kAmount, 8}, {14, 1724, 125, kAmount, 8}, {16, 60, 9, kAmount, 8}, {16, 80, 11, kCombo, 2},
    {16, 84, 12, kCombo, 2}, {16, 88, 13, kAmount, 8}, {16, 104, 14, kAmount, 8}, {16, 120, 15, kAmount, 8}, {16, 184, 19, kAmount, 8},
    {16, 200, 20, kAmount, 8}, {16, 216, 21, kAmount, 8}, {16, 280, 25, kAmount, 8}, {16, 296, 26, kAmount, 8}, {16, 408, 33, kAmount, 8},
    {16, 760, 42, kAmount, 8}, {16, 776, 43, kAmount, 8}, {16, 792, 44, kAmount, 8}, {16, 904, 51, kAmount, 8}, {16, 920, 52, kAmount, 8},
    {16, 936, 53, kAmount, 8}, {16, 968, 55, kAmount, 8}, {16, 984, 56, kAmount, 8}, {16, 1016, 58, kAmount, 8}, {16, 1032, 59, kAmount, 8},
    {16, 1048, 60, kAmount, 8}, {16, 1064, 61, kAmount, 8}, {16, 1080, 62, kAmount, 8}, {16, 1096, 63, kAmount, 8}, {17, 48, 9, kCombo, 2},
    {17, 68, 11, kAmount, 8}, {17, 100, 13, kAmount, 8}, {17, 132, 15, kAmount, 8}, {17, 148, 16, kAmount, 8}, {17, 164, 17, kAmount, 8},
    {17, 196, 19, kAmount, 8}, {17, 212, 20, kAmount, 8}, {17, 244, 22, kAmount, 8}, {17, 276, 24, kAmount, 8}, {17, 292, 25, kAmount, 8},
    {17, 308, 26, kAmount, 8}, {17, 484, 37, kAmount, 8}, {17, 500, 38, kAmount, 8}, {17, 580, 43, kAmount, 8}, {17, 596, 44, kAmount, 8},
    {17, 1124, 64, kAmount, 8}, {17, 1140, 65, kAmount, 8}, {17, 1156, 66, kAmount, 8}, {17, 1172, 67, kAmount, 8}, {17, 1316, 76, kAmount, 8},
    {17, 1332, 77, kAmount, 8}, {17, 1364, 79, kAmount, 8}, {17, 1396, 81, kAmount, 8}, {17, 1412, 82, kAmount, 8}, {17, 1428, 83, kAmount, 8},
    {17, 1444, 84, kAmount, 8}, {17, 1460, 85, kAmount, 8}, {17, 1524, 89, kAmount, 8}, {17, 1540, 90, kAmount, 8}, {18, 48, 9, kCombo, 2},
    {18, 52, 10, kAmount, 8}, {18, 68, 11, kAmount, 8}, {18, 84, 12, kAmount, 8}, {18, 116, 14, kAmount, 8}, {18, 180, 18, kAmount, 8},
    {18, 212, 20, kAmount, 8}, {18, 420, 33, kAmount, 8}, {18, 436, 34, kAmount, 8}, {18, 452, 35, kAmount, 8}, {18, 468, 36, kAmount, 8},
    {18, 484, 37, kAmount, 8}, {18, 500, 38, kAmount, 8}, {18, 516, 39, kAmount, 8}, {18, 532, 40, kAmount, 8}, {18, 548, 41, kAmount, 8},
    {18, 564, 42, kAmount, 8}, {18, 580, 43, kAmount, 8}, {18, 612, 45, kAmount, 8}, {18, 628, 46, kAmount, 8}, {18, 644, 47, kAmount, 8},
    {18, 660, 48, kAmount, 8}, {18, 676, 49, kAmount, 8}, {18, 692, 50, kAmount, 8}, {18, 708, 51, kAmount, 8}, {18, 724, 52, kAmount, 8},
    {18, 740, 53, kAmount, 8}, {18, 1796, 106, kAmount, 8}, {18, 1812, 107, kAmount, 8}, {18, 1828, 108, kAmount, 8}, {18, 1844, 109, kAmount, 8},
    {18, 1860, 110, kAmount, 8}, {18, 1876, 111, kAmount, 8}, {18, 1892, 112, kAmount, 8}, {18, 1908, 113, kAmount, 8}, {18, 1924, 114, kAmount, 8},
    {18, 1940, 115, kAmount, 8}, {18, 1956, 116, kAmount, 8}, {18, 1972, 117, kAmount, 8}, {18, 1988, 118, kAmount, 8}, {18, 2004, 119, kAmount, 8},
    {18, 2020, 120, kAmount, 8}, {18, 2036, 121, kAmount, 8}, {18, 2104, 126, kAmount, 8}, {18, 2120, 127, kAmount, 8}, {18, 2168, 130, kAmount, 8},
    {18, 2188, 132, kAmount, 8}, {18, 2204, 133, kAmount, 8}, {18, 2220, 134, kAmount, 8}, {18, 2240, 136, kAmount, 8}, {18, 2256, 137, kAmount, 8},
    {18, 2288, 139, kAmount, 8}, {18, 2304, 140, kAmount, 8}, {18, 2320, 141, kAmount, 8}, {18, 2384, 145, kAmount, 8}, {18, 2400, 146, kAmount, 8},
    {18, 2416, 147, kAmount, 8}, {18, 2436, 149, kAmount, 8}, {18, 2452, 150, kAmount, 8}, {18, 2468, 151, kAmount, 8}, {18, 2484, 152, kAmount, 8},
    {18, 2684, 166, kAmount, 8}, {18, 2700, 167, kAmount, 8}, {18, 2716, 168, kAmount, 8}, {19, 48, 9, kCombo, 2}, {19, 84, 12, kAmount, 8},
    {19, 100, 13, kAmount, 8}, {19, 180, 18, kAmount, 8}, {19, 196, 19, kAmount, 8}, {19, 228, 21, kAmount, 8}, {19, 244, 22, kAmount, 8},
    {19, 292, 25, kAmount, 8}, {19, 308, 26, kAmount, 8}, {19, 356, 29, kAmount, 8}, {19, 372, 30, kAmount, 8}, {19, 420, 33, kAmount, 8},
    {19, 436, 34, kAmount, 8}, {19, 484, 37, kAmount, 8}, {19, 500, 38, kAmount, 8}, {19, 548, 41, kAmount, 8}, {19, 564, 42, kAmount, 8},
    {19, 612, 45, kAmount, 8}, {19, 628, 46, kAmount, 8}, {19, 676, 49, kAmount, 8}, {19, 692, 50, kAmount, 8}, {19, 740, 53, kAmount, 8},
    {19, 756, 54, kAmount, 8}, {19, 804, 57, kAmount, 8}, {19, 820, 58, kAmount, 8}, {19, 868, 61, kAmount, 8}, {19, 884, 62, kAmount, 8},
    {19, 932, 65, kAmount, 8}, {19, 948, 66, kAmount, 8}, {19, 996, 69, kAmount, 8}, {19, 1012, 70, kAmount, 8}, {19, 1060, 73, kAmount, 8},
    {19, 1076, 74, kAmount, 8}, {19, 1124, 77, kAmount, 8}, {19, 1140, 78, kAmount, 8}, {19, 1188, 81, kAmount, 8}, {19, 1204, 82, kAmount, 8},
    {19, 1252, 85, kAmount, 8}, {19, 1268, 86, kAmount, 8}, {20, 64, 10, kAmount, 8}, {20, 80, 11, kAmount, 8}, {20, 96, 12, kAmount, 8},
    {20, 112, 13, kAmount, 8}, {20, 128, 14, kAmount, 8}, {20, 144, 15, kAmount, 8}, {20, 160, 16, kAmount, 8}, {20, 176, 17, kAmount, 8},
    {20, 192, 18, kAmount, 8}, {20, 272, 23, kAmount, 8}, {20, 288, 24, kAmount, 8}, {20, 336, 27, kAmount, 8}, {20, 352, 28, kAmount, 8},
    {20, 368, 29, kAmount, 8}, {20, 400, 31, kAmount, 8}, {20, 416, 32, kAmount, 8}, {20, 480, 36, kAmount, 8}, {20, 496, 37, kAmount, 8},
    {20, 512, 38, kAmount, 8}, {20, 544, 40, kAmount, 8}, {20, 560, 41, kAmount, 8}, {20, 624, 45, kAmount, 8}, {20, 640, 46, kAmount, 8},
    {20, 656, 47, kAmount, 8}, {20, 688, 49, kAmount, 8}, {20, 704, 50, kAmount, 8}, {20, 768, 54, kAmount, 8}, {20, 784, 55, kAmount, 8},
    {20, 800, 56, kAmount, 8}, {20, 832, 58, kAmount, 8}, {20, 848, 59, kAmount, 8}, {20, 912, 63, kAmount, 8}, {20, 928, 64, kAmount, 8},
    {20, 944, 65, kAmount, 8}, {20, 976, 67, kAmount, 8}, {20, 992, 68, kAmount, 8}, {20, 1056, 72, kAmount, 8}, {20, 1072, 73, kAmount, 8},
    {20, 1088, 74, kAmount, 8}, {20, 1120, 76, kAmount, 8}, {20, 1136, 77, kAmount, 8}, {20, 1200, 81, kAmount, 8}, {20, 1216, 82, kAmount, 8},
    {20, 1232, 83, kAmount, 8}, {20, 1264, 85, kAmount, 8}, {20, 1280, 86, kAmount, 8}, {20, 1344, 90, kAmount, 8}, {20, 1360, 91, kAmount, 8},
    {20, 1376, 92, kAmount, 8}, {20, 1408, 94, kAmount, 8}, {20, 1424, 95, kAmount, 8}, {20, 1488, 99, kAmount, 8}, {20, 1504, 100, kAmount, 8},
    {20, 1520, 101, kAmount, 8}, {20, 2336, 139, kAmount, 8}, {20, 2352, 140, kAmount, 8}, {20, 2368, 141, kAmount, 8}, {20, 2384, 142, kAmount, 8},
    {20, 2400, 143, kAmount, 8}, {20, 2416, 144, kAmount, 8}, {20, 2432, 145, kAmount, 8}, {20, 2448, 146, kAmount, 8}, {20, 2464, 147, kAmount, 8},
    {20, 2480, 148, kAmount, 8}, {20, 2496, 149, kAmount, 8}, {20, 2512, 150, kAmount, 8}, {20, 2528, 151, kAmount, 8}, {20, 2544, 152, kAmount, 8},
    {20, 2560, 153, kAmount, 8}, {20, 2576, 154, kAmount, 8}, {20, 2592, 155, kAmount, 8}, {20, 2608, 156, kAmount, 8}, {20, 2624, 157, kAmount, 8},
    {20, 2640, 158, kAmount, 8}, {20, 2656, 159, kAmount, 8}, {20, 2672, 160, kAmount, 8}, {20, 2704, 162, kAmount, 8}, {20, 2720, 163, kAmount, 8},
    {20, 2736, 164, kAmount, 8}, {20, 2752, 165, kAmount, 8}, {20, 2768, 166, kAmount, 8}, {20, 2784, 167, kAmount, 8}, {20, 2800, 168, kAmount, 8},
    {20, 2816, 169, kAmount, 8}, {20, 2832, 170, kAmount, 8}, {20, 2864, 172, kAmount, 8}, {20, 2880, 173, kAmount, 8}, {20, 2896, 174, kAmount, 8},
    {20, 2912, 175, kAmount, 8}, {20, 2946, 178, kAmount, 8}, {20, 2962, 179, kAmount, 8}, {21, 48, 9, kFlag, 1}, {21, 50, 10, kFlag, 1},
    {21, 52, 11, kFlag, 1}, {21, 54, 12, kFlag, 1}, {21, 56, 13, kFlag, 1}, {21, 58, 14, kFlag, 1}, {21, 60, 15, kAmount, 8},
    {21, 76, 16, kAmount, 8}, {21, 108, 18, kAmount, 8}, {21, 124, 19, kAmount, 8}, {21, 156, 21, kAmount, 8}, {21, 172, 22, kAmount, 8},
    {21, 204, 24, kAmount, 8}, {21, 252, 27, kAmount, 8}, {21, 284, 29, kAmount, 8}, {21, 300, 30, kAmount, 8}, {21, 332, 32, kAmount, 8},
    {21, 380, 35, kAmount, 8}, {21, 460, 40, kAmount, 8}, {21, 476, 41, kAmount, 8}, {21, 492, 42, kAmount, 8}, {21, 508, 43, kAmount, 8},
    {21, 524, 44, kAmount, 8}, {21, 540, 45, kAmount, 8}, {21, 556, 46, kAmount, 8}, {21, 572, 47, kAmount, 8}, {21, 588, 48, kAmount, 8},
    {21, 604, 49, kAmount, 8}, {21, 620, 50, kAmount, 8}, {21, 636, 51, kAmount, 8}, {21, 716, 56, kAmount, 8}, {21, 732, 57, kAmount, 8},
    {21, 748, 58, kAmount, 8}, {21, 764, 59, kAmount, 8}, {21, 780, 60, kAmount, 8}, {21, 796, 61, kAmount, 8}, {21, 828, 63, kAmount, 8},
    {21, 844, 64, kAmount, 8}, {21, 860, 65, kAmount, 8}, {21, 876, 66, kAmount, 8}, {21, 892, 67, kAmount, 8}, {21, 908, 68, kAmount, 8},
    {21, 1052, 77, kFlag, 1}, {21, 1054, 78, kFlag, 1}, {21, 1056, 79, kFlag, 1}, {21, 1058, 80, kFlag, 1}, {21, 1060, 81, kAmount, 8},
    {21, 1108, 84, kAmount, 8}, {21, 1156, 87, kAmount, 8}, {21, 1204, 90, kAmount, 8}, {21, 1300, 96, kFlag, 1}, {21, 1302, 97, kFlag, 1},
    {21, 1304, 98, kFlag, 1}, {21, 1306, 99, kFlag, 1}, {21, 1308, 100, kFlag, 1}, {21, 1310, 101, kFlag, 1}, {21, 1312, 102, kAmount, 8},
    {21, 1360, 105, kAmount, 8}, {21, 1408, 108, kAmount, 8}, {21, 1456, 111, kAmount, 8}, {21, 1504, 114, kAmount, 8}, {21, 1552, 117, kAmount, 8},
    {21, 4816, 308, kAmount, 8}, {21, 4832, 309, kAmount, 8}, {21, 4848, 310, kAmount, 8}, {21, 4864, 311, kAmount, 8}, {21, 4880, 312, kAmount, 8},
    {21, 4896, 313, kAmount, 8}, {21, 4912, 314, kAmount, 8}, {21, 4928, 315, kAmount, 8}, {21, 4944, 316, kAmount, 8}, {21, 4960, 317, kAmount, 8},
    {21, 4976, 318, kAmount, 8}, {21, 4992, 319, kAmount, 8}, {21, 5040, 322, kAmount, 8}, {21, 5056, 323, kAmount, 8}, {21, 5072, 324, kAmount, 8},
    {21, 5088, 325, kAmount, 8}, {21, 5104, 326, kAmount, 8}, {21, 5120, 327, kAmount, 8}, {21, 5136, 328, kAmount, 8}, {21, 5152, 329, kAmount, 8},
    {21, 5200, 332, kAmount, 8}, {21, 5216, 333, kAmount, 8}, {21, 5232, 334, kAmount, 8}, {21, 5248, 335, kAmount, 8}, {21, 5264, 336, kAmount, 8},
    {21, 5280, 337, kAmount, 8}, {21, 5296, 338, kAmount, 8}, {21, 5312, 339, kAmount, 8}, {21, 5328, 340, kAmount, 8}, {21, 5344, 341, kAmount, 8},
    {21, 5360, 342, kAmount, 8}, {21, 5376, 343, kAmount, 8}, {21, 5426, 347, kAmount, 8}, {21, 5474, 350, kAmount, 8}, {21, 5490, 351, kAmount, 8},
    {21, 5506, 352, kAmount, 8}, {21, 5522, 353, kAmount, 8}, {21, 5538, 354, kAmount, 8}, {21, 5554, 355, kAmount, 8}, {21, 5570, 356, kAmount, 8},
    {21, 5586, 357, kAmount, 8}, {21, 5602, 358, kAmount, 8}, {21, 5618, 359, kAmount, 8}, {21, 5668, 363, kAmount, 8}, {21, 5684, 364, kAmount, 8},
    {21, 5700, 365, kAmount, 8}, {21, 5716, 366, kAmount, 8}, {21, 5764, 369, kAmount, 8}, {21, 5780, 370, kAmount, 8}, {21, 5796, 371, kAmount, 8},
    {21, 5812, 372, kAmount, 8}, {21, 5828, 373, kAmount, 8}, {21, 5844, 374, kAmount, 8}, {21, 5860, 375, kAmount, 8}, {21, 5876, 376, kAmount, 8},
    {23, 46, 8, kAmount, 8}, {23, 62, 9, kAmount, 8}, {23, 78, 10, kAmount, 8}, {23, 94, 11, kAmount, 8}, {24, 48, 9, kCombo, 2},
    {24, 52, 10, kAmount, 8}, {24, 68, 11, kAmount, 8}, {24, 84, 12, kAmount, 8}, {24, 148, 16, kAmount, 8}, {24, 164, 17, kAmount, 8},
    {24, 180, 18, kAmount, 8}, {24, 244, 22, kAmount, 8}, {24, 260, 23, kAmount, 8}, {24, 324, 27, kAmount, 8}, {24, 372, 30, kAmount, 8},
    {24, 900, 50, kAmount, 8}, {24, 916, 51, kAmount, 8}, {24, 932, 52, kAmount, 8}, {24, 1044, 59, kAmount, 8}, {24, 1060, 60, kAmount, 8},
    {24, 1076, 61, kAmount, 8}, {24, 1108, 63, kAmount, 8}, {24, 1124, 64, kAmount, 8}, {24, 1156, 66, kAmount, 8}, {24, 1172, 67, kAmount, 8},
    {24, 1188, 68, kAmount, 8}, {29, 46, 8, kCombo, 2}, {30, 332, 24, kCombo, 2}, {31, 238, 23, kComboText, 2}, {31, 246, 25, kComboText, 1},
    {31, 292, 32, kComboText, 2}, {31, 296, 33, kComboText, 1}, {31, 334, 38, kComboText, 2}, {31, 338, 39, kComboText, 1}, {31, 1960, 152, kAmount, 8},
    {31, 1976, 153, kAmount, 8}, {31, 1992, 154, kAmount, 8}, {31, 2024, 156, kAmount, 8}, {31, 2040, 157, kAmount, 8}, {31, 2056, 158, kAmount, 8},
    {31, 2088, 160, kAmount, 8}, {31, 2104, 161, kAmount, 8}, {31, 2120, 162, kAmount, 8}, {31, 2152, 164, kAmount, 8}, {31, 2168, 165, kAmount, 8},
    {31, 2184, 166, kAmount, 8}, {31, 2216, 168, kAmount, 8}, {31, 2232, 169, kAmount, 8}, {31, 2264, 171, kAmount, 8}, {31, 2280, 172, kAmount, 8},
    {31, 2296, 173, kAmount, 8}, {31, 2328, 175, kAmount, 8}, {31, 2344, 176, kAmount, 8}, {31, 2360, 177, kAmount, 8}, {31, 2392, 179, kAmount, 8},
    {31, 2408, 180, kAmount, 8}, {31, 2440, 182, kAmount, 8}, {31, 2456, 183, kAmount, 8}, {31, 2488, 185, kAmount, 8}, {31, 2504, 186, kAmount, 8},
    {31, 2536, 188, kAmount, 8}, {31, 2552, 189, kAmount, 8}, {31, 2568, 190, kAmount, 8}, {31, 2600, 192, kAmount, 8}, {31, 2616, 193, kAmount, 8},
    {31, 2632, 194, kAmount, 8}, {31, 2664, 196, kAmount, 8}, {31, 2680, 197, kAmount, 8}, {31, 2696, 198, kAmount, 8}, {31, 2856, 208, kAmount, 8},
    {31, 2872, 209, kAmount, 8}, {31, 3332, 240, kAmount, 8}, {31, 3348, 241, kAmount, 8}, {33, 64, 10, kAmount, 8}, {33, 96, 12, kAmount, 8},
    {33, 112, 13, kAmount, 8}, {33, 144, 15, kAmount, 8}, {33, 160, 16, kAmount, 8}, {33, 176, 17, kAmount, 8}, {33, 208, 19, kAmount, 8},
    {33, 224, 20, kAmount, 8}, {33, 304, 25, kAmount, 8}, {33, 320, 26, kAmount, 8}, {33, 832, 45, kAmount, 8}, {33, 848, 46, kAmount, 8},
    {34, 214, 20, kAmount, 8}, {34, 230, 21, kAmount, 8}, {34, 246, 22, kAmount, 8}, {40, 2546, 196, kCombo, 2}, {44, 352, 28, kAmount, 8},
    {44, 368, 29, kAmount, 8}, {44, 384, 30, kAmount, 8}, {44, 400, 31, kAmount, 8}, {44, 416, 32, kAmount, 8}, {44, 432, 33, kAmount, 8},
    {44, 448, 34, kAmount, 8}, {44, 480, 36, kAmount, 8}, {44, 512, 38, kAmount, 8}, {55, 290, 24, kAmount, 8}, {55, 1706, 114, kAmount, 8},
    {55, 4158, 268, kAmount, 8}, {55, 4174, 269, kAmount, 8}, {55, 4190, 270, kAmount, 8}, {55, 4206, 271, kAmount, 8}, {55, 4222, 272, kAmount, 8},
    {55, 4238, 273, kAmount, 8}, {55, 6318, 394, kAmount, 8}, {55, 8414, 539, kCombo, 2}, {57, 64, 9, kAmount, 8}, {57, 80, 10, kAmount, 8},
    {57, 96, 11, kAmount, 8}, {57, 112, 12, kAmount, 8}, {57, 128, 13, kAmount, 8}, {70, 34, 7, kCombo, 2}, {70, 94, 18, kCombo, 2},
    {72, 5204, 424, kCombo, 2}, {72, 6912, 546, kAmount, 8}, {72, 6928, 547, kAmount, 8}, {72, 6944, 548, kAmount, 8}, {72, 6960, 549, kAmount, 8},
    {72, 6976, 550, kAmount, 8}, {72, 6992, 551, kAmount, 8}, {72, 7024, 553, kAmount, 8}, {72, 7056, 555, kAmount, 8}, {72, 7088, 557, kAmount, 8},
    {72, 7104, 558, kAmount, 8}, {73, 52, 9, kComboText, 2}, {73, 56, 10, kAmount, 8}, {88, 3228, 330, kCombo, 2}, {88, 3232, 331, kCombo, 2},
    {137, 374, 20, kCombo, 2}, {161, 52, 10, kInteger, 2}, {161, 56, 11, kAmount, 8}, {161, 72, 12, kAmount, 8}, {161, 88, 13, kAmount, 8},
    {161, 104, 14, kAmount, 8}, {161, 120, 15, kAmount, 8}, {161, 136, 16, kAmount, 8}, {161, 152, 17, kAmount, 8}, {161, 168, 18, kAmount, 8},
    {161, 184, 19, kInteger, 2}, {161, 188, 20, kAmount, 8}, {161, 204, 21, kAmount, 8}, {161, 220, 22, kAmount, 8}, {161, 236, 23, kAmount, 8},
    {161, 252, 24, kAmount, 8}, {161, 268, 25, kAmount, 8}, {161, 284, 26, kAmount, 8}, {161, 300, 27, kAmount, 8}, {161, 316, 28, kInteger, 2},
    {161, 320, 29, kAmount, 8}, {161, 336, 30, kAmount, 8}, {161, 352, 31, kAmount, 8}, {161, 368, 32, kAmount, 8}, {161, 384, 33, kAmount, 8},
    {161, 400, 34, kAmount, 8}, {161, 416, 35, kAmount, 8}, {161, 432, 36, kAmount, 8}, {161, 816, 60, kAmount, 8}, {161, 870, 70, kAmount, 8},
    {161, 886, 71, kAmount, 8}, {161, 902, 72, kAmount, 8}, {210, 76, 17, kInteger, 2}, {210, 80, 18, kAmount, 8}, {210, 96, 19, kAmount, 8},
    {210, 112, 20, kAmount, 8}, {210, 128, 21, kAmount, 8}, {210, 144, 22, kAmount, 8}, {210, 160, 23, kAmount, 8}, {210, 176, 24, kAmount, 8},
    {210, 192, 25, kAmount, 8}, {210, 208, 26, kAmount, 8}, {210, 224, 27, kInteger, 2}, {210, 228, 28, kAmount, 8}, {210, 244, 29, kAmount, 8},
    {210, 260, 30, kAmount, 8}, {210, 276, 31, kAmount, 8}, {210, 292, 32, kAmount, 8}, {210, 308, 33, kAmount, 8}, {210, 324, 34, kAmount, 8},
    {210, 340, 35, kAmount, 8}, {210, 356, 36, kAmount, 8}, {210, 372, 37, kInteger, 2}, {210, 376, 38, kAmount, 8}, {210, 392, 39, kAmount, 8},
    {210, 408, 40, kAmount, 8}, {210, 424, 41, kAmount, 8}, {210, 440, 42, kAmount, 8}, {210, 456, 43, kAmount, 8}, {210, 472, 44, kAmount, 8},
    {210, 488, 45, kAmount, 8}, {210, 504, 46, kAmount, 8}, {302, 50, 9, kAmount, 8}, {302, 66, 10, kAmount, 8}, {302, 82, 11, kAmount, 8},
    {302, 98, 12, kAmount, 8}, {302, 114, 13, kAmount, 8}, {302, 130, 14, kAmount, 8}, {302, 146, 15, kAmount, 8}, {302, 162, 16, kAmount, 8},
    {302, 180, 18, kAmount, 8}, {302, 196, 19, kAmount, 8},
};

using KitNamedFieldsTest = KitInstallation;

// Checks only the IMP set's vectors, entry by entry, against the table above.
TEST_F(KitNamedFieldsTest, EveryNamedFieldIsInItsVectorWhereItIsWritten) {
  for (const Named& n : kNamed) {
    // Names the table, field and position in every failure, since one loop checks several hundred
    // entries.
    SCOPED_TRACE("table " + std::to_string(n.table) + " field " + std::to_string(n.number) + " at " +
                 std::to_string(n.pos));
    // Looks the field up by table and field number, the way a program reading a record by field
    // number finds it.
    const VetField* f = imp_->Field(n.table, n.number);
    // A missing field ends the whole test at that entry, because ASSERT returns from the test
    // body; the trace shows which entry it was.
    ASSERT_NE(f, nullptr);
    // The position must match exactly: for the first entry, field 10 of table 1 must start at 176,
    // or a read by field number takes the wrong bytes.
    EXPECT_EQ(f->pos, n.pos);
    // Length is compared too, since a correct position with a wrong length still reads past or
    // short of the value.
    EXPECT_EQ(f->len, n.len);
    switch (n.kind) {
      // Amounts are checked through Basic(), which must give 8 or 28; the int cast makes the
      // failure print the type as a number.
      case kAmount: EXPECT_TRUE(f->Basic() == 8 || f->Basic() == 28) << int(f->type); break;
      // The other kinds compare the full type code, with no second value accepted.
      case kInteger: EXPECT_EQ(f->type, 6); break;
      case kCombo: EXPECT_EQ(f->type, 106); break;
      case kFlag: EXPECT_EQ(f->type, 1); break;
      case kComboText: EXPECT_EQ(f->type, 101); break;
    }
    // Both combo kinds must also be flagged as combos and have a value list keyed by table and
    // field number, so that a combo write has a list to check against.
    if (n.kind == kCombo || n.kind == kComboText) {
      EXPECT_TRUE(f->Combo());
      // count on the keyed container is 0 or 1; 0 means no value list was written for this field.
      EXPECT_FALSE(imp_->combos.count({n.table, n.number}) == 0) << "a combo field without its value list";
    }
  }
}

}  // namespace
}  // namespace ctb::kit::test
