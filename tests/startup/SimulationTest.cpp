/*
 * Checks Simulation against a temporary drive C that holds one company folder with an XML file and
 * a lock sidecar. Prepare is given that company path twice, with and without a trailing slash, and
 * also a company folder that does not exist yet. After Prepare the shared PathMap must send those
 * company paths into a private owner-only folder. After Discard the same paths lead back to the
 * untouched originals, and the new company folder does not exist.
 */
#include "startup/Simulation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace ctb {
namespace {

namespace fs = std::filesystem;

class SimulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so after the call the pattern string is the name of
    // the created directory.
    std::string pattern = (fs::temp_directory_path() / "ctb-sim-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "c" / "ARCHIVI" / "00001");
    std::ofstream(root_ / "c" / "ARCHIVI" / "00001" / "COLORDATA000001.XML") << "<ROOT/>";
    std::ofstream(root_ / "c" / "ARCHIVI" / "00001" / "IMP001.DAT.lck");
    // From here on every C: path of the test resolves under root_/c, and Prepare redirects part of
    // that mapping.
    paths_.SetDrive('C', (root_ / "c").string());
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  PathMap paths_;
};

TEST_F(SimulationTest, TheCompanyFolderIsCopiedPrivatelyAndForgottenAtTheEnd) {
  const std::string company = paths_.Host("C:\\ARCHIVI\\00001");
  const std::string fresh = paths_.Host("C:\\ARCHIVI\\00002\\");
  Simulation simulation(paths_);
  std::string error;
  ASSERT_TRUE(simulation.Prepare({company, company + "/", fresh}, error)) << error;
  const std::string folder = simulation.Folder();
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // Only the permission bits are compared, because the private copy must be readable and writable
  // by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const std::string copy = paths_.Host("C:\\ARCHIVI\\00001\\COLORDATA000001.XML");
  // rfind at position 0 is a prefix test: after Prepare, the same DOS path resolves inside the
  // simulation folder.
  EXPECT_EQ(copy.rfind(folder + "/", 0), 0u) << copy;
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(paths_.Host("C:\\ARCHIVI\\00001\\IMP001.DAT.lck")));  // no lock sidecars
  EXPECT_TRUE(simulation.Covers(copy));
  EXPECT_TRUE(simulation.Covers(paths_.Host("C:\\ARCHIVI\\00002\\NEW.DAT")));  // a company without a folder yet
  EXPECT_FALSE(simulation.Covers(paths_.Host("C:\\ARCHIVI\\LOG\\IMPOR001.TXT")));
  // Folder 000011 starts with 00001 but is another company, so it must still resolve to the real
  // drive and not to the copy.
  EXPECT_EQ(paths_.Host("C:\\ARCHIVI\\000011\\X"), (root_ / "c" / "ARCHIVI" / "000011" / "X").string());

  std::ofstream(copy) << "changed";
  simulation.Discard();
  EXPECT_FALSE(fs::exists(folder));
  // Once Discard has run, the mapping is back on the real folder, and the write to the copy above
  // has not reached it.
  EXPECT_EQ(paths_.Host("C:\\ARCHIVI\\00001\\COLORDATA000001.XML"), company + "/COLORDATA000001.XML");
  std::ifstream in(company + "/COLORDATA000001.XML");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "<ROOT/>");
  EXPECT_FALSE(fs::exists(fresh));
}

}  // namespace
}  // namespace ctb
