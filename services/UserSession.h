// The session with the user-management catalogue: who the user is (UserEnv), which programs
// and archives the user may use and where they are installed, the registration of the running
// program, and the user-management messages.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Lib_UTIWIN2.h"
#include "platform/MessageBox.h"
#include "platform/PathMap.h"
#include "services/UserCatalogue.h"

namespace ctb {

// The current user.
struct UserEnvRecord {
  int16_t Number = 0;  // 0 = no user: nothing is transferred
  std::string Name;
  std::string Password;       // never filled: the catalogue keeps only hashes
  std::string ArchiveDrive;   // "C:"
  std::string Alias;          // attached start only
  bool Ipovedente = false;
  bool MaximizeWindow = false;
  int32_t UserBrightness = 0;
  bool ResizeWindow = false;  // the negation of the user's property
  bool ResizeGrid = false;
  std::string DatiDrive;      // of the program object
};

class UserSession {
 public:
  UserSession(Lib_UTIWIN2& messages, MessageBoxSink& box, const PathMap& paths);

  UserEnvRecord UserEnv;

  // --- what the start-up provides ---
  // Installation root of a drive ("C:" -> "ZEFIR-STD"), from the machine profile.
  std::function<std::string(const std::string& drive)> RootPathOf;
  // Resets the record engine's position blocks (before a login or attachment).
  std::function<void()> ResetPositionBlocks;
  // Initialises the common profile settings and creates the database component.
  std::function<void()> CreateDatabaseComponent;
  // Makes the catalogue component; nullptr means it could not be created.
  std::function<std::unique_ptr<UserCatalogue>()> ComponentFactory;
  // The CheckExclusive of the locks, registered by Locks; true = the program must not start.
  std::function<bool()> CheckExclusive;
  // Windows path of the current directory ("C:\ZEFIR-STD\BIN"). When empty: the process's
  // directory mapped back through the drive table, else the installation folder of the
  // archive drive.
  std::string CurrentFolder;
  int64_t ProcessId;

  // --- the session ---
  bool InitComponent(const std::string& folder);
  bool LoginProgram(int16_t procedure, int16_t yearIndex, const std::string& programCode);
  // Attaches to the user UserEnv.Number; false (and UserEnv.Number 0) when refused.
  bool AttachUser(int16_t procedure, int16_t yearIndex, bool readDrives);
  void EndSession(bool forced);
  CatalogueProgram GetProgram(int16_t procedure, int16_t yearIndex);
  std::string GetProgramAttribute(int16_t procedure, int16_t yearIndex, const std::string& name);
  bool ArchiveEnabled(const std::string& folder, int16_t procedure, int16_t yearIndex, bool showMessage);
  std::string InstallRoot(const std::string& drive);
  // Refuses the start: no user, so nothing is transferred.
  void Refuse();
  // Shows a user-management message; an error message ends the program afterwards.
  int UserMessage(int32_t number, const std::string& text1 = "", const std::string& text2 = "");
  // The text of a user-management message with its fill-ins, and its box style.
  static std::string UserMessageText(int32_t number, const std::string& text1, const std::string& text2);
  static int32_t UserMessageStyle(int32_t number);
  // Takes the archive drive of the program of procedure 14, year index 1 into UserEnv.
  void ReadProgramDrives();
  // The user-management folder named by DrvUte.ini / drvArc.ini; empty when unusable.
  std::string UserManagementFolder();
  // The folder the component was initialised with; empty before InitComponent succeeds.
  const std::string& Folder() const { return folder_; }

  // --- session state, read by the locks and the record engine ---
  UserCatalogue* Component() { return component_.get(); }
  const std::optional<CatalogueUser>& CurrentUser() const { return currentUser_; }
  const std::string& Title() const { return title_; }  // "VAR2024"
  const CatalogueProgram& Program() const { return program_; }
  bool Attached() const { return attached_; }
  bool Started() const { return started_; }
  bool CataloguesInUse() const { return cataloguesInUse_; }
  bool Suppressed() const { return messages_.Suppressed; }
  // A warning box with a text of the system, unless boxes are suppressed.
  void Warning(const std::string& text);
  Lib_UTIWIN2& Messages() { return messages_; }
  const PathMap& Paths() const { return paths_; }

 private:
  void FillUserEnv(const CatalogueUser& user);
  std::string CurrentWindowsFolder();

  Lib_UTIWIN2& messages_;
  MessageBoxSink& box_;
  const PathMap& paths_;
  std::unique_ptr<UserCatalogue> component_;
  std::string folder_;
  std::optional<CatalogueUser> currentUser_;
  std::string title_;
  CatalogueProgram program_;
  std::optional<std::vector<CatalogueProgram>> userPrograms_;
  bool attached_ = false;
  bool started_ = false;
  bool cataloguesInUse_ = false;
};

// Windows form of a host path through the drive table ("/srv/c/ZEFIR-STD" -> "C:\ZEFIR-STD");
// empty when no drive holds it.
std::string WindowsPathOfHost(const PathMap& paths, const std::string& hostPath);

}  // namespace ctb
