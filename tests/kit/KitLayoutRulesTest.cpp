// The layout builder refuses maps that contradict one another instead of writing a broken
// installation.
#include <gtest/gtest.h>

#include <vector>

#include "kit/KitLayout.h"

namespace ctb::kit {
namespace {

using C = MapCond;
using K = MapKind;

std::string ErrorOf(std::vector<MapEntry> entries, std::vector<FixedField> fixed = {}) {
  static std::vector<MapEntry> keep;
  keep = std::move(entries);
  static SectionMap map;
  map = SectionMap{"TEST_", "TrasfTest", 802, keep};
  const SectionMap* maps[] = {&map};
  std::string error;
  BuildLayoutsFrom(maps, fixed, error);
  return error;
}

MapEntry Amount(int16_t src, int16_t tgt, int16_t field, int16_t table = 7) {
  return MapEntry{1, {{C::Always}}, src, 12, table, tgt, 8, K::Amount, 3, field, true, 0};
}

TEST(KitLayoutRulesTest, AcceptsAConsistentMap) {
  EXPECT_EQ(ErrorOf({Amount(74, 48, 9), Amount(98, 64, 10)}), "");
}

TEST(KitLayoutRulesTest, RefusesContradictions) {
  struct Case { const char* what; std::vector<MapEntry> entries; };
  MapEntry text = Amount(74, 48, 9);
  text.kind = K::Text;
  text.tgtLen = 3;
  MapEntry reg{1, {{C::Always}}, 0, 0, 7, 0, 0, K::Register, 0, 77, true, 0};
  const Case cases[] = {
      {"two sizes at one position", {Amount(74, 48, 9), text}},
      {"two numbers at one position", {Amount(74, 48, 9), Amount(98, 48, 10)}},
      {"one number at two positions", {Amount(74, 48, 9), Amount(98, 64, 9)}},
      {"overlapping fields", {Amount(74, 48, 9), Amount(98, 52, 10)}},
      {"a field on the record kind", {Amount(74, 0 + 1 - 1, 9)}},
      {"a field across key 1", {Amount(74, 30, 9)}},
      {"registered field without position", {Amount(74, 48, 9), reg}},
      {"source read with two lengths",
       {Amount(74, 48, 9), MapEntry{1, {{C::Always}}, 74, 10, 7, 64, 8, K::Amount, 3, 10, true, 0}}},
      {"table outside the area set", {Amount(74, 48, 9, 99)}},
  };
  for (const Case& c : cases) EXPECT_NE(ErrorOf(c.entries), "") << c.what;
}

}  // namespace
}  // namespace ctb::kit
