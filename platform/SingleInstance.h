// One running copy per machine: an exclusive flock on a lock file that every copy of the
// program opens. The lock goes when the holder ends (however it ends); it is not inherited by
// programs the holder starts.
#pragma once
#include <string>

namespace ctb {

inline constexpr const char* kLockFileVariable = "CTB2IMP_LOCK_FILE";

class SingleInstance {
 public:
  enum class Result { kAcquired, kHeldElsewhere, kError };

  SingleInstance() = default;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance();

  // The machine's lock file: $CTB2IMP_LOCK_FILE when set, else /run/lock/ctb2imp/ctb2imp.lock
  // when /run/lock exists, else ctb2imp/ctb2imp.lock in the temporary folder.
  static std::string DefaultLockFile();

  // Takes the lock without waiting. The lock file's folder is made (0755) when missing and
  // must be a folder of root or of this account that no other account can write; the file is
  // opened without following a symbolic link or blocking, must be a regular file and keeps the
  // mode it was created with (0644). kError (with `error`) when any of this fails.
  Result Acquire(const std::string& lockFile, std::string& error);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace ctb
