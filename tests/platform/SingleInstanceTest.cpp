#include "platform/SingleInstance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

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
