// The real program running out of disk space part way through a transfer, on a small file system
// of its own (a tmpfs the test mounts, so it needs root): the run must end with a failure status
// and a message, its report must hold whole lines only, and once space is freed the rerun must
// leave the archives and forced-data registers as an uninterrupted run does.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/driver/TransferRunFixture.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

using testing::Difference;
using testing::Images;

constexpr size_t kTaxpayers = 7;  // the whole demo company,
constexpr int kCopies = 4;        // each taxpayer four times
constexpr uint64_t kRoomy = 256ull << 20;
constexpr uint64_t kPage = 4096;       // a tmpfs counts whole pages
constexpr uint64_t kStep = 64 * kPage;  // how close the sizes found by halving are

// A tmpfs mounted at a folder, with a size that can change while mounted; unmounted at the end
// of its life.
class SmallDisk {
 public:
  ~SmallDisk() { Unmount(); }

  // "" when mounted, else why not.
  std::string Mount(const fs::path& at, uint64_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("ctb-full-disk", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
      return std::strerror(errno);
    at_ = at;
    return "";
  }
  // "" when the size is now `bytes` (a tmpfs counts whole pages), else why not.
  std::string Resize(uint64_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("ctb-full-disk", at_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV, options.c_str()) != 0)
      return std::strerror(errno);
    return "";
  }
  // The bytes the file system's files take.
  uint64_t Used() const {
    struct statvfs s {};
    if (::statvfs(at_.c_str(), &s) != 0) return 0;
    return static_cast<uint64_t>(s.f_blocks - s.f_bfree) * s.f_frsize;
  }
  void Unmount() {
    if (!at_.empty() && ::umount2(at_.c_str(), MNT_DETACH) != 0)
      std::cerr << "cannot unmount " << at_ << ": " << std::strerror(errno) << "\n";
    at_.clear();
  }

 private:
  fs::path at_;
};

// "" when every file under a folder holds whole lines only, else the first one that ends in a
// cut line, and that line.
std::string CutLine(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    if (text.empty() || text.back() == '\n') continue;
    const size_t start = text.rfind('\n') + 1;  // 0 when there is no line end at all
    return entry.path().filename().string() + " ends in \"" + text.substr(start, 60) + "\"";
  }
  return "";
}

class FullDiskTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pristine_ = testing::MakeTempRoot("disk-pristine");
    ASSERT_EQ(kit::WriteInstallation(pristine_), "");
    testing::WriteCompanyExports(kit::SampleExportHostDir(pristine_, {}), kTaxpayers, kCopies);
  }
  static void TearDownTestSuite() { fs::remove_all(pristine_); }

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting the small file system needs root";
    scratch_ = testing::MakeTempRoot("disk");
    ASSERT_FALSE(scratch_.empty());
    root_ = scratch_ / "disk";
    fs::create_directory(root_);
    const std::string error = disk_.Mount(root_, kRoomy);
    if (!error.empty()) GTEST_SKIP() << "cannot mount a tmpfs at " << root_ << ": " << error;
  }
  void TearDown() override {
    if (HasFailure() && !root_.empty()) {
      std::error_code ec;
      fs::copy(root_, scratch_ / "kept", fs::copy_options::recursive, ec);
      std::cerr << "kept for inspection: " << scratch_ / "kept" << "\n";
    }
    disk_.Unmount();
    if (!HasFailure() && !scratch_.empty()) fs::remove_all(scratch_);
  }

  // A fresh copy of the installation on the small file system, made roomy again.
  void Install() {
    ASSERT_EQ(disk_.Resize(kRoomy), "");
    for (const auto& entry : fs::directory_iterator(root_)) fs::remove_all(entry.path());
    testing::CopyInstallation(pristine_, root_);
  }
  // The run's lock file and captured output stay off the small file system.
  testing::ProcessResult Run() const { return testing::RunTransfer(root_, "1", {}, scratch_); }
  kit::InstallPaths Paths() const { return kit::PathsOf(root_, {}); }
  fs::path Report() const { return Log() / "IMPOR001.TXT"; }
  // The reports, change lists and run history.
  fs::path Log() const { return Paths().archiviDir / "LOG"; }
  Images Archives() const { return testing::WithoutRunStamps(testing::FileImages(Paths().companyDir)); }

  // Sizes of file system at which a run does not reach a stage and does.
  struct Bounds {
    uint64_t fails, reaches;
  };
  int Stage(uint64_t size);
  // Halves the sizes between `fails` and `reaches` until they are kStep apart.
  Bounds Boundary(uint64_t fails, uint64_t reaches, int stage);

  static fs::path pristine_;
  fs::path scratch_, root_;
  SmallDisk disk_;
  std::string lastErr_;  // standard error of the last run on the small file system
};

