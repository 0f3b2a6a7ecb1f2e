// The written installation agrees with every section map: field vectors, keys, value lists and
// the export tables, read back from the files.
#include <algorithm>
#include <set>

#include "kit/KitLayout.h"
#include "sections/SectionFields.h"
#include "sections/SectionMap.h"
#include "tests/kit/KitTestSupport.h"

namespace ctb::kit::test {
namespace {

int ExpectedBasicType(const MapEntry& e) {
  switch (e.kind) {
    case MapKind::Amount: return e.dec == 0 ? 28 : 8;
    case MapKind::Integer: case MapKind::ConstInteger: case MapKind::Combo: case MapKind::ConstCombo:
    case MapKind::ComboByKind: case MapKind::TaxCheck: return 6;
    case MapKind::Date: return 11;
    default: return 1;
  }
}

bool ExpectedCombo(const MapEntry& e) {
  switch (e.kind) {
    case MapKind::Combo: case MapKind::ConstCombo: case MapKind::ComboByKind: case MapKind::TaxCheck:
    case MapKind::ComboText: case MapKind::RightAlignedCode: return true;
    default: return false;
  }
}

std::string Where(const SectionMap& m, const MapEntry& e) {
  return std::string(m.procedure) + " table " + std::to_string(e.table) + " pos " + std::to_string(e.tgtPos) +
         " field " + std::to_string(e.field);
}

using KitLayoutTest = KitInstallation;

TEST_F(KitLayoutTest, EveryMapEntryHasItsFieldInTheWrittenVector) {
  for (const SectionMap* m : AllSectionMaps()) {
    for (const MapEntry& e : m->entries) {
      if (e.kind == MapKind::ResetTaxFlag) continue;
      if (e.kind == MapKind::Register) {
        EXPECT_NE(imp_->Field(e.table, e.field), nullptr) << "registered " << Where(*m, e);
        continue;
      }
      const VetField* f = e.field ? imp_->Field(e.table, e.field) : imp_->FieldAt(e.table, e.tgtPos);
      ASSERT_NE(f, nullptr) << Where(*m, e);
      EXPECT_EQ(f->pos, e.tgtPos) << Where(*m, e);
      EXPECT_EQ(f->len, TargetByteLength(e)) << Where(*m, e);
      EXPECT_EQ(f->Basic(), ExpectedBasicType(e)) << Where(*m, e);
      EXPECT_EQ(f->Combo(), ExpectedCombo(e)) << Where(*m, e);
      if (e.kind == MapKind::Amount) { EXPECT_EQ(f->dec, e.dec) << Where(*m, e); }
      if (e.field) { EXPECT_EQ(f->number, e.field) << Where(*m, e); }
    }
  }
}

TEST_F(KitLayoutTest, FieldsAreNumberedWithoutGapsAndNeverOverlap) {
  for (const auto& [table, fields] : imp_->fields) {
    const auto& tab = imp_->tabs.at(table);
    std::vector<std::pair<int, int>> ranges;
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i].number, static_cast<int>(i + 1)) << "table " << table;
      EXPECT_EQ(fields[i].pos % 2, 0) << "table " << table;
      const int off = fields[i].pos / 2;
      EXPECT_GE(off, 1) << "table " << table << ": a field on the record kind";
      EXPECT_LE(off + fields[i].len, tab.len) << "table " << table << " field " << fields[i].number;
      ranges.emplace_back(off, off + fields[i].len);
    }
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
      EXPECT_LE(ranges[i - 1].second, ranges[i].first) << "table " << table << " overlap at byte " << ranges[i].first;
  }
}

TEST_F(KitLayoutTest, SimpleSectionKeepsAmountsAtOddByteOffsets) {
  const VetField* a = imp_->Field(20, 178);
  const VetField* b = imp_->Field(20, 179);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->pos / 2, 1473);
  EXPECT_EQ(b->pos / 2, 1481);
}

TEST_F(KitLayoutTest, EveryAreaTableExistsOnceAcrossTheTwoSets) {
  std::set<int> files;
  for (int16_t t : AreaTables()) {
    const bool imp = t < 800;
    const auto& set = imp ? *imp_ : *tco_;
    ASSERT_TRUE(set.tabs.count(t)) << "table " << t;
    EXPECT_FALSE((imp ? *tco_ : *imp_).tabs.count(t)) << "table " << t << " in both sets";
    const int file = set.tabs.at(t).file;
    EXPECT_TRUE(files.insert(file).second) << "file " << file << " used twice";
    if (t != 1) {
      for (int special : {1, 13, 21, 30, 31, 74}) { EXPECT_NE(file, special) << "table " << t; }
    }
  }
  EXPECT_EQ(imp_->tabs.at(1).file, 1);
  EXPECT_EQ(imp_->tabs.size() + tco_->tabs.size(), AreaTables().size());
}

