// Tries the single-instance lock of the file named by its argument from a process of its own.
// Exit status: 0 taken, 1 held by another process, 2 error.
#include <iostream>

#include "platform/SingleInstance.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ctb::SingleInstance lock;
  std::string error;
  switch (lock.Acquire(argv[1], error)) {
    case ctb::SingleInstance::Result::kAcquired: return 0;
    case ctb::SingleInstance::Result::kHeldElsewhere: return 1;
    default: std::cerr << error << "\n"; return 2;
  }
}
