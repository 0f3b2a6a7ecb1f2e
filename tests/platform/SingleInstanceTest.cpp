#include "platform/SingleInstance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/platform/RunProcess.h"

namespace ctb {
namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "ctblockXXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    lock_ = dir_ + "/ctb2imp.lock";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  int Probe() { return testing::RunProcess(std::string(CTB_BIN_DIR) + "/lock_probe", {lock_}, {}, dir_).status; }
  std::string dir_, lock_;
};

TEST_F(SingleInstanceTest, ASecondProcessFindsTheLockHeld) {
  SingleInstance first;
  std::string error;
  ASSERT_EQ(first.Acquire(lock_, error), SingleInstance::Result::kAcquired) << error;
  EXPECT_EQ(Probe(), 1);
  first.Release();
  EXPECT_EQ(Probe(), 0);
}

TEST_F(SingleInstanceTest, TheLockGoesWithTheProcessThatHeldIt) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    SingleInstance held;
    std::string error;
    char ok = held.Acquire(lock_, error) == SingleInstance::Result::kAcquired ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    ::pause();  // until killed
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  SingleInstance second;
  std::string error;
  EXPECT_EQ(second.Acquire(lock_, error), SingleInstance::Result::kHeldElsewhere);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(second.Acquire(lock_, error), SingleInstance::Result::kAcquired);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(SingleInstanceTest, AnUnopenableLockFileIsAnError) {
  SingleInstance lock;
  std::string error;
  EXPECT_EQ(lock.Acquire(dir_ + "/no/such/folder/x.lock", error), SingleInstance::Result::kError);
  EXPECT_NE(error.find("x.lock"), std::string::npos);
}

// The machine's lock file is opened only as a regular file in a folder that no other account
// can write, never through a link, never blocking, and its mode is never changed.
TEST_F(SingleInstanceTest, PlantedLinksSpecialFilesAndSharedFoldersAreRefused) {
  const std::string target = dir_ + "/precious";
  std::ofstream(target) << "keep me";
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  SingleInstance lock;
  std::string error;

  ASSERT_EQ(::symlink(target.c_str(), lock_.c_str()), 0);
  EXPECT_EQ(lock.Acquire(lock_, error), SingleInstance::Result::kError);
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::filesystem::remove(lock_);

  ASSERT_EQ(::mkfifo(lock_.c_str(), 0600), 0);  // refused at once, no writer awaited
  EXPECT_EQ(lock.Acquire(lock_, error), SingleInstance::Result::kError);
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  std::filesystem::remove(lock_);

  for (mode_t shared : {01777, 0777, 0775}) {
    ASSERT_EQ(::chmod(dir_.c_str(), shared), 0);
    EXPECT_EQ(lock.Acquire(lock_, error), SingleInstance::Result::kError) << std::oct << shared;
    EXPECT_NE(error.find("can be written by other accounts"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(lock_));
  }
  ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);

  // A lock file of another mode keeps it; a new one is made 0644, whatever the umask.
  std::ofstream(lock_).close();
  ASSERT_EQ(::chmod(lock_.c_str(), 0600), 0);
  ASSERT_EQ(lock.Acquire(lock_, error), SingleInstance::Result::kAcquired) << error;
  ASSERT_EQ(::stat(lock_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  lock.Release();
  std::filesystem::remove(lock_);
  const mode_t mask = ::umask(077);
  ASSERT_EQ(lock.Acquire(lock_, error), SingleInstance::Result::kAcquired) << error;
  ::umask(mask);
  ASSERT_EQ(::stat(lock_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(SingleInstanceTest, AMissingFolderOfTheLockIsMadeForItsOwnerOnly) {
  const std::string folder = dir_ + "/ctb2imp";
  SingleInstance lock;
  std::string error;
  ASSERT_EQ(lock.Acquire(folder + "/ctb2imp.lock", error), SingleInstance::Result::kAcquired) << error;
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0022, 0u);
}

TEST(SingleInstance, TheEnvironmentNamesTheLockFile) {
  const char* before = std::getenv(kLockFileVariable);
  std::string saved = before ? before : "";
  ::setenv(kLockFileVariable, "/some/where.lock", 1);
  EXPECT_EQ(SingleInstance::DefaultLockFile(), "/some/where.lock");
  ::unsetenv(kLockFileVariable);
  EXPECT_NE(SingleInstance::DefaultLockFile().find("ctb2imp.lock"), std::string::npos);
  if (before) ::setenv(kLockFileVariable, saved.c_str(), 1);
}

}  // namespace
}  // namespace ctb
