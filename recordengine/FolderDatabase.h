// The one SQLite database that holds every record-manager file of a folder (a company's
// archives): a unit of work that writes several files commits them in one transaction, all or
// none, and one backup of the database is a consistent snapshot of the folder. Each file is a
// row of `files` and a table `records_<id>`. Folders of the earlier layout (one database per
// file) are moved into it on first open, in one transaction.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "recordengine/FileLayout.h"

struct sqlite3;

namespace ctb {

// The database's name inside its folder.
inline constexpr const char* kFolderDatabaseName = "ARCHIVI.DB";

// A file's host path split into its folder (without the trailing "/") and its name.
struct FilePlace {
  std::string folder;
  std::string name;
};
FilePlace PlaceOfFile(const std::string& hostPath);
std::string FolderDatabasePath(const std::string& hostFolder);
// The table of the records of file `id`.
std::string RecordsTable(int64_t id);

class FolderDatabase {
 public:
  // Opens the database of hostFolder, first moving any per-file database of the earlier layout
  // into it. A missing database is made when `create`; otherwise null with 12 (no file).
  static std::shared_ptr<FolderDatabase> Open(const std::string& hostFolder, bool create, int16_t& status,
                                              std::string& error);
  ~FolderDatabase();
  FolderDatabase(const FolderDatabase&) = delete;
  FolderDatabase& operator=(const FolderDatabase&) = delete;

  sqlite3* Db() const { return db_; }
  uint64_t Device() const { return device_; }
  uint64_t Inode() const { return inode_; }
  // The database at the folder's path is still this one (an undo may have put another there).
  bool StillInPlace() const;

  struct FileEntry {
    int64_t id = 0;
    std::string creationBuffer;
  };
  // 0 with the file's entry, 12 when the folder holds no file `name`, else a failure status.
  int16_t Find(const std::string& name, FileEntry& entry, std::string& error);
  // Makes file `name` from its layout in one step; an existing one is replaced when `replace`
  // (the caller holds its exclusive open lock), else 59.
  int16_t MakeFile(const std::string& name, const FileLayout& spec, std::string_view buffer, bool replace,
                   std::string& error);
  // The counter of file `name` that describes the folder's archives (SqliteStore::DescriptionMark),
  // bumped first when `bump`; 0 when none was ever bumped, -1 with `error` on failure.
  int64_t DescriptionMark(const std::string& name, bool bump, std::string& error);
  // Records of file `id`; -1 with `error` on failure.
  int64_t CountRecords(int64_t id, std::string& error);

  // Files of this database open in this process: while there are any, the database's sidecar
  // is held shared, so that an undo waits for them before it puts a copy in its place.
  int16_t AddUser(std::string& error);
  void RemoveUser();

  // The unit-of-work transaction: BEGIN IMMEDIATE and COMMIT, prepared once.
  int BeginImmediate();
  int Commit();
  void Rollback();
  std::string Error() const;

 private:
  FolderDatabase() = default;
  int16_t Connect(const std::string& path, std::string& error);
  // Moves the earlier layout's databases of the folder in; deletes those already moved.
  int16_t TakeInEarlierFiles(std::string& error);

  std::string folder_;
  sqlite3* db_ = nullptr;
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
  int sidecarFd_ = -1;
  int users_ = 0;
  struct Statements;
  std::unique_ptr<Statements> statements_;
};

// The file at hostPath exists: as a file of its folder's database, or as a database of the
// earlier layout still to be moved in.
bool ArchiveFileExists(const std::string& hostPath);
// A file at hostPath that may be a database of the earlier layout (an SQLite file).
bool IsEarlierLayoutFile(const std::string& hostPath);

}  // namespace ctb
