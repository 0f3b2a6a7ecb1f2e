/*
 * Starts the transfer program: answers a lone --version itself, otherwise hands everything to Main
 * with the real-run factory.
 */
#include <cstdio>
#include <cstring>

#include "startup/Main.h"
#include "startup/TransferRun.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("ctb2imp %s\n", CTB2IMP_VERSION);
    return 0;
  }
  return ctb::Main(argc, argv, ctb::MakeTransferRun);
}
