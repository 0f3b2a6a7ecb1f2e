// The copies of TrasfTC2 (QUAT-SC into table 72) against the procedure's written list, entry by
// entry and in order, and the record layout of table 72 that the kit derives for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/KitLayout.h"
#include "sections/SectionMaps.h"

namespace ctb {
namespace {

using C = MapCond;

// Short names for the rows of the written list. KindOf maps each to a MapKind, with kDigits
// becoming NumericText.
enum Kind { kFlag, kAmt, kText, kDigits, kCombo };

// One copy of the written list. The target length is not stored; TargetLength derives it from the
// kind and source length.
struct Copy {
  int16_t src, len, tgt;
  Kind kind;
  // Compared only for amounts. For the other kinds the map's decimals are not checked.
  int dec;
  // Compared with the first condition of the matching map entry only.
  MapCond group;
};

// The procedure's copies as written: source position/length, target position, what is written,
// iDec, and the group (the amount at 2180 conditions its own copy; ExtB four amounts).
const Copy kWritten[] = {
    {74, 1, 162, kFlag, 0, C::Always},      {76, 1, 164, kFlag, 0, C::Always},
    {78, 1, 166, kFlag, 0, C::Always},      {80, 15, 168, kAmt, 3, C::Always},
    {110, 15, 204, kAmt, 3, C::Always},     {140, 12, 336, kAmt, 0, C::Always},
    {164, 12, 468, kAmt, 0, C::Always},     {188, 12, 484, kAmt, 0, C::Always},
    {212, 12, 664, kAmt, 0, C::Always},     {236, 12, 632, kAmt, 0, C::Always},
    {260, 12, 712, kAmt, 0, C::Always},     {284, 12, 728, kAmt, 0, C::Always},
    {308, 12, 776, kAmt, 0, C::Always},     {332, 12, 744, kAmt, 0, C::Always},
    {356, 12, 760, kAmt, 0, C::Always},     {380, 12, 808, kAmt, 0, C::Always},
    {404, 12, 856, kAmt, 0, C::Always},     {428, 12, 872, kAmt, 0, C::Always},
    {452, 12, 908, kAmt, 0, C::Always},     {476, 12, 924, kAmt, 0, C::Always},
    {500, 12, 940, kAmt, 0, C::Always},     {524, 12, 7104, kAmt, 0, C::Always},
    {548, 12, 1024, kAmt, 0, C::Always},    {572, 12, 6960, kAmt, 0, C::Always},
    {596, 12, 6976, kAmt, 0, C::Always},    {620, 12, 6992, kAmt, 0, C::Always},
    {644, 12, 7056, kAmt, 0, C::Always},    {668, 12, 1120, kAmt, 0, C::Always},
    {692, 12, 1168, kAmt, 0, C::Always},    {716, 12, 1184, kAmt, 0, C::Always},
    {740, 12, 1200, kAmt, 0, C::Always},    {764, 12, 1280, kAmt, 0, C::Always},
    {788, 12, 1296, kAmt, 0, C::Always},    {812, 12, 1264, kAmt, 0, C::Always},
    {836, 12, 1408, kAmt, 0, C::Always},    {860, 12, 1516, kAmt, 0, C::Always},
    {884, 12, 1536, kAmt, 0, C::Always},    {908, 12, 1556, kAmt, 0, C::Always},
    {932, 12, 1576, kAmt, 0, C::Always},    {956, 12, 1596, kAmt, 0, C::Always},
    {980, 12, 1616, kAmt, 0, C::Always},    {1004, 12, 1636, kAmt, 0, C::Always},
    {1028, 12, 1656, kAmt, 0, C::Always},   {1052, 12, 1696, kAmt, 0, C::Always},
    {1076, 12, 1736, kAmt, 0, C::Always},   {1100, 12, 1756, kAmt, 0, C::Always},
    {1124, 12, 1776, kAmt, 0, C::Always},   {1148, 12, 1796, kAmt, 0, C::Always},
    {1172, 12, 1816, kAmt, 0, C::Always},   {1196, 12, 1836, kAmt, 0, C::Always},
    {1220, 12, 1856, kAmt, 0, C::Always},   {1244, 12, 1876, kAmt, 0, C::Always},
    {1268, 12, 1896, kAmt, 0, C::Always},   {1292, 12, 1916, kAmt, 0, C::Always},
    {1316, 12, 1936, kAmt, 0, C::Always},   {1340, 12, 1976, kAmt, 0, C::Always},
    {1364, 12, 1996, kAmt, 0, C::Always},   {1388, 12, 2040, kAmt, 0, C::Always},
    {1412, 12, 2204, kAmt, 0, C::Always},   {7184, 12, 9456, kAmt, 0, C::Always},
    {1436, 12, 2248, kAmt, 0, C::Always},   {1460, 12, 2268, kAmt, 0, C::Always},
    {1484, 12, 2288, kAmt, 0, C::Always},   {1508, 12, 2308, kAmt, 0, C::Always},
    {1532, 12, 2328, kAmt, 0, C::Always},   {1556, 12, 2484, kAmt, 0, C::Always},
    {1580, 12, 2504, kAmt, 0, C::Always},   {1604, 12, 2520, kAmt, 0, C::Always},
    {1628, 12, 2536, kAmt, 0, C::Always},   {1652, 12, 2552, kAmt, 0, C::Always},
    {1676, 12, 2664, kAmt, 0, C::Always},   {1700, 12, 2680, kAmt, 0, C::Always},
    {1724, 12, 2696, kAmt, 0, C::Always},   {1748, 12, 2712, kAmt, 0, C::Always},
    {1772, 12, 2840, kAmt, 0, C::Always},   {1796, 12, 2904, kAmt, 0, C::Always},
    {1820, 12, 2920, kAmt, 0, C::Always},   {1844, 12, 3096, kAmt, 0, C::Always},
    {1868, 12, 3144, kAmt, 0, C::Always},   {1892, 12, 3160, kAmt, 0, C::Always},
    {1916, 12, 3176, kAmt, 0, C::Always},   {1940, 12, 3192, kAmt, 0, C::Always},
    {1964, 12, 3208, kAmt, 0, C::Always},   {1988, 12, 3128, kAmt, 0, C::Always},
    {2012, 12, 3272, kAmt, 0, C::Always},   {2036, 12, 3256, kAmt, 0, C::Always},
    {2060, 12, 3320, kAmt, 0, C::Always},   {2084, 12, 3376, kAmt, 0, C::Always},
    {2108, 12, 3392, kAmt, 0, C::Always},   {2132, 12, 3408, kAmt, 0, C::Always},
    {2156, 12, 3576, kAmt, 0, C::Always},   {2180, 12, 3600, kAmt, 0, C::SourceNonZero},
    {2204, 12, 3620, kAmt, 0, C::Always},   {2228, 12, 3640, kAmt, 0, C::Always},
    {2252, 12, 3720, kAmt, 0, C::Always},   {2276, 12, 3804, kAmt, 0, C::Always},
    {2300, 12, 3824, kAmt, 0, C::Always},   {2324, 12, 3864, kAmt, 0, C::Always},
    {2348, 12, 3884, kAmt, 0, C::Always},   {2372, 12, 3904, kAmt, 0, C::Always},
    {2396, 12, 3924, kAmt, 0, C::Always},   {2420, 12, 3944, kAmt, 0, C::Always},
    {2468, 12, 3968, kAmt, 0, C::Always},   {2492, 12, 4028, kAmt, 0, C::Always},
    {2516, 12, 4048, kAmt, 0, C::Always},   {2540, 12, 4068, kAmt, 0, C::Always},
    {2564, 12, 4088, kAmt, 0, C::Always},   {2588, 12, 4152, kAmt, 0, C::Always},
    {2636, 12, 4172, kAmt, 0, C::Always},   {2660, 12, 4216, kAmt, 0, C::Always},
    {2684, 12, 4236, kAmt, 0, C::Always},   {2708, 12, 4296, kAmt, 0, C::Always},
    {5786, 12, 4316, kAmt, 0, C::Always},   {7256, 12, 9516, kAmt, 0, C::Always},
    {5810, 12, 4376, kAmt, 0, C::Always},   {5834, 12, 4396, kAmt, 0, C::Always},
    {5858, 12, 4416, kAmt, 0, C::Always},   {5882, 12, 4436, kAmt, 0, C::Always},
    {5906, 12, 4456, kAmt, 0, C::Always},   {7502, 12, 9572, kAmt, 0, C::Always},
    {5930, 12, 4676, kAmt, 0, C::Always},   {5954, 12, 4696, kAmt, 0, C::Always},
    {5978, 12, 7166, kAmt, 0, C::Always},   {6002, 12, 7186, kAmt, 0, C::Always},
    {2732, 12, 4336, kAmt, 0, C::Always},   {2756, 12, 4356, kAmt, 0, C::Always},
    {2804, 12, 4476, kAmt, 0, C::Always},   {2828, 12, 4496, kAmt, 0, C::Always},
    {2852, 12, 4516, kAmt, 0, C::Always},   {2876, 12, 4536, kAmt, 0, C::Always},
    {2900, 12, 4556, kAmt, 0, C::Always},   {2924, 12, 4576, kAmt, 0, C::Always},
    {2972, 12, 4596, kAmt, 0, C::Always},   {2996, 12, 4616, kAmt, 0, C::Always},
    {3020, 12, 4852, kAmt, 0, C::Always},   {3044, 12, 4868, kAmt, 0, C::Always},
    {3068, 12, 4948, kAmt, 0, C::Always},   {3092, 15, 5076, kAmt, 3, C::Always},
    {3122, 15, 5092, kAmt, 3, C::Always},   {3152, 15, 5108, kAmt, 3, C::Always},
    {3182, 15, 5124, kAmt, 3, C::Always},   {3212, 1, 5204, kCombo, 0, C::Always},
    {3214, 12, 5208, kAmt, 0, C::Always},   {3238, 12, 5240, kAmt, 0, C::Always},
    {3262, 12, 5272, kAmt, 0, C::Always},   {3286, 12, 5336, kAmt, 0, C::Always},
    {3310, 12, 5352, kAmt, 0, C::Always},   {3334, 12, 5384, kAmt, 0, C::Always},
    {3358, 12, 5416, kAmt, 0, C::Always},   {3382, 12, 5448, kAmt, 0, C::Always},
    {3406, 12, 5464, kAmt, 0, C::Always},   {3430, 12, 5528, kAmt, 0, C::Always},
    {3454, 12, 5544, kAmt, 0, C::Always},   {3478, 12, 5560, kAmt, 0, C::Always},
    {3502, 12, 5576, kAmt, 0, C::Always},   {3526, 12, 5592, kAmt, 0, C::Always},
    {3550, 4, 5624, kText, 0, C::Always},   {3558, 12, 5632, kAmt, 0, C::Always},
    {3582, 4, 5648, kText, 0, C::Always},   {3590, 12, 5656, kAmt, 0, C::Always},
    {3614, 4, 5672, kText, 0, C::Always},   {3622, 12, 5680, kAmt, 0, C::Always},
    {3646, 4, 5696, kText, 0, C::Always},   {3654, 12, 5704, kAmt, 0, C::Always},
    {3678, 2, 5736, kDigits, 0, C::Always}, {3682, 12, 5740, kAmt, 0, C::Always},
    {3706, 2, 5756, kDigits, 0, C::Always}, {3710, 12, 5760, kAmt, 0, C::Always},
    {3734, 2, 5776, kDigits, 0, C::Always}, {3738, 12, 5780, kAmt, 0, C::Always},
    {3762, 2, 5796, kDigits, 0, C::Always}, {3766, 12, 5800, kAmt, 0, C::Always},
    {3790, 4, 5848, kText, 0, C::Always},   {3798, 12, 5856, kAmt, 0, C::Always},
    {3822, 4, 5872, kText, 0, C::Always},   {3830, 12, 5880, kAmt, 0, C::Always},
    {3854, 4, 5896, kText, 0, C::Always},   {3862, 12, 5904, kAmt, 0, C::Always},
    {3886, 4, 5920, kText, 0, C::Always},   {3894, 12, 5928, kAmt, 0, C::Always},
    {3918, 2, 5960, kDigits, 0, C::Always}, {3922, 12, 5964, kAmt, 0, C::Always},
    {3946, 2, 5980, kDigits, 0, C::Always}, {3950, 12, 5984, kAmt, 0, C::Always},
    {3974, 2, 6000, kDigits, 0, C::Always}, {3978, 12, 6004, kAmt, 0, C::Always},
    {4002, 2, 6020, kDigits, 0, C::Always}, {4006, 12, 6024, kAmt, 0, C::Always},
    {6674, 12, 8010, kAmt, 3, C::ExtB},     {6698, 12, 7930, kAmt, 3, C::ExtB},
    {6722, 12, 8042, kAmt, 3, C::ExtB},     {6842, 12, 9032, kAmt, 3, C::ExtB},
    {6026, 12, 7514, kAmt, 3, C::Always},   {6050, 12, 7530, kAmt, 3, C::Always},
    {6074, 12, 7546, kAmt, 3, C::Always},   {6098, 12, 7562, kAmt, 3, C::Always},
    {6122, 12, 8836, kAmt, 3, C::Always},   {6146, 12, 7578, kAmt, 3, C::Always},
    {6170, 12, 7594, kAmt, 3, C::Always},   {6194, 12, 7610, kAmt, 3, C::Always},
    {6218, 12, 7626, kAmt, 3, C::Always},   {6242, 12, 7690, kAmt, 3, C::Always},
    {6266, 12, 7706, kAmt, 3, C::Always},   {6290, 12, 7722, kAmt, 3, C::Always},
    {6314, 12, 7738, kAmt, 3, C::Always},   {6338, 12, 7754, kAmt, 3, C::Always},
    {6362, 12, 7770, kAmt, 3, C::Always},   {6386, 12, 7786, kAmt, 3, C::Always},
    {6410, 12, 7818, kAmt, 3, C::Always},   {6434, 12, 7834, kAmt, 3, C::Always},
    {6458, 12, 7850, kAmt, 3, C::Always},   {6482, 12, 7866, kAmt, 3, C::Always},
    {6506, 12, 7882, kAmt, 3, C::Always},   {6530, 12, 8058, kAmt, 3, C::Always},
    {6554, 12, 8074, kAmt, 3, C::Always},   {6578, 12, 8090, kAmt, 3, C::Always},
    {6602, 12, 8106, kAmt, 3, C::Always},   {6626, 12, 8510, kAmt, 3, C::Always},
    {6650, 12, 8526, kAmt, 3, C::Always},   {6746, 12, 8802, kAmt, 3, C::Always},
    {6770, 12, 8590, kAmt, 3, C::Always},   {6794, 12, 8622, kAmt, 3, C::Always},
    {6818, 12, 8638, kAmt, 3, C::Always},   {7406, 12, 9628, kAmt, 3, C::Always},
    {6866, 12, 9048, kAmt, 3, C::Always},   {7430, 12, 9644, kAmt, 3, C::Always},
    {7454, 12, 9660, kAmt, 3, C::Always},   {7064, 12, 9280, kAmt, 0, C::Always},
    {7208, 12, 9476, kAmt, 0, C::Always},   {7232, 12, 9496, kAmt, 0, C::Always},
    {7478, 12, 9552, kAmt, 0, C::Always},   {7088, 12, 9300, kAmt, 0, C::Always},
    {7112, 12, 9320, kAmt, 0, C::Always},   {7136, 12, 9340, kAmt, 0, C::Always},
    {7280, 12, 9376, kAmt, 0, C::Always},   {7304, 12, 9396, kAmt, 0, C::Always},
    {7328, 12, 9416, kAmt, 0, C::Always},   {7352, 12, 9436, kAmt, 0, C::Always},
    {7526, 12, 9592, kAmt, 0, C::Always},   {7550, 12, 9612, kAmt, 0, C::Always},
};

// Turns a row kind into the kind the map entry must carry. The switch covers all five enumerators.
MapKind KindOf(Kind k) {
  switch (k) {
    case kFlag: return MapKind::Flag;
    case kAmt: return MapKind::Amount;
    case kText: return MapKind::Text;
    case kDigits: return MapKind::NumericText;
    case kCombo: return MapKind::Combo;
  }
  // Reached only for a value outside the enumeration. It gives the function a return on every
  // path.
  return MapKind::Text;
}

// Amounts take 8 bytes whatever the source length, so {80, 15, 168} and {140, 12, 336} both give
// 8. Combos take 2, so {3212, 1, 5204} gives 2. Flags, texts and digits keep the source length, so
// {3550, 4} gives 4 and {3678, 2} gives 2.
int TargetLength(Kind k, int16_t srcLen) {
  switch (k) {
    case kAmt: return 8;
    case kCombo: return 2;
    default: return srcLen;
  }
}

// Returns the TrasfTC2 map. When no map has that name, the test is marked failed and an empty map
// is returned, so callers see zero copies instead of a dangling reference.
const SectionMap& TC2() {
  for (const SectionMap* m : AllSectionMaps())
    if (m->procedure == "TrasfTC2") return *m;
  // Static, so the returned reference stays valid after the function returns.
  static const SectionMap none{};
  ADD_FAILURE() << "no map TrasfTC2";
  return none;
}

// The entries of the map that copy a source field, in map order.
std::vector<const MapEntry*> Copies(const SectionMap& m) {
  // Only entries with a source length count as copies. Registrations and other entries without one
  // are left out, so map order can be compared with the written list one to one.
  std::vector<const MapEntry*> out;
  for (const MapEntry& e : m.entries)
    if (e.srcLen > 0) out.push_back(&e);
  return out;
}

// The written list and the map's copies are matched by index. An inserted, dropped or swapped copy
// therefore shows up at the first index where they part.
TEST(TrasfTC2MapTest, EveryWrittenCopyIsInTheMapInItsPlace) {
  const std::vector<const MapEntry*> copies = Copies(TC2());
  // Pins the size of the written list itself, so a row lost from kWritten fails here before the
  // map is compared.
  ASSERT_EQ(std::size(kWritten), 240u);
  // An assertion rather than an expectation, so the loop below never indexes past either list.
  ASSERT_EQ(copies.size(), std::size(kWritten));
  for (size_t i = 0; i < copies.size(); ++i) {
    const Copy& w = kWritten[i];
    const MapEntry& e = *copies[i];
    // Labels each failure with the 1-based copy number and its written row. The fourth row reads
    // "copy 4: 80/15 -> 168".
    SCOPED_TRACE("copy " + std::to_string(i + 1) + ": " + std::to_string(w.src) + "/" + std::to_string(w.len) +
                 " -> " + std::to_string(w.tgt));
    // Every TrasfTC2 copy must write table 72.
    EXPECT_EQ(e.table, 72);
    EXPECT_EQ(e.srcPos, w.src);
    EXPECT_EQ(e.srcLen, w.len);
    EXPECT_EQ(e.tgtPos, w.tgt);
    // The map must hold the derived length. The amount at 80 with length 15 must have target
    // length 8, and the combo at 3212 must have 2.
    EXPECT_EQ(e.tgtLen, TargetLength(w.kind, w.len));
    EXPECT_EQ(e.kind, KindOf(w.kind));
    if (w.kind == kAmt) { EXPECT_EQ(e.dec, w.dec); }
    // Most rows expect Always. The amount at 2180 expects SourceNonZero, and the four rows at
    // 6674, 6698, 6722 and 6842 expect ExtB.
    EXPECT_EQ(e.when[0].code, w.group);
    EXPECT_FALSE(e.registered) << "the procedure registers its own list after the copies";
  }
}

// Builds the kit layouts and finds table 72 of the IMP set. Every written target must be a real
// field there, with the derived length and a type that matches the row kind.
TEST(TrasfTC2MapTest, TheKitDefinesAFieldAtEveryTarget) {
  std::string error;
  const std::vector<kit::TableDef> tables = kit::BuildLayouts(error);
  // Any text in the error output means the layouts could not be built, and the test stops here.
  ASSERT_EQ(error, "");
  const kit::TableDef* t72 = nullptr;
  // Without a break, a later table 72 in the IMP set would replace an earlier one.
  for (const kit::TableDef& t : tables)
    if (t.set == "IMP" && t.number == 72) t72 = &t;
  ASSERT_NE(t72, nullptr);
  for (const Copy& w : kWritten) {
    SCOPED_TRACE("target " + std::to_string(w.tgt));
    const kit::FieldDef* found = nullptr;
    // Filler fields do not count. If two real fields start at the same position, the last one is
    // checked.
    for (const kit::FieldDef& f : t72->fields)
      if (f.pos == w.tgt && !f.filler) found = &f;
    ASSERT_NE(found, nullptr);
    // The same length rule as the map check, so the map and the layout must agree. An amount
    // target must be an 8-byte field even where the source had 15 characters.
    EXPECT_EQ(found->len, TargetLength(w.kind, w.len));
    switch (w.kind) {
      // The amount at 140 with 0 decimals needs the rounded double type. The one at 80 with 3
      // decimals needs the plain double type, as do the ExtB amounts.
      case kAmt: EXPECT_EQ(found->type, w.dec == 0 ? kit::kTypeDoubleRounded : kit::kTypeDouble); break;
      // The combo at 5204 must carry both the combo flag and the integer type, added together.
      case kCombo: EXPECT_EQ(found->type, kit::kTypeComboFlag + kit::kTypeInteger); break;
      // Flags, texts and digit strings must all be plain text fields in the layout.
      default: EXPECT_EQ(found->type, kit::kTypeText); break;
    }
  }
}

}  // namespace
}  // namespace ctb
