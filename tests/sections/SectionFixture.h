// A small installation for the section engine: descriptors and field vectors of the areas
// the engine writes (table 7 with the layout of section C, control table 88, export table
// 802), the record areas over them, and a record store in memory in place of the archives.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "records/INITCLSAREE_.h"
#include "records/Lib_AREA.h"
#include "records/Lib_GESBUF.h"
#include "records/RecordModules.h"
#include "report/ForcedRegister.h"
#include "sections/SectionTransfer.h"
#include "tests/fixtures/descr/DescrFixture.h"
#include "transfer/TransferState.h"

namespace ctb::testsec {

inline constexpr int kLen7 = 400, kLen88 = 1700, kLen802 = 300;

// Keeps the target records as the archives would, by table.
class MemoryIo : public SectionRecordIo {
 public:
  explicit MemoryIo(Lib_AREA& area) : area_(area) {}
  bool ReadByKey1(int16_t t) override {
    const auto it = stored.find(t);
    if (it == stored.end()) {
      area_.AreaSetValue(t, std::string(area_.AreaOf(t)->RecordLength(), '\0'));
      area_.AreaResetUpd(t);
      return true;
    }
    area_.AreaSetValue(t, it->second);
    area_.AreaSetPos(t, std::string("\1\0\0\0", 4));
    area_.AreaResetUpd(t);
    return false;
  }
  void Insert(int16_t t) override { Write(t, inserts); }
  void Update(int16_t t) override { Write(t, updates); }
  bool NewRow(int16_t t) override {
    area_.AreaSetValue(t, std::string(area_.AreaOf(t)->RecordLength(), '\0'));
    area_.AreaResetUpd(t);
    return true;
  }

  std::map<int16_t, std::string> stored;
  int inserts = 0, updates = 0;

 private:
  void Write(int16_t t, int& counter) {
    stored[t] = area_.AreaGetValue(t);
    area_.AreaResetUpd(t);
    ++counter;
  }
  Lib_AREA& area_;
};

class SectionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<testfix::FixTable> imp, tco;
    for (int16_t t : INITCLSAREE_::kAreaTables) {
      testfix::FixTable row = testfix::Tab(t, t > 800 ? 10 : 2, 0, t > 800 ? 30 : 20);
      if (t == 7) row = testfix::Tab(7, 2, 0, kLen7);
      if (t == 88) row = testfix::Tab(88, 2, 0, kLen88);
      if (t == 802) row = testfix::Tab(802, 10, 0, kLen802);
      (t > 800 ? tco : imp).push_back(row);
    }
    testfix::WriteSet(env, "IMP", {testfix::FixFile{2, 20, {{{1, 4}}}}}, imp);
    testfix::WriteSet(env, "TCO", {testfix::FixFile{10, 30, {{{1, 3}}}}}, tco);
    // Table 7: fields 1..42, the amounts and choice combos of section C where the map puts
    // them, one-character texts elsewhere.
    std::map<int, std::pair<int, int>> amounts = {{9, {48, 0}},   {10, {64, 0}},  {12, {96, 0}},  {13, {112, 0}},
                                                  {15, {144, 0}}, {16, {160, 0}}, {18, {192, 0}}, {19, {208, 0}},
                                                  {21, {240, 0}}, {22, {256, 0}}, {24, {288, 0}}, {25, {304, 0}},
                                                  {27, {336, 0}}, {28, {352, 0}}, {35, {440, 0}}, {37, {460, 0}},
                                                  {39, {480, 0}}, {41, {500, 0}}};
    std::map<int, int> combos = {{34, 436}, {36, 456}, {38, 476}, {40, 496}, {42, 516}};
    std::vector<testfix::FixField> fields;
    for (int f = 1; f <= 42; ++f) {
      if (amounts.count(f))
        fields.push_back({15, static_cast<int16_t>(f), 8, 8, 3, static_cast<int16_t>(amounts[f].first)});
      else if (combos.count(f))
        fields.push_back({15, static_cast<int16_t>(f), 6, 2, 0, static_cast<int16_t>(combos[f])});
      else
        fields.push_back({15, static_cast<int16_t>(f), 1, 1, 0, static_cast<int16_t>(560 + 2 * f)});
    }
    env.Write("VET_IMP.TAB", testfix::VetBytes(fields));
    env.Write("ILI_IMP.TAB", testfix::IliBytes({{7, 0, 42}}));
    env.Write("VET_TCO.TAB", testfix::VetBytes({{15, 1, 1, 3, 0, 0}}));
    env.Write("ILI_TCO.TAB", testfix::IliBytes({{802, 0, 1}}));
    ASSERT_TRUE(LoadRecordSets(vet, confind, "C:", testfix::kBasePath));
    areas.AreasCreate();
    areas.AreaSetOptionsAll(true, true);
    areas.SetForcedData(&state);
    reg.SetCompanyFolder("C:\\ARC\\");
    reg.SetDeclarationNumber([] { return std::string("000001"); });
    reg.SetFieldText(ForcedRegister::AreaFieldText(areas, vet, gesbuf));
    std::filesystem::create_directories(env.root / "ARC");
    ASSERT_TRUE(env.box.boxes.empty()) << env.LastBox();
    // The control record of the declaration, as the driver leaves it before a section.
    areas.AreaSetValue(88, std::string(kLen88, ' '));
    Source(std::string(kLen802, ' '));
  }
  void TearDown() override { areas.SetForcedData(nullptr); }

  // The export record in the source area.
  void Source(const std::string& record) { areas.AreaSetValue(802, record); }
  // Puts text at position iPrg of the export record.
  void Put(int iPrg, const std::string& text) {
    std::string r = areas.AreaGetValue(802);
    r.replace(iPrg / 2, text.size(), text);
    areas.AreaSetValue(802, r);
  }
  // An amount of 12 characters, right-justified.
  void Amount(int iPrg, const std::string& value) { Put(iPrg, std::string(12 - value.size(), ' ') + value); }
  double Stored7(int iPrg) {
    ClsRs& rs = *areas.AreaOf(7);
    const std::string kept = rs.Value();
    rs.Value(io.stored[7]);
    const double v = rs.CampoDouble(iPrg, 3, false);
    rs.Value(kept);
    return v;
  }
  int16_t StoredInt7(int iPrg) {
    ClsRs& rs = *areas.AreaOf(7);
    const std::string kept = rs.Value();
    rs.Value(io.stored[7]);
    const int16_t v = rs.CampoInteger(iPrg);
    rs.Value(kept);
    return v;
  }
  std::string Control(int iPrg) { return areas.AreaGetMid(88, iPrg / 2 + 1, 1); }

  testfix::Env env;
  Lib_CONFIND confind{env.utiwin, env.box, env.paths};
  Lib_GETVET vet{env.utiwin, env.box, env.paths};
  Lib_AREA areas{env.utiwin, confind, vet};
  Lib_GESBUF gesbuf{env.utiwin, areas, vet};
  ForcedRegister reg{env.paths, env.utiwin, env.box};
  TransferState state{reg, gesbuf};
  MemoryIo io{areas};
  SectionTransfer engine{areas, io, reg, state};
};

}  // namespace ctb::testsec
