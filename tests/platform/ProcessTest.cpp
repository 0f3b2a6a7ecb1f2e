#include "platform/Process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace ctb {
namespace {

TEST(Process, IdentifierAndTemporaryFolder) {
  EXPECT_EQ(ProcessId(), static_cast<int32_t>(::getpid()));
  const char* before = std::getenv("TMPDIR");
  std::string saved = before ? before : "";
  ::setenv("TMPDIR", "/var/tmp/x/", 1);
  EXPECT_EQ(TempFolder(), "/var/tmp/x");
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(TempFolder(), "/tmp");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(TempFolder(), "/tmp");
  if (before) ::setenv("TMPDIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace ctb
