// Child processes of this benchmark program that ready their work untimed, say "ready", wait
// for "go" on standard input, do the work and answer one line. The parent times a set of them
// let go all at once or one after the other, from the first "go" to the last answer.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace ctb::bench {

class ReadyChild {
 public:
  ReadyChild() = default;
  ReadyChild(const ReadyChild&) = delete;
  ReadyChild& operator=(const ReadyChild&) = delete;
  ~ReadyChild() {
    if (toChild_ >= 0) close(toChild_);
    if (fromChild_ >= 0) close(fromChild_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  // Starts this program with `args` and waits until it is ready; false when it ended instead.
  bool Start(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe(in) != 0) return false;
    if (pipe(out) != 0) {
      close(in[0]);
      close(in[1]);
      return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv{const_cast<char*>("transfer_bench")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv("/proc/self/exe", argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    return pid_ > 0 && ReadLine() == "ready";
  }
  bool Go() { return write(toChild_, "go\n", 3) == 3; }
  // The child's answer, once it has ended; empty when it failed.
  std::string Answer() {
    std::string line = ReadLine();
    int status = 0;
    const bool ok = waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    pid_ = -1;
    return ok ? line : std::string();
  }

 private:
  std::string ReadLine() {
    std::string line;
    char c;
    while (read(fromChild_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  pid_t pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
};

// Starts one child per argument list, each ready before the next starts, then lets them go all
// at once or one after the other. The wall seconds from the first "go" to the last answer, with
// every answer; -1 when a child could not start or failed.
inline double TimeChildren(const std::vector<std::vector<std::string>>& argLists, bool atOnce,
                           std::vector<std::string>& answers) {
  std::vector<ReadyChild> children(argLists.size());
  for (std::size_t i = 0; i < argLists.size(); ++i)
    if (!children[i].Start(argLists[i])) return -1;
  answers.clear();
  const auto start = std::chrono::steady_clock::now();
  if (atOnce)
    for (ReadyChild& child : children) child.Go();
  for (ReadyChild& child : children) {
    if (!atOnce) child.Go();
    answers.push_back(child.Answer());
    if (answers.back().empty()) return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace ctb::bench