// The parts of key 1: declaration number, the parent's code, the own code, the progressive.
TEST_F(KitLayoutTest, KeysFollowTheDeclarationHierarchy) {
  for (const auto& [t, tab] : imp_->tabs) {
    const auto& keys = imp_->keysByFile.at(tab.file);
    ASSERT_FALSE(keys.empty()) << "table " << t;
    const Key& k1 = keys[0];
    if (t == 1) {
      EXPECT_EQ(k1.Length(), 6);
      continue;
    }
    const int parentCodes = tab.parent > 1 ? 1 : 0;
    const int parentSegs = tab.parent == 0 ? 0 : 1 + parentCodes;
    const int expectedSegs = parentSegs + ((tab.def & 2) ? 1 : 0) + ((tab.def & 4) ? 1 : 0);
    EXPECT_EQ(static_cast<int>(k1.segs.size()), expectedSegs) << "table " << t;
    EXPECT_TRUE(tab.def & 2) << "table " << t;
    if (tab.parent) { EXPECT_EQ(k1.segs[0].len, 6) << "table " << t; }
    if (tab.def & 4) { EXPECT_EQ(k1.segs.back().len, 4) << "table " << t; }
    // Key 1 is one run of bytes: a new record gets it in one piece.
    for (size_t s = 1; s < k1.segs.size(); ++s)
      EXPECT_EQ(k1.segs[s].pos1, k1.segs[s - 1].pos1 + k1.segs[s - 1].len) << "table " << t;
    // Key segments coincide with a field or stay clear of the fields.
    for (const Key& k : keys) {
      for (const Seg& s : k.segs) {
        for (const VetField& f : imp_->fields[t]) {
          const int a = f.pos / 2, b = a + f.len, c = s.pos1 - 1, d = c + s.len;
          const bool same = a == c && b == d;
          if (!same && a < d && c < b)
            ADD_FAILURE() << "table " << t << " key segment at " << s.pos1 << " overlaps field " << f.number;
        }
      }
    }
  }
}

TEST_F(KitLayoutTest, KeyPrefixesOfTheClearedRows) {
  // Parent part + own code of the multi-row tables is the 12-character prefix of their rows.
  struct Rows { int table; bool progressive; };
  for (Rows r : {Rows{137, true}, Rows{290, true}, Rows{58, false}, Rows{213, false}, Rows{103, false}}) {
    const auto& tab = imp_->tabs.at(r.table);
    const Key& k1 = imp_->keysByFile.at(tab.file)[0];
    EXPECT_EQ(k1.Length(), r.progressive ? 16 : 12) << r.table;
    EXPECT_EQ((k1.segs[0].attr & 1) != 0, !r.progressive) << r.table << ": rows without progressive need duplicates";
  }
}

TEST_F(KitLayoutTest, DeclarationAndLeaseBackKeys) {
  const auto& keys1 = imp_->keysByFile.at(1);
  ASSERT_GE(keys1.size(), 22u);
  const Key& k22 = keys1[21];
  EXPECT_EQ(k22.Length(), 51);
  EXPECT_EQ(k22.segs[0].pos1, 248 / 2 + 1);
  EXPECT_EQ(k22.segs[0].len, 16);

  const auto& t29 = imp_->keysByFile.at(imp_->tabs.at(29).file)[0];
  EXPECT_EQ(t29.segs[0].pos1, 24 / 2 + 1);
  EXPECT_EQ(t29.segs[1].pos1, 36 / 2 + 1);
  const auto& keys30 = imp_->keysByFile.at(imp_->tabs.at(30).file);
  ASSERT_GE(keys30.size(), 2u);
  EXPECT_NE(keys30[0].segs[0].attr & 1, 0);
  const Key& k2 = keys30[1];
  EXPECT_EQ(k2.Length(), 20);
  EXPECT_EQ(k2.segs[0].pos1, 24 / 2 + 1);
  EXPECT_EQ(k2.segs[1].pos1, 36 / 2 + 1);
  EXPECT_EQ(k2.segs[3].pos1, 48 / 2 + 1);
  EXPECT_EQ(k2.segs[3].len, 2);
  EXPECT_EQ(k2.segs[4].pos1, 52 / 2 + 1);
  EXPECT_EQ(k2.segs[4].len, 6);
}

bool ListHas(const std::vector<std::string>& values, int v) {
  return std::find(values.begin(), values.end(), std::to_string(v)) != values.end();
}

