// The table-file update at a version change: when the archives lag behind the installed
// build, the files of the releases listed in the setup folder's "Setup.Xml" are copied into
// the archives under the program's exclusive lock, each copy logged in "COPYTAB".
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Lib_UTIWIN2.h"
#include "platform/PathMap.h"

namespace ctb {

// What the update asks of the run and of the user-management session.
struct CopyTabContext {
  Lib_UTIWIN2& Messages;
  const PathMap& Paths;
  std::string BasePath;      // "\ZEFIR-STD\2024\IMP-2024"
  std::string ArchiviPath;   // BasePath + "\ARCHIVI"
  std::string ArchiveDrive;  // "C:"
  std::string LogFile;       // Windows path of the COPYTAB log
  // A fixed text in a box of the given style (Windows-1252).
  std::function<void(const std::string& text, int32_t style)> ShowText;
  // The program's exclusive lock; false when another workstation holds it (the session has
  // shown its message).
  std::function<bool()> LockExclusive;
  std::function<void()> UnlockExclusive;
  // Source ("_SETUP") and target folders of files of the shared database procedure.
  std::function<void(std::string& source, std::string& target)> CalvdbFolders;
  // Creates the missing folders of a Windows path; false on failure.
  std::function<bool(const std::string& winPath)> MakePath;
  // "dd/MM/yyyy hh:mm:ss" of now.
  std::function<std::string()> Now;
};

class LIB_COPYTAB {
 public:
  explicit LIB_COPYTAB(CopyTabContext context);

  // True = go on with the transfer.
  bool CopyTablesIfNew(const std::string& sDrive);
  // Copies the files of every release; true when every copy succeeded (the archive version
  // file then records the application's version and build).
  bool CopyReleases(const std::string& setupFolder, const std::string& archiveFolder,
                    const std::string& appVersion, const std::string& arcVersion, int16_t appBuild,
                    bool buildOnly);

 private:
  std::string Host(const std::string& winPath) const { return ctx_.Paths.Host(winPath); }
  CopyTabContext ctx_;
};

// Fixed texts of the update.
inline constexpr const char* kSetupUnreadableText = "Errore nella lettura del file Setup.Xml";
inline constexpr const char* kCopyFailedText =
    "Copia dei files delle tabelle non avvenuta. Riavviare tutte le postazioni client/server e "
    "riaccedere al programma.";

}  // namespace ctb
