// The program's own loaders read the kit's installation without a message, and the value
// lists keep every value the transfer writes into a combo field.
#include <gtest/gtest.h>

#include "kit/Kit.h"
#include "kit/KitLayout.h"
#include "platform/Lib_UTIWIN2.h"
#include "platform/MessageBox.h"
#include "platform/PathMap.h"
#include "recordengine/Lib_CONFIND.h"
#include "records/ClsRs.h"
#include "records/Lib_AREA.h"
#include "records/Lib_GETVET.h"
#include "sections/SectionMap.h"
#include "tests/kit/KitTestSupport.h"

namespace ctb::kit::test {
namespace {

// Fixture that writes a fresh kit installation into its own temporary folder for each test and
// maps drive C to that installation's drive folder, so that paths starting with "C:" reach the
// kit's files.
class KitLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempDir("load");
    // WriteInstallation returns an empty string on success and the error text otherwise; a fatal
    // failure here keeps the test body from running against a partial installation.
    ASSERT_EQ(WriteInstallation(root_), "");
    paths.SetDrive('C', PathsOf(root_, {}).driveDir.string());
    paths.SetCurrentDrive('C');
    // The handler records the exit code instead of ending the process, so a loader that asks to
    // exit leaves exitCode different from -1.
    utiwin.SetExitHandler([this](int code) { exitCode = code; });
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(root_, ec);
  }
  std::filesystem::path root_;
  // Records each message instead of showing it, so the test can fail on any message at all.
  RecordingMessageBox box;
  PathMap paths;
  // Holds box and paths, so both must be declared above it: members are built in declaration
  // order.
  Lib_UTIWIN2 utiwin{box, paths};
  int exitCode = -1;
};

TEST_F(KitLoadTest, LoadersReadBothSetsAndBuildTheAreas) {
  // Drive-relative base of the installation, joined to "C:" by the loaders; with drive C mapped
  // above it reaches the kit's IMP-2024 folder.
  const std::string base = "\\ZEFIR-STD\\2024\\IMP-2024";
  Lib_GETVET getvet(utiwin, box, paths);
  Lib_CONFIND confind(utiwin, box, paths);
  ASSERT_TRUE(getvet.LoadVectors("IMP", "C:", base));
  ASSERT_TRUE(getvet.LoadVectors("TCO", "C:", base));
  ASSERT_TRUE(confind.LoadDescriptors("IMP", "C:", base));
  ASSERT_TRUE(confind.LoadDescriptors("TCO", "C:", base));
  // The loaders must read the kit without showing any message, so every recorded box is a failure.
  for (const auto& b : box.boxes) ADD_FAILURE() << "box: " << b.text;
  EXPECT_EQ(exitCode, -1);
  EXPECT_GT(utiwin.Size(), 40u);

  std::string err;
  // Each layout the kit builds must match what the loaders read back: record length, file number
  // and field count per table.
  const auto tables = BuildLayouts(err);
  ASSERT_EQ(err, "");
  for (const TableDef& t : tables) {
    EXPECT_EQ(confind.NRTABLEN(t.number), t.length) << t.number;
    EXPECT_EQ(confind.NRTABIDX(t.number), t.file) << t.number;
    EXPECT_EQ(getvet.VetNumFields(t.number), static_cast<int32_t>(t.fields.size())) << t.number;
  }
  EXPECT_EQ(confind.KeyLength(1, 22), 51);

  Lib_AREA areas(utiwin, confind, getvet);
  // Built from the descriptors and vectors that both loaders have just read.
  areas.AreasCreate();
  ASSERT_TRUE(areas.Created());
  // Every constant a map writes into a combo field passes the combo check unchanged.
  for (const SectionMap* m : AllSectionMaps()) {
    for (const MapEntry& e : m->entries) {
      if (e.kind != MapKind::ConstCombo) continue;
      ClsRs* rs = areas.AreaOf(e.table);
      ASSERT_NE(rs, nullptr) << e.table;
      areas.AreaNewRecord(e.table);
      int16_t v = e.value;
      // v is a local copy passed in, so the check reads back what was stored at tgtPos and
      // compares it with the map's constant.
      rs->CampoComboInteger(e.field, e.tgtPos, v);
      EXPECT_EQ(rs->CampoInteger(e.tgtPos), e.value) << m->procedure << " table " << e.table << " field " << e.field;
    }
  }
  ClsRs* rs001 = areas.AreaOf(1);
  // Table 1, field 22 at position 244 must keep each of the codes 0 to 3.
  for (int16_t kind = 0; kind <= 3; ++kind) {
    int16_t v = kind;
    rs001->CampoComboInteger(22, 244, v);
    EXPECT_EQ(rs001->CampoInteger(244), kind);
  }
  ClsRs* rs040 = areas.AreaOf(40);
  for (int16_t code : {1, 2, 9}) {
    int16_t v = code;
    rs040->CampoComboInteger(11, 56, v);
    EXPECT_EQ(rs040->CampoInteger(56), code);
  }
  // The check does run on these lists: a code outside the list becomes the default.
  int16_t outside = 5;
  rs040->CampoComboInteger(11, 56, outside);
  // The expected default 1 is the first code of this field's list above.
  EXPECT_EQ(rs040->CampoInteger(56), 1);
  // Rejecting a code must also happen silently, without any message.
  for (const auto& b : box.boxes) ADD_FAILURE() << "box: " << b.text;
}

}  // namespace
}  // namespace ctb::kit::test
