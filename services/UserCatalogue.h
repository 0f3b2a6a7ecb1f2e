// The user catalogue of the suite: an SQLite database at <root>\Utenti\utenti.db holding the
// users, the programs with their drives and paths, the rights of each user, the temporary users
// of stand-alone starts, the started programs and the exclusive program locks. The class is the
// user-management component the session talks to (its members carry the component's names),
// plus the administration calls of ctb2imp-admin and the creation call of the installation kit.
// Every failure sets LastError and returns false, an empty value or nothing; nothing throws.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/PathMap.h"
#include "services/ProcessIdentity.h"

struct sqlite3;

namespace ctb {

// A program object of the catalogue. Title = Key + Year ("IMP" + "2024").
struct CatalogueProgram {
  int32_t Id = 0;
  std::string Key;   // procedure code, "IMP"
  std::string Year;  // "2024", "2023" or empty (no year)
  std::string name;  // window title
  int16_t Procedure = 0;
  int16_t YearIndex = 0;  // 1 = 2024, 2 = 2023, 0 = no year
  int32_t CatLenght = 0;  // above 0: the archives are organised in catalogues
  std::string DatiDrive, ArchiveDrive, Drive;  // "C:"
  std::string CompletePath;  // "\ZEFIR-STD\2024\IMP-2024"
  std::string FileName;      // the program's file in CompletePath
  std::string Icon16x16;
  std::map<std::string, std::string> Attributes;

  std::string Title() const { return Key + Year; }
  // Text of the attribute, empty when the program has none of that name.
  std::string getAttribute(const std::string& attributeName) const;
};

// A user of the catalogue. The password hash never leaves the database.
struct CatalogueUser {
  int32_t Id = 0;      // the catalogue's own key; written into lock files as UserID
  int16_t Number = 0;  // the user number of the command line
  std::string name;
  std::string Alias;
  bool Ipovedente = false;
  bool MaximizeWindow = false;
  bool ResizeWindow = false;
  int32_t Brightness = 0;
  bool ResizeGrid = false;
  bool Temporary = false;  // made by NewUserTemp for one stand-alone start
  bool HasPassword = false;
};

// What the kit or a test puts into a new catalogue.
struct SeedUser {
  int16_t Number = 0;
  std::string Name, Alias;
  std::string Password;  // hashed on the way in; empty = no password login
  bool Ipovedente = false, MaximizeWindow = false, ResizeWindow = false, ResizeGrid = false;
  int32_t Brightness = 0;
  std::vector<std::string> Programs;  // titles the user may use ("VAR2024" style titles are Key+Year)
  // Archive catalogues the user may use: procedure code -> folders ("IMP" -> {"00001"}).
  std::map<std::string, std::vector<std::string>> Catalogues;
};

struct CatalogueSeed {
  std::vector<CatalogueProgram> Programs;  // Id is ignored: the catalogue numbers them
  std::vector<SeedUser> Users;
};

// Numbers from this one upwards belong to temporary users; at most kMaxTemporaryUsers live.
constexpr int16_t kFirstTemporaryUserNumber = 901;
constexpr int kMaxTemporaryUsers = 99;

// Procedure code of a procedure number ("IMP" for 14, the code archive rights are kept
// under); empty when unknown.
std::string ProcedureCode(int16_t procedure);
// Key of the programs of a procedure: what titles begin with ("VAR" for 14); empty when
// unknown.
std::string ProgramKey(int16_t procedure);
// Title of a program: its key and the year of the index ("VAR2024" for 14, 1).
std::string ProgramTitle(int16_t procedure, int16_t yearIndex);
// Year text of a year index: "2024" (1), "2023" (2), "" (0 or other).
std::string YearOfIndex(int16_t yearIndex);

// The programs a fresh installation registers: procedure 14 for 2024 and 2023 and
// procedures 4, 16 and 35, on the given drives under the installation root ("ZEFIR-STD").
std::vector<CatalogueProgram> StandardPrograms(const std::string& programDrive,
                                               const std::string& archiveDrive,
                                               const std::string& rootPath);

class UserCatalogue {
 public:
  explicit UserCatalogue(const PathMap& paths);
  ~UserCatalogue();
  UserCatalogue(const UserCatalogue&) = delete;
  UserCatalogue& operator=(const UserCatalogue&) = delete;

  // Creates a catalogue file at a host path (replacing none: an existing file is an error).
  static bool Create(const std::string& hostPath, const CatalogueSeed& seed, std::string& error);
  // Host path of the catalogue of a user-management folder ("C:\ZEFIR-STD" ->
  // <host of C:>/ZEFIR-STD/Utenti/utenti.db).
  static std::string CataloguePath(const PathMap& paths, const std::string& folder);

