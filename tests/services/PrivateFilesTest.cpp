// Files that other accounts of the machine must not read or redirect: the user catalogue
// (password hashes) and the operation lock files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "services/LockFile.h"
#include "services/UserCatalogue.h"
#include "tests/services/ServicesFixture.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

TEST(UserCatalogueFiles, TheCatalogueAndItsJournalAreReadableByTheirOwnerOnly) {
  TempFolder dir;
  const std::string db = dir.path() + "/Utenti/utenti.db";
  std::string error;
  const mode_t mask = ::umask(022);  // the usual mask would make a file 0644
  ASSERT_TRUE(UserCatalogue::Create(db, CatalogueSeed{}, error)) << error;
  EXPECT_EQ(ModeOf(db), 0600u);
  PathMap paths;
  UserCatalogue cat(paths);
  ASSERT_TRUE(cat.OpenHost(db)) << cat.LastError();
  SeedUser rossi;
  rossi.Number = 5;
  rossi.Name = "ROSSI";
  ASSERT_TRUE(cat.AddUser(rossi)) << cat.LastError();
  EXPECT_EQ(ModeOf(db), 0600u);
  // A WAL journal, as the sqlite3 shell may switch it on, takes the catalogue's mode.
  sqlite3* shell = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &shell), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(shell, "PRAGMA journal_mode=WAL; UPDATE users SET alias = 'R' WHERE number = 5",
                         nullptr, nullptr, nullptr), SQLITE_OK);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    ASSERT_TRUE(fs::exists(db + suffix)) << suffix;
    EXPECT_EQ(ModeOf(db + suffix), 0600u) << suffix;
  }
  sqlite3_close(shell);
  ::umask(mask);
}

TEST(UserCatalogueFiles, AnOpenTakesAwayTheReadingOfOtherAccounts) {
  TempFolder dir;
  const std::string db = dir.path() + "/utenti.db";
  std::string error;
  ASSERT_TRUE(UserCatalogue::Create(db, CatalogueSeed{}, error)) << error;
  ASSERT_EQ(::chmod(db.c_str(), 0644), 0);  // as an earlier version created it
  PathMap paths;
  UserCatalogue cat(paths);
  ASSERT_TRUE(cat.OpenHost(db)) << cat.LastError();
  EXPECT_EQ(ModeOf(db) & 0007u, 0u);
}

// An empty file or a database without the catalogue's tables is refused; the statement that
// looked is finalised before the database is closed (the sanitizer build shows the leak).
TEST(UserCatalogueFiles, AFileThatIsNoCatalogueIsRefusedCleanly) {
  TempFolder dir;
  const std::string empty = dir.path() + "/empty.db", other = dir.path() + "/other.db";
  std::ofstream(empty).close();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  PathMap paths;
  UserCatalogue cat(paths);
  for (const std::string& path : {empty, other}) {
    EXPECT_FALSE(cat.OpenHost(path));
    EXPECT_NE(cat.LastError().find("non e' un catalogo utenti"), std::string::npos) << cat.LastError();
  }
}

// A link planted where a lock file will be made must never lead the taker to open, truncate
// or change another file.
TEST(OperationLockFiles, APlantedLinkOrSpecialFileIsNeverUsed) {
  TempFolder dir;
  const std::string target = dir.path() + "/precious";
  std::ofstream(target) << "keep me";
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  const std::string link = dir.path() + "/VAR2024-00001-000001.ope";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  int fd = -1, err = 0;
  EXPECT_EQ(TakeLockFile(link, fd, err), TakeResult::Error);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(ModeOf(target), 0600u);
  EXPECT_EQ(fs::file_size(target), 7u);

  const std::string hardLink = dir.path() + "/VAR2024-00001-000002.ope";
  ASSERT_EQ(::link(target.c_str(), hardLink.c_str()), 0);
  EXPECT_EQ(TakeLockFile(hardLink, fd, err), TakeResult::Error);
  EXPECT_EQ(fs::file_size(target), 7u);
  EXPECT_EQ(ModeOf(target), 0600u);

  const std::string fifo = dir.path() + "/VAR2024-00001-000003.ope";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(TakeLockFile(fifo, fd, err), TakeResult::Error);  // at once, without waiting for a writer

  const std::string plain = dir.path() + "/VAR2024-00001-000004.ope";
  ASSERT_EQ(TakeLockFile(plain, fd, err), TakeResult::Taken) << err;
  EXPECT_EQ(ModeOf(plain), 0666u);  // shared by every account of the suite, given at creation
  DeleteHeldLockFile(plain, fd);
}

}  // namespace
}  // namespace ctb
