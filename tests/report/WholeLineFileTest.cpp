// A report line is written whole or not at all: a process whose file may not grow past a limit
// (as on a full disk) leaves whole lines only, and the lines that did not fit are said to fail.
#include "report/WholeLineFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ctb {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(WholeLineFile, AFileThatCannotGrowKeepsOnlyWholeLines) {
  const fs::path file = fs::temp_directory_path() / ("whole-lines-" + std::to_string(getpid()) + ".txt");
  const std::string line = std::string(130, 'x') + "\r\n";
  struct Case {
    rlim_t limit;
    int whole;  // lines that fit
  };
  for (const Case c : {Case{0, 0}, Case{131, 0}, Case{132, 1}, Case{400, 3}, Case{1000, 7}}) {
    SCOPED_TRACE(c.limit);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
      const rlimit limit{c.limit, c.limit};
      setrlimit(RLIMIT_FSIZE, &limit);
      WholeLineFile out;
      int written = 0;
      if (out.Create(file.string()))
        for (int i = 0; i < 10; ++i) written += out.Append(line) ? 1 : 0;
      _exit(out.Close() ? written : 100);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.whole);
    std::string expected;
    for (int i = 0; i < c.whole; ++i) expected += line;
    EXPECT_EQ(Bytes(file), expected);
  }
  fs::remove(file);
}

}  // namespace
}  // namespace ctb
