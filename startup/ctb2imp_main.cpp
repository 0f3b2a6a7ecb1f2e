#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::puts("usage: ctb2imp [--machine FILE] [--silent] [--yes|--no] FIELDS...");
    return 0;
  }
  return 2;
}
