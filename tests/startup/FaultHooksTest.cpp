// The fault points that kill a process for the crash tests are armed only in the test builds
// (ctb2imp-faulty, ctb2imp-admin-faulty): the released programs ignore the variables and do
// not even hold their names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/Kit.h"
#include "tests/platform/RunProcess.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class FaultHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("ctb-faulthooks-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    ASSERT_EQ(kit::WriteInstallation(root_), "");
    fs::create_directories(root_ / "tmp");
  }
  void TearDown() override { fs::remove_all(root_); }
  testing::ProcessResult Run(const std::string& program, const std::vector<std::string>& args,
                             const std::string& variable, const std::string& value) {
    return testing::RunProcess(std::string(CTB_BIN_DIR) + "/" + program, args,
                               {{"CTB2IMP_LOCK_FILE", (root_ / "instance.lock").string()},
                                {"TMPDIR", (root_ / "tmp").string()},
                                {variable, value}},
                               root_.string(), 300);
  }
  fs::path root_;
};

TEST_F(FaultHooksTest, OnlyTheTestBuildsDieAtAFaultPoint) {
  const std::vector<std::string> transfer = {"--machine", (root_ / "machine.ini").string(),
                                             "C C C\\EXPORT~DEMO 1 1 1 0 1 0"};
  const std::vector<std::string> undo = {"--machine", (root_ / "machine.ini").string(), "undo-last-run", "1"};
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string variable, value;
    bool killed;
  } cases[] = {
      {"ctb2imp-faulty", transfer, "CTB2IMP_KILL_AFTER_WRITES", "1", true},
      {"ctb2imp", transfer, "CTB2IMP_KILL_AFTER_WRITES", "1", false},
      {"ctb2imp-admin-faulty", undo, "CTB2IMP_UNDO_FAULT", "prepared", true},
      {"ctb2imp-admin", undo, "CTB2IMP_UNDO_FAULT", "prepared", false},
  };
  for (const Case& c : cases) {
    const testing::ProcessResult r = Run(c.program, c.args, c.variable, c.value);
    EXPECT_EQ(r.status, c.killed ? -1 : 0) << c.program << ": " << r.err;
  }
}

TEST_F(FaultHooksTest, ReleasedProgramsHoldNoFaultVariable) {
  struct Case {
    std::string program;
    bool holds;
  } cases[] = {{"ctb2imp", false},        {"ctb2imp-admin", false},       {"ctb2imp-kit", false},
               {"ctb2imp-faulty", true}, {"ctb2imp-admin-faulty", true}};
  for (const Case& c : cases) {
    const std::string bytes = Bytes(std::string(CTB_BIN_DIR) + "/" + c.program);
    ASSERT_FALSE(bytes.empty()) << c.program;
    for (const char* variable : {"CTB2IMP_KILL_AFTER_WRITES", "CTB2IMP_UNDO_FAULT"})
      EXPECT_EQ(bytes.find(variable) != std::string::npos, c.holds) << c.program << " " << variable;
  }
}

}  // namespace
}  // namespace ctb
