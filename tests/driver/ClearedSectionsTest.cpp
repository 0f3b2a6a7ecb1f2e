#include "driver/ClearedSections.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ctb {
namespace {

// Entries that differ in any way stay apart: leading zeros, codes that are prefixes of one
// another, numbers too long or not plain digits (kept as text).
TEST(ClearedSectionsTest, EveryCodeAndNumberIsAnEntryOfItsOwn) {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"RW", "000123"}, {"RW", "123"},   {"RW", "0123"},  {"R", "W000123"},      {"RWX", "000123"},
      {"QUAC", "1"},    {"QUAC", "01"},  {"QUAC", ""},    {"QUAC", "12 3"},      {"QUAC", "999999999999"},
      {"QUAC", "9999999999999"},         {"", "000123"},  {"QUAC", "1234567890123456789012"}};
  ClearedSections cleared;
  for (const auto& [code, number] : entries) EXPECT_TRUE(cleared.Insert(code, number)) << code << "/" << number;
  for (const auto& [code, number] : entries) EXPECT_FALSE(cleared.Insert(code, number)) << code << "/" << number;

  for (const auto& [code, number] : entries) cleared.Erase(code, number);
  for (const auto& [code, number] : entries) EXPECT_TRUE(cleared.Insert(code, number)) << code << "/" << number;
  cleared.Clear();
  EXPECT_TRUE(cleared.Insert("RW", "000123"));
}

}  // namespace
}  // namespace ctb
