// Test support: a temporary installation written by the kit, and small readers of its files
// (independent of the program's own loaders).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "kit/Kit.h"

namespace ctb::kit::test {

std::filesystem::path MakeTempDir(const std::string& tag);
std::string ReadAll(const std::filesystem::path& p);

struct VetField {
  uint8_t mask;
  int16_t number;
  uint8_t type;
  uint8_t len;
  uint8_t dec;
  int16_t pos;
  int Basic() const {
    if (type == 50 || type == 100 || type == 200) return 0;
    if (type > 200) return type - 200;
    if (type > 100) return type - 100;
    if (type > 50) return type - 50;
    return type;
  }
  bool Combo() const { return type > 100 && type < 200; }
};

struct Seg { int pos1; int len; int attr; int type; };
struct Key { std::vector<Seg> segs; int Length() const { int n = 0; for (auto& s : segs) n += s.len; return n; } };
struct Tab { int id, file, parent, len, def; };

// One set of an installation read back from its files.
struct SetFiles {
  std::map<int, std::vector<VetField>> fields;  // by table, index = field number - 1
  std::map<int, Tab> tabs;
  std::map<int, std::vector<Key>> keysByFile;   // key n at index n-1
  std::map<std::pair<int, int>, std::vector<std::string>> combos;  // (table, field) -> values
  std::map<std::pair<int, int>, std::string> comboCheck;           // DisableCheck
  const VetField* Field(int table, int number) const;
  const VetField* FieldAt(int table, int pos) const;
};

SetFiles ReadSet(const std::filesystem::path& dir, const std::string& set);

// One installation shared by the tests of a suite.
class KitInstallation : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static std::filesystem::path root_;
  static InstallPaths paths_;
  static SetFiles* imp_;
  static SetFiles* tco_;
};

}  // namespace ctb::kit::test
