// Structure of the section maps: positions, groups and registrations as the transfer engine
// expects them, with spot checks of transcribed entries.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "sections/SectionFields.h"
#include "sections/SectionMaps.h"

namespace ctb {
namespace {

// Checks every map on its own terms. Procedure names must be unique and source tables must lie in
// 801..842. Steps must never go down, positions must be even and each entry needs a first
// condition. Kinds must carry the field, decimals or target they need.
TEST(SectionMapTest, EntriesAreWellFormed) {
  std::set<std::string_view> names;
  for (const SectionMap* m : AllSectionMaps()) {
    EXPECT_TRUE(names.insert(m->procedure).second) << m->procedure;
    EXPECT_GE(m->sourceTable, 801);
    EXPECT_LE(m->sourceTable, 842);
    // Starts at zero, so the first step may be any value from zero up. After that, equal steps are
    // allowed and a lower one fails.
    int lastStep = 0;
    for (const MapEntry& e : m->entries) {
      // Every failure below carries the procedure and the target position of the entry.
      SCOPED_TRACE(std::string(m->procedure) + " pos " + std::to_string(e.tgtPos));
      EXPECT_GE(e.step, lastStep);
      lastStep = e.step;
      EXPECT_EQ(e.srcPos % 2, 0);
      EXPECT_EQ(e.tgtPos % 2, 0);
      EXPECT_NE(e.when[0].code, MapCond::None);
      // FRONTE_ maps may copy from below 74. Every other module must start its copies at 74 or
      // later.
      if (e.srcLen > 0 && m->module != "FRONTE_") { EXPECT_GE(e.srcPos, 74) << "section data start at 74"; }
      if (e.registered) { EXPECT_GT(e.field, 0); }
      if (e.kind == MapKind::Register) { EXPECT_GT(e.field, 0); }
      if (e.kind == MapKind::Amount) { EXPECT_TRUE(e.dec == 0 || e.dec == 3); }
      // Register and ResetTaxFlag entries are the only kinds allowed a target position of zero.
      if (e.kind != MapKind::Register && e.kind != MapKind::ResetTaxFlag) { EXPECT_GT(e.tgtPos, 0); }
      for (const MapCondition& c : e.when)
        if (c.code == MapCond::NewOrSourceFlag || c.code == MapCond::SourceFlagX) { EXPECT_EQ(c.len, 1); }
    }
  }
}

// The targets beside the maps: a section writes the table it names, marks and present marks
// are field positions (even), and a list section, which adds rows, has a parent and no mark.
TEST(SectionMapTest, TargetsNameTablesTheirMapsWrite) {
  // True as soon as any entry of the map writes the given table.
  auto writes = [](const SectionMap& m, int16_t table) {
    for (const MapEntry& e : m.entries)
      if (e.table == table) return true;
    return false;
  };
  int single = 0, mainDetail = 0;
  for (const SectionMap* m : AllSectionMaps()) {
    SCOPED_TRACE(std::string(m->procedure));
    const SectionTarget& t = m->target;
    const MainDetailTarget& md = m->mainDetail;
    // A map may have a single target, a main/detail pair or neither, but never both.
    EXPECT_FALSE(t.table != 0 && md.main != 0) << "one kind of target";
    if (t.table != 0) {
      ++single;
      EXPECT_TRUE(writes(*m, t.table));
      EXPECT_EQ(t.markPos % 2, 0);
      EXPECT_EQ(t.presentPos % 2, 0);
      if (t.newRow) {
        EXPECT_EQ(t.markPos, 0);
        EXPECT_NE(t.parentTable, 0);
      }
    }
    if (md.main != 0) {
      ++mainDetail;
      EXPECT_TRUE(writes(*m, md.main));
      EXPECT_TRUE(writes(*m, md.detail));
      EXPECT_GT(md.mainMarkPos, 0);
      EXPECT_GT(md.detailMarkPos, 0);
      EXPECT_GT(md.presentPos, 0);
    }
  }
  // These counts pin the number of maps of each target kind. Adding or removing such a map means
  // changing them here.
  EXPECT_EQ(single, 35);
  EXPECT_EQ(mainDetail, 2);
}

// Export files must name distinct tables, 33 in all. The source table of every map must be one of
// them.
TEST(SectionMapTest, EveryExportFileHasItsTable) {
  std::set<int16_t> tables;
  for (const ExportFile& f : ExportFiles()) { EXPECT_TRUE(tables.insert(f.table).second) << f.name; }
  EXPECT_EQ(tables.size(), 33u);
  for (const SectionMap* m : AllSectionMaps()) { EXPECT_TRUE(tables.count(m->sourceTable)) << m->procedure; }
}

// Returns the first map with that procedure name, or nullptr if none has it.
const SectionMap* Find(std::string_view procedure) {
  for (const SectionMap* m : AllSectionMaps())
    if (m->procedure == procedure) return m;
  return nullptr;
}

// Register and TaxCheck entries are passed over, because their target position is not a written
// field. The first remaining entry at the position is returned.
const MapEntry* FindTarget(const SectionMap& m, int16_t tgt) {
  for (const MapEntry& e : m.entries)
    if (e.tgtPos == tgt && e.kind != MapKind::Register && e.kind != MapKind::TaxCheck) return &e;
  return nullptr;
}

// Each spot pins one transcribed entry of a procedure: source, length, field, decimals and the
// first condition.
TEST(SectionMapTest, TranscribedEntries) {
  struct Spot { const char* proc; int16_t tgt; int16_t src; int16_t len; int16_t field; int dec; MapCond group; };
  const Spot spots[] = {
      {"TrasfC", 48, 74, 12, 9, 3, MapCond::Always},
      {"TrasfC", 500, 444, 12, 41, 3, MapCond::ExtA},
      {"TrasfP", 2946, 2236, 12, 178, 3, MapCond::Always},
      {"TrasfP", 2962, 2260, 12, 179, 3, MapCond::NewOrSourceFlag},
      {"TrasfV", 6318, 266, 12, 394, 0, MapCond::Always},
      {"TrasfJ", 1484, 1324, 13, 110, 3, MapCond::ExtA},
      {"TrasfTC3", 3348, 7040, 12, 241, 0, MapCond::Always},
      {"TrasfSPOrd", 7104, 254, 10, 558, 0, MapCond::Always},
      {"TrasfQ", 5876, 2542, 12, 376, 3, MapCond::ExtA},
      {"TrasfN", 2716, 1378, 12, 168, 3, MapCond::NewOrSourceFlag},
  };
  for (const Spot& s : spots) {
    const SectionMap* m = Find(s.proc);
    ASSERT_NE(m, nullptr) << s.proc;
    const MapEntry* e = FindTarget(*m, s.tgt);
    ASSERT_NE(e, nullptr) << s.proc << " " << s.tgt;
    EXPECT_EQ(e->srcPos, s.src) << s.proc;
    EXPECT_EQ(e->srcLen, s.len) << s.proc;
    EXPECT_EQ(e->field, s.field) << s.proc;
    EXPECT_EQ(e->dec, s.dec) << s.proc;
    // Only the first condition is compared. Entries with more conditions are checked no further
    // here.
    EXPECT_EQ(e->when[0].code, s.group) << s.proc;
  }
}

// TrasfTC2 must list 212 unconditional registrations, from field 245 to 742. The first entry of
// RegIrapSP40 must be field 281. CreaTestata must register its header fields in exactly the order
// given.
TEST(SectionMapTest, RegistrationListsAreKeptInTheirOrder) {
  const SectionMap* tc2 = Find("TrasfTC2");
  ASSERT_NE(tc2, nullptr);
  std::vector<int16_t> regs;
  for (const MapEntry& e : tc2->entries)
    if (e.kind == MapKind::Register && e.when[0].code == MapCond::Always) regs.push_back(e.field);
  ASSERT_EQ(regs.size(), 212u);
  EXPECT_EQ(regs.front(), 245);
  EXPECT_EQ(regs.back(), 742);

  const SectionMap* sp40 = Find("RegIrapSP40");
  ASSERT_NE(sp40, nullptr);
  EXPECT_EQ(sp40->entries.front().field, 281);
  const SectionMap* create = Find("CreaTestata");
  ASSERT_NE(create, nullptr);
  std::vector<int16_t> header;
  for (const MapEntry& e : create->entries)
    if (e.kind == MapKind::Register) header.push_back(e.field);
  const std::vector<int16_t> expected = {101, 22, 20, 23, 8, 24, 25, 26, 27, 80, 102, 94, 46, 43, 44, 47, 45};
  EXPECT_EQ(header, expected);
}

// Negative checks are allowed only in maps reading tables 832 or 833, and each needs a source
// field. The counts are kept per procedure.
TEST(SectionMapTest, NegativeChecksNameTheirSourceFields) {
  std::map<std::string_view, int> checks;
  for (const SectionMap* m : AllSectionMaps())
    for (const MapEntry& e : m->entries)
      if (e.negativeCheck) {
        ++checks[m->procedure];
        EXPECT_TRUE(m->sourceTable == 832 || m->sourceTable == 833);
        EXPECT_GT(e.srcField, 0);
      }
  // Using operator[] on the map makes a missing procedure count as 0, so it fails these checks
  // instead of throwing.
  EXPECT_EQ(checks["TrasfIrapSC40"], 9);
  EXPECT_EQ(checks["TrasfIrapSP40"], 12);
}

}  // namespace
}  // namespace ctb
