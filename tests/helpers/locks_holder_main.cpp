// A second process for the lock tests. It attaches to a user of the test installation, takes
// a lock and reports on standard output, then holds the lock until standard input closes.
//   locks_holder DRIVE_C USER hold KEY [NUMARC] take the operation lock of declaration KEY (of
//                                               company archive NUMARC, default 00012)
//   locks_holder DRIVE_C USER race KEY BARRIER  the same once the file BARRIER exists
//   locks_holder DRIVE_C USER exclusive         take the exclusive program lock of VAR2024
// Output: "LOCKED" or "REFUSED " + the boxes shown (line breaks as '|'), or "ERROR ...".
// With CTB2IMP_TEST_LOCK_DB set (a libpq connection string) the locks are also held in that
// database, as on a workstation whose archives are on PostgreSQL.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "services/PgLockStore.h"
#include "tests/services/ServicesFixture.h"

using namespace ctb;

namespace {

std::string Boxes(const RecordingMessageBox& box) {
  std::string all;
  for (const auto& b : box.boxes) {
    std::string t = b.text;
    for (char& c : t)
      if (c == '\r' || c == '\n') c = '|';
    all += (all.empty() ? "" : " / ") + t;
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cout << "ERROR usage" << std::endl;
    return 2;
  }
  const std::string driveC = argv[1], mode = argv[3];
  const int16_t user = static_cast<int16_t>(std::atoi(argv[2]));
  testing::SessionEnv env(driveC);
  std::unique_ptr<PgLockStore> store;
  if (const char* db = std::getenv("CTB2IMP_TEST_LOCK_DB"); db && *db) {
    store = std::make_unique<PgLockStore>(db);
    env.locks.SetLockStore(store.get());
  }
  if (!env.Attach(user)) {
    std::cout << "ERROR attach " << Boxes(env.box) << std::endl;
    return 1;
  }
  bool locked = false;
  if (mode == "hold" && argc >= 5) {
    if (argc >= 6) env.tables.numArc = argv[5];
    locked = env.locks.LockOperation(argv[4]);
  } else if (mode == "race" && argc >= 6) {
    while (!std::filesystem::exists(argv[5])) std::this_thread::sleep_for(std::chrono::microseconds(200));
    locked = env.locks.LockOperation(argv[4]);
  } else if (mode == "exclusive") {
    locked = env.locks.LockProgramExclusive(14, 1);
  } else {
    std::cout << "ERROR mode" << std::endl;
    return 2;
  }
  std::cout << (locked ? "LOCKED" : "REFUSED " + Boxes(env.box)) << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
