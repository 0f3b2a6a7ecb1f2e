/*
 * Tests Lib_GETVET, which loads field descriptors for a named set from two files: VET_<set>.TAB,
 * holding the descriptors, and ILI_<set>.TAB, holding each table's first descriptor and count.
 * Descriptors of a second set are appended after the first, with each table's start shifted by the
 * count already loaded. GetFieldDesc makes a descriptor current for Current() to return. Load
 * failures show a critical box and request exit, and TypeBase strips a flag value from a type.
 */
#include "records/Lib_GETVET.h"

#include <gtest/gtest.h>

#include "tests/fixtures/descr/DescrFixture.h"

namespace ctb {
namespace {

using testfix::Env;
using testfix::FixField;
using testfix::IliBytes;
using testfix::VetBytes;

class GetvetTest : public ::testing::Test {
 protected:
  // VET rows are {mask, field, type, length, decimals, offset}; ILI rows are {table, first
  // descriptor, count}.
  void WriteImp() {
    // Table 1: fields 1..3 at descriptors 0..2; table 7: fields 1..2 at 3..4.
    env.Write("VET_IMP.TAB", VetBytes({{15, 1, 1, 10, 0, 2},
                                       {1, 2, 106, 2, 0, 22},
                                       {2, 3, 8, 8, 3, 26},
                                       {4, 1, 1, 5, 0, 0},
                                       {8, 2, 228, 8, 3, 10}}));
    env.Write("ILI_IMP.TAB", IliBytes({{1, 0, 3}, {7, 3, 2}}));
  }
  bool Load(const std::string& set) { return vet.LoadVectors(set, "C:", testfix::kBasePath); }

