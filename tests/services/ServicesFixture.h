// A small installation for the user-management tests: drive C: in a temporary folder with the
// catalogue "C:\ZEFIR-STD\Utenti\utenti.db", "C:\ZEFIR-STD\DrvUte.ini", and a session with its
// locks wired to a fake record engine. Shared by the tests and the helper processes.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Lib_UTIWIN2.h"
#include "platform/MessageBox.h"
#include "platform/PathMap.h"
#include "services/Locks.h"
#include "services/UserCatalogue.h"
#include "services/UserSession.h"

namespace ctb::testing {

inline const char* kRoot = "ZEFIR-STD";

// A fresh temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ctb-users-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Users: 1 MARIO ROSSI (VAR2024, VAR2023, archive 00001 of IMP, password "segreta"),
// 2 LUCIA (no program), 3 ANNA (VAR2024).
inline CatalogueSeed TestSeed() {
  CatalogueSeed seed;
  seed.Programs = StandardPrograms("C:", "C:", kRoot);
  seed.Programs[0].Attributes["Versione"] = "2024.1";
  SeedUser mario;
  mario.Number = 1;
  mario.Name = "MARIO ROSSI";
  mario.Alias = "MR";
  mario.Password = "segreta";
  mario.Brightness = 5;
  mario.ResizeWindow = true;
  mario.Programs = {"VAR2024", "VAR2023"};
  mario.Catalogues["IMP"] = {"00001"};
  SeedUser lucia;
  lucia.Number = 2;
  lucia.Name = "LUCIA";
  SeedUser anna;
  anna.Number = 3;
  anna.Name = "ANNA";
  anna.Programs = {"VAR2024"};
  seed.Users = {mario, lucia, anna};
  return seed;
}

// Writes the installation under driveC (the host folder of C:); empty on success, else why.
inline std::string WriteInstallation(const std::string& driveC) {
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(driveC) / kRoot / "BIN");
  std::ofstream(fs::path(driveC) / kRoot / "DrvUte.ini") << "[Drive]\r\nDbUtenti=C:\r\n";
  std::string error;
  UserCatalogue::Create((fs::path(driveC) / kRoot / "Utenti" / "utenti.db").string(), TestSeed(), error);
  return error;
}

// The current table of the fake record engine: the declarations table of archive 00012.
class FakeLockTables : public LockTables {
 public:
  int16_t table = 1;
  bool asDeclaration = false;
  std::string kind = "ARC";
  std::string numArc = "00012";
  int16_t CurrentTable() const override { return table; }
  bool LocksAsDeclaration(int16_t) const override { return asDeclaration; }
  std::string FileKind(int16_t) const override { return kind; }
  std::string CurrentNumArc() const override { return numArc; }
};

// One process's view: messages, session, locks on drive C: = driveC.
class SessionEnv {
 public:
  explicit SessionEnv(const std::string& driveC) {
    paths.SetDrive('C', driveC);
    messages.SetExitHandler([this](int code) { exitCode = code; });
    session.RootPathOf = [](const std::string& drive) { return drive == "C:" ? std::string(kRoot) : std::string(); };
    session.CurrentFolder = std::string("C:\\") + kRoot + "\\BIN";
    session.UserEnv.ArchiveDrive = "C:";
    locks.SetRecordAccess(&tables, nullptr);
  }
  // The start-up's stand-alone path: component on the installation folder, then the login.
  bool StandAlone() {
    return session.InitComponent(std::string("C:\\") + kRoot) && session.LoginProgram(14, 1, "PELVARO");
  }
  bool Attach(int16_t number) {
    session.UserEnv.Number = number;
    return session.AttachUser(14, 1, true);
  }
  std::string LockFolderHost() const { return paths.Host(std::string("C:\\") + kRoot + "\\Utenti\\Lock"); }

  PathMap paths;
  RecordingMessageBox box;
  Lib_UTIWIN2 messages{box, paths};
  int exitCode = -1;
  bool silentMode = false;
  UserSession session{messages, box, paths};
  Locks locks{session, silentMode};
  FakeLockTables tables;
};

}  // namespace ctb::testing