  // Opens the catalogue of a user-management folder (Windows path).
  bool Initialize(const std::string& folder);
  // Opens a catalogue by host path (administration and tests).
  bool OpenHost(const std::string& hostPath);
  const std::string& LastError() const { return lastError_; }
  // Windows path of the lock folder beside the catalogue ("C:\ZEFIR-STD\Utenti\Lock").
  std::string LockFolder() const;

  // --- programs ---
  std::optional<std::vector<CatalogueProgram>> GetAllPrograms();
  std::vector<CatalogueProgram> GetUserPrograms(int16_t userNumber);
  // The program of that title whatever the user's rights; a blank object with the title's
  // Key when the catalogue does not hold it.
  CatalogueProgram GetUnknownProgram(const std::string& title);

  // --- users ---
  std::optional<CatalogueUser> GetUserByNumber(int16_t number);
  std::string GetAlias(int16_t number);
  // A temporary user allowed to use program `programId`, owned by this process; its name, or
  // empty (with LastError) when there is no free slot or the program is unknown.
  std::string NewUserTemp(int32_t programId);
  // Logs a user in: a temporary user only from the process that made it, any other user with
  // its password. The temporary user's password is its name, as the component expects.
  bool Login(const std::string& userName, const std::string& password);
  std::optional<CatalogueUser> CurrentUser() const { return current_; }
  // Brightness of a user; -9999 when the user is unknown or the catalogue fails.
  int32_t GetUserBrightness(const std::string& userName);
  bool GetUserResizeGrid(const std::string& userName);
  bool HasRight(const CatalogueUser& user, const std::string& title);
  bool IsEnabledCatalogue(const CatalogueUser& user, const std::string& folder,
                          const std::string& procedureCode);

  // --- started programs ---
  bool StartProgram(const CatalogueUser& user, const std::string& title, int64_t processId,
                    bool& showAsError);
  bool EndProgram(const CatalogueUser& user, const std::string& title);

  // --- exclusive program locks ---
  // Drops the entries of dead processes (started programs, temporary users, program locks)
  // and the stale operation lock files of the program.
  bool ReleaseLockFiles(const std::string& title);
  // True when a live process other than this one holds an exclusive lock of the program that
  // `lockFile` ("VAR2024.lck") names, in either form.
  bool LockFileExists(const std::string& lockFile);
  // User name of the holder of a program lock ("VAR2024.lck", "VAR2024_ws07") or of an
  // operation lock file in the lock folder ("VAR2024-00001-000123.ope"); empty when none.
  std::string GetLockUserName(const std::string& lockFile);
  // Exclusive operation of a workstation ("VAR2024_ws07") and program lock ("VAR2024.lck"):
  // refused while another live process runs the program or holds one of its exclusive locks.
  bool LockOpExclusive(const std::string& lockName, const CatalogueUser& owner);
  bool UnLockOpExclusive(const std::string& lockName);
  bool LockProgram(const std::string& title, int32_t programId, const std::string& lockFile,
                   const CatalogueUser& owner);
  bool UnlockProgram(const std::string& title, int32_t programId, const std::string& lockFile);

  // --- administration ---
  std::vector<CatalogueUser> ListUsers(bool withTemporary = false);
  bool AddUser(const SeedUser& user);
  bool SetPassword(int16_t number, const std::string& password);
  bool CheckPassword(int16_t number, const std::string& password);
  bool Grant(int16_t number, const std::string& title);
  bool Revoke(int16_t number, const std::string& title);
  std::vector<std::string> RightsOf(int16_t number);

 private:
  bool Open(const std::string& hostPath, bool create);
  bool Fail(const std::string& what);
  bool Exec(const char* sql);
  bool Begin();
  bool Commit();
  void Rollback();
  bool InsertProgram(const CatalogueProgram& program);
  bool InsertUser(const SeedUser& user, bool temporary, int32_t* newId);
  std::optional<CatalogueUser> FindUser(const char* where, const std::string& value);
  std::vector<CatalogueProgram> QueryPrograms(const char* sql, const std::string& param);
  std::optional<int32_t> ProgramIdOf(const std::string& title);
  void DropDeadEntries();
  bool TakeProgramLock(const std::string& lockName, const std::string& title,
                       const CatalogueUser& owner);
  bool DropProgramLock(const std::string& lockName);
  std::string LockTitleOf(const std::string& lockName) const;

  const PathMap& paths_;
  sqlite3* db_ = nullptr;
  std::string folder_;  // Windows path of the user-management folder, when known
  std::string lastError_;
  std::optional<CatalogueUser> current_;
  ProcessIdentity me_;
};

}  // namespace ctb