TEST_F(KitLayoutTest, ValueListsHoldEveryValueTheTransferWrites) {
  for (const SectionMap* m : AllSectionMaps()) {
    for (const MapEntry& e : m->entries) {
      if (e.kind != MapKind::ConstCombo && e.kind != MapKind::ComboByKind && e.kind != MapKind::Combo &&
          e.kind != MapKind::ComboText && e.kind != MapKind::RightAlignedCode)
        continue;
      const VetField* f = e.field ? imp_->Field(e.table, e.field) : imp_->FieldAt(e.table, e.tgtPos);
      ASSERT_NE(f, nullptr) << Where(*m, e);
      const auto key = std::make_pair(static_cast<int>(e.table), static_cast<int>(f->number));
      ASSERT_TRUE(imp_->combos.count(key)) << Where(*m, e);
      const auto& values = imp_->combos.at(key);
      if (e.kind == MapKind::ComboText || e.kind == MapKind::RightAlignedCode) {
        EXPECT_EQ(imp_->comboCheck.at(key), "1") << Where(*m, e);
        continue;
      }
      EXPECT_EQ(imp_->comboCheck.at(key), "0") << Where(*m, e);
      if (e.kind == MapKind::ConstCombo) { EXPECT_TRUE(ListHas(values, e.value)) << Where(*m, e); }
      if (e.kind == MapKind::ComboByKind) { EXPECT_TRUE(ListHas(values, 0) && ListHas(values, 1)) << Where(*m, e); }
    }
  }
  for (int v = 0; v <= 3; ++v) { EXPECT_TRUE(ListHas(imp_->combos.at({1, 22}), v)) << "taxpayer kind " << v; }
  for (int v = 0; v <= 1; ++v) { EXPECT_TRUE(ListHas(imp_->combos.at({1, 101}), v)) << "accounting kind " << v; }
  for (int v : {1, 2, 9}) { EXPECT_TRUE(ListHas(imp_->combos.at({40, 11}), v)) << "IRAP code " << v; }
  for (int v = 0; v <= 9; ++v) { EXPECT_TRUE(ListHas(imp_->combos.at({7, 34}), v)) << "taxation choice " << v; }
  EXPECT_EQ(imp_->combos.at({7, 34}).front(), "4");  // the default of a new record
}

TEST_F(KitLayoutTest, ExportTablesHoldEverySourceFieldTheMapsRead) {
  for (const SectionMap* m : AllSectionMaps()) {
    const int t = m->sourceTable;
    ASSERT_TRUE(tco_->tabs.count(t)) << t;
    const int len = tco_->tabs.at(t).len;
    EXPECT_GE(len, 37);
    for (const MapEntry& e : m->entries) {
      if (e.srcLen > 0) {
        const VetField* f = tco_->FieldAt(t, e.srcPos);
        ASSERT_NE(f, nullptr) << m->procedure << " source " << e.srcPos;
        EXPECT_EQ(f->len, e.srcLen) << m->procedure << " source " << e.srcPos;
        EXPECT_LE(e.srcPos / 2 + e.srcLen, len);
      }
      if (e.negativeCheck) {
        const VetField* f = tco_->Field(t, e.srcField);
        ASSERT_NE(f, nullptr) << m->procedure << " source field " << e.srcField;
        EXPECT_EQ(f->pos, e.srcPos) << m->procedure << " source field " << e.srcField;
      }
    }
  }
  // The common header: fiscal code at column 4, period, S flag at column 37.
  for (const auto& [t, fields] : tco_->fields) {
    ASSERT_NE(tco_->FieldAt(t, 6), nullptr);
    EXPECT_EQ(tco_->FieldAt(t, 6)->len, 16);
    EXPECT_NE(tco_->FieldAt(t, 72), nullptr);
  }
}

TEST_F(KitLayoutTest, TabTrakDescribesEverySourceField) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file((paths_.baseDir / "TABTRAK.XML").c_str()));
  for (const SectionMap* m : AllSectionMaps()) {
    for (const MapEntry& e : m->entries) {
      if (e.srcLen == 0) continue;
      const VetField* f = tco_->FieldAt(m->sourceTable, e.srcPos);
      ASSERT_NE(f, nullptr);
      char id[16];
      std::snprintf(id, sizeof id, "T%03d.%03d", m->sourceTable, f->number);
      auto node = doc.select_node((std::string("//Campo[@Id='") + id + "']").c_str()).node();
      ASSERT_TRUE(node) << id;
      EXPECT_STRNE(node.attribute("Descr").as_string(), "") << id;
    }
  }
}

TEST_F(KitLayoutTest, NewRecordsStartWithTheRecordKindOnly) {
  // Byte 0 of an IMP record belongs to no field and to no key.
  for (const auto& [t, tab] : imp_->tabs) {
    for (const Key& k : imp_->keysByFile.at(tab.file))
      for (const Seg& s : k.segs) { EXPECT_GE(s.pos1, 2) << "table " << t; }
  }
}

}  // namespace
}  // namespace ctb::kit::test