  Env env;
  Lib_GETVET vet{env.utiwin, env.box, env.paths};
};

TEST_F(GetvetTest, LoadsOneSetAndUnpacksDescriptors) {
  WriteImp();
  ASSERT_TRUE(Load("IMP"));
  EXPECT_TRUE(vet.Loaded());
  // Tables with no ILI row, and numbers 0 and 1000, report no fields.
  EXPECT_EQ(vet.VetNumFields(1), 3);
  EXPECT_EQ(vet.VetNumFields(7), 2);
  EXPECT_EQ(vet.VetNumFields(2), 0);  // table without fields
  EXPECT_EQ(vet.VetNumFields(0), 0);
  EXPECT_EQ(vet.VetNumFields(1000), 0);

  // Field 2 of table 1 is descriptor 0 + 1, the second VET row.
  ASSERT_TRUE(vet.GetFieldDesc(1, 2));
  const FieldDesc& d = vet.Current();
  EXPECT_EQ(d.Mask, 1);
  EXPECT_EQ(d.Campo, 2);
  EXPECT_EQ(d.Tipo, 106);
  EXPECT_EQ(d.Len, 2);
  EXPECT_EQ(d.Prg, 22);
  ASSERT_TRUE(vet.GetFieldDesc(7, 2));
  EXPECT_EQ(vet.Current().Tipo, 228);
  EXPECT_EQ(vet.Current().Dec, 3);
  EXPECT_EQ(vet.Current().Prg, 10);
  EXPECT_TRUE(env.box.boxes.empty());
}

TEST_F(GetvetTest, SecondSetIsShifted) {
  WriteImp();
  env.Write("VET_TCO.TAB", VetBytes({{15, 1, 1, 3, 0, 0}, {15, 2, 9, 4, 0, 6}}));
  env.Write("ILI_TCO.TAB", IliBytes({{801, 0, 1}, {802, 1, 1}}));
  ASSERT_TRUE(Load("IMP"));
  ASSERT_TRUE(Load("TCO"));
  // Five IMP descriptors plus two TCO descriptors.
  EXPECT_EQ(vet.DescriptorCount(), 7);
  // Table 801 starts at TCO index 0, shifted by the 5 IMP descriptors to 5; table 802 at index 1
  // becomes 6.
  EXPECT_EQ(vet.VetFirst(801), 5);  // a table starting at descriptor 0 of its own file is kept
  EXPECT_EQ(vet.VetFirst(802), 6);
  EXPECT_EQ(vet.VetFirst(7), 3);
  ASSERT_TRUE(vet.GetFieldDesc(802, 1));
  EXPECT_EQ(vet.Current().Tipo, 9);
  EXPECT_EQ(vet.Current().Prg, 6);
}

TEST_F(GetvetTest, FatalLoadFailures) {
  const std::string folder = Env::WinFolder();
  struct Case {
    const char* name;
    std::string vetImp, iliImp, vetTco, iliTco;  // "-": the file is absent
    std::string expected;
  };
  // Two descriptors, with table 1 owning both.
  const std::string goodVet = VetBytes({{15, 1, 1, 10, 0, 2}, {15, 2, 1, 10, 0, 22}});
  const std::string goodIli = IliBytes({{1, 0, 2}});
  // A written but empty file is reported like a missing one; a truncated file is invalid; an ILI
  // block reaching past the descriptors or starting below 0 names its table; a table already
  // loaded by IMP fails the TCO load.
  const std::vector<Case> cases = {
      {"missing VET", "-", goodIli, "", "", "File " + folder + "VET_IMP.TAB non trovato"},
      {"empty VET", "", goodIli, "", "", "File " + folder + "VET_IMP.TAB non trovato"},
      {"empty ILI", goodVet, "", "", "", "File " + folder + "ILI_IMP.TAB non trovato"},
      {"truncated VET", goodVet.substr(0, 13), goodIli, "", "", "VET_IMP.TAB non valido"},
      {"truncated ILI", goodVet, goodIli.substr(0, 100), "", "", "ILI_IMP.TAB non valido"},
      {"index beyond VET", goodVet, IliBytes({{1, 1, 2}}), "", "", "ILI_IMP.TAB non valido: Tabella n. 1"},
      {"negative index", goodVet, IliBytes({{5, -1, 1}}), "", "", "ILI_IMP.TAB non valido: Tabella n. 5"},
      {"table in both sets", goodVet, goodIli, VetBytes({{15, 1, 1, 1, 0, 0}}), IliBytes({{1, 0, 1}}),
       "Errore caricamento del file " + folder + "ILI_TCO.TAB Tabella n. 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh environment for each case, so files and boxes from one case cannot reach the next.
    Env local;
    if (c.vetImp != "-") local.Write("VET_IMP.TAB", c.vetImp);
    local.Write("ILI_IMP.TAB", c.iliImp);
    Lib_GETVET fresh(local.utiwin, local.box, local.paths);
    bool ok = fresh.LoadVectors("IMP", "C:", testfix::kBasePath);
    // Only the last case loads a second set, after checking the first load succeeded.
    if (!c.vetTco.empty()) {
      ASSERT_TRUE(ok);
      local.Write("VET_TCO.TAB", c.vetTco);
      local.Write("ILI_TCO.TAB", c.iliTco);
      ok = fresh.LoadVectors("TCO", "C:", testfix::kBasePath);
      EXPECT_EQ(fresh.VetNumFields(1), 2);  // the first set is left as it was
    }
    EXPECT_FALSE(ok);
    // Every failure requests exit and ends on a critical-icon box.
    EXPECT_TRUE(local.Exited());
    ASSERT_FALSE(local.box.boxes.empty());
    EXPECT_NE(local.LastBox().find(c.expected), std::string::npos) << local.LastBox();
    EXPECT_EQ(local.box.boxes.back().style, kIconCritical);
  }
}

TEST_F(GetvetTest, FieldOutsideTheBlockGivesAnEmptyDescriptor) {
  WriteImp();
  ASSERT_TRUE(Load("IMP"));
  // Table 7's block is descriptors 3 and 4, so field 3 would be descriptor 5; on failure Current()
  // is left empty, with length 0.
  EXPECT_FALSE(vet.GetFieldDesc(7, 3));  // one past the last descriptor of the block
  EXPECT_EQ(vet.Current().Len, 0);
  EXPECT_FALSE(vet.GetFieldDesc(1, 0));
  EXPECT_FALSE(vet.GetFieldDesc(1, -5));
  EXPECT_FALSE(vet.GetFieldDesc(0, 1));
  EXPECT_FALSE(vet.GetFieldDesc(1000, 1));
  // No range check against the table's own fields: field 4 of table 1 is table 7's first.
  ASSERT_TRUE(vet.GetFieldDesc(1, 4));
  // Field 4 of table 1 is descriptor 0 + 3, table 7's first, 5 characters long.
  EXPECT_EQ(vet.Current().Len, 5);
}

TEST(GetvetTypeBase, RemovesTheFlagValue) {
  // Below 50 a type is kept; 50 to 99 lose 50, 100 to 199 lose 100, and 200 up lose 200: 58 gives
  // 8, 128 gives 28, 199 gives 99, 255 gives 55.
  const std::vector<std::pair<int, int>> cases = {{1, 1},    {28, 28},  {49, 49}, {50, 0},  {51, 1},
                                                  {58, 8},   {99, 49},  {100, 0}, {106, 6}, {128, 28},
                                                  {199, 99}, {200, 0},  {201, 1}, {209, 9}, {255, 55}};
  for (auto [in, out] : cases) EXPECT_EQ(Lib_GETVET::TypeBase(static_cast<int16_t>(in)), out) << in;
}

}  // namespace
}  // namespace ctb