fs::path FullDiskTest::pristine_;

// A run on a fresh installation and a file system of `size` bytes: it ends with status 0, or with
// 1 (stopped before its first record) or 4 (some records failed) and a message naming the full
// disk; every report, change list and history file holds whole lines only. Answers how far it
// got: 0 stopped before transferring, 1 transferred in part, 2 ran through.
int FullDiskTest::Stage(uint64_t size) {
  Install();
  EXPECT_EQ(disk_.Resize(size), "");
  const testing::ProcessResult run = Run();
  lastErr_ = run.err;
  EXPECT_TRUE(run.status == 0 || run.status == 1 || run.status == 4) << size << " bytes: status " << run.status
                                                                       << "\n" << run.err;
  if (run.status != 0) {
    EXPECT_EQ(run.err.find("(uscita 0)"), std::string::npos) << run.err;
    const bool saysWhy = run.err.find("disk is full") != std::string::npos ||
                         run.err.find(std::strerror(ENOSPC)) != std::string::npos;
    EXPECT_TRUE(saysWhy) << size << " bytes: status " << run.status << "\n" << run.err;
  }
  EXPECT_EQ(CutLine(Log()), "") << size << " bytes";
  return run.status == 0 ? 2 : run.status == 4 ? 1 : 0;
}

FullDiskTest::Bounds FullDiskTest::Boundary(uint64_t fails, uint64_t reaches, int stage) {
  while (reaches - fails > kStep && !HasFailure()) {
    const uint64_t middle = (fails + reaches) / 2 / kPage * kPage;
    (Stage(middle) >= stage ? reaches : fails) = middle;
  }
  return {fails, reaches};
}

// How much room a run needs, and how much it needs to reach its first record, are found first
// (by halving); then runs on file systems of sizes from one that is full before the first record
// (the run's undo snapshot) to one just short of running through, with CTB_FULL_DISK_POINTS
// sizes (2 unless set) spread between the two bounds; after each, the rerun on a roomy file
// system converges.
TEST_F(FullDiskTest, ARunOutOfSpaceEndsWithAFailureAndItsRerunConverges) {
  Install();
  const uint64_t installed = disk_.Used();
  ASSERT_EQ(Run().status, 0);
  // What a run leaves is a third of what it takes on its way (write-ahead logs): eight times as
  // much is enough room.
  const uint64_t enough = std::min(kRoomy, installed + 8 * (disk_.Used() - installed));
  const Images expected = Archives();
  const std::map<std::string, std::string> expectedRegisters = testing::Registers(Paths().companyDir);
  const size_t reportLines = testing::Lines(Report()).size();
  ASSERT_FALSE(expectedRegisters.empty());

  ASSERT_EQ(Stage(enough), 2);
  const Bounds end = Boundary(installed, enough, 2);
  const Bounds start = Boundary(installed, end.reaches, 1);
  ASSERT_FALSE(HasFailure());
  const char* pointsText = std::getenv("CTB_FULL_DISK_POINTS");
  const uint64_t points = static_cast<uint64_t>(std::clamp(pointsText ? std::atoi(pointsText) : 2, 0, 1000));
  std::vector<uint64_t> sizes = {installed + (start.reaches - installed) / 2, start.reaches};
  for (uint64_t i = 1; i <= points; ++i)
    sizes.push_back(start.reaches + (end.fails - start.reaches) * i / (points + 1));
  sizes.push_back(end.fails);
  for (const uint64_t size : sizes) {
    SCOPED_TRACE("a file system of " + std::to_string(size) + " bytes; the run needs " + std::to_string(end.reaches));
    EXPECT_LT(Stage(size), 2);

    ASSERT_EQ(disk_.Resize(kRoomy), "");
    const testing::ProcessResult rerun = Run();
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(Difference(expected, Archives()), "") << "the run before the rerun said:\n" << lastErr_;
    EXPECT_EQ(testing::Registers(Paths().companyDir), expectedRegisters);
    EXPECT_EQ(CutLine(Log()), "");
    EXPECT_EQ(testing::Lines(Report()).size(), reportLines);
    if (HasFailure()) return;  // the installation is kept for inspection
  }
}

}  // namespace
}  // namespace ctb
