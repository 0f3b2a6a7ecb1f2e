#include "startup/DatabaseVersion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/fixtures/recops/FakeComponent.h"
#include "tests/recordengine/BtrTempDir.h"

namespace ctb {
namespace {

TEST(DatabaseVersion, VersionsCompareByParts) {
  EXPECT_LT(CompareVersions("2024.9", "2024.10"), 0);
  EXPECT_EQ(CompareVersions("2024.01", "2024.1"), 0);
  EXPECT_GT(CompareVersions("3", "2.99"), 0);
  EXPECT_EQ(CompareVersions("1.0", "1"), 0);
}

// A component that keeps a versioned structure with a recorded version.
class VersionedComponent : public recops::FakeComponent {
 public:
  bool HasVersionedStructure() const override { return true; }
  std::string RecordedVersion(const std::string& program) override { return program == "VAR2024" ? recorded : ""; }
  std::string recorded;
};

TEST(DatabaseVersion, StructureOlderThanTheNewestScriptIsNotCurrent) {
  testing::TempDir dir;
  for (const char* name : {"2024.1_VAR2024.XML", "2024.10_var2024.xml", "2025.1_OTHER.XML", "notes.txt"})
    std::ofstream(dir.Path() + "/" + name) << "<x/>";
  EXPECT_EQ(HighestScriptVersion(dir.Path(), "VAR2024"), "2024.10");
  VersionedComponent db;
  db.recorded = "2024.9";
  EXPECT_FALSE(DatabaseStructureCurrent(db, dir.Path(), "VAR2024"));
  db.recorded = "2024.10";
  EXPECT_TRUE(DatabaseStructureCurrent(db, dir.Path(), "VAR2024"));
  db.recorded = "";
  EXPECT_FALSE(DatabaseStructureCurrent(db, dir.Path(), "VAR2024"));  // nothing recorded
  EXPECT_TRUE(DatabaseStructureCurrent(db, dir.Path() + "/missing", "VAR2024"));  // no scripts
  recops::FakeComponent files;  // record-manager files: no structure of their own
  EXPECT_TRUE(DatabaseStructureCurrent(files, dir.Path(), "VAR2024"));
}

}  // namespace
}  // namespace ctb
