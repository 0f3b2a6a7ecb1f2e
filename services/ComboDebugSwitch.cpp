/*
 * Decides the combo debug switch from two profile files. A capture file in the Windows folder
 * turns it on as soon as it names a program. Otherwise the user-management Options.ini decides.
 */
#include "services/ComboDebugSwitch.h"

#include "platform/PathMap.h"
#include "platform/ProfileFile.h"

namespace ctb {
namespace {

// Buffer size for the capture read. Only whether the value is empty matters.
constexpr size_t kCaptureBuffer = 100;

// Adds a backslash only when missing, so both "C:\W" and "C:\W\" give "C:\W\x.ini".
std::string InFolder(const std::string& folder, const char* file) {
  // An empty path tells the caller to skip this file.
  if (folder.empty()) return {};
  return folder.back() == '\\' ? folder + file : folder + "\\" + file;
}

}  // namespace

bool ComboDebugSwitchOn(const PathMap& paths, const std::string& windowsFolder,
                        const std::string& userManagementFolder) {
  const std::string capture = InFolder(windowsFolder, "cvzcapture.ini");
  // The empty default makes a missing file or key fall through to Options.ini.
  if (!capture.empty() &&
      !GetPrivateProfileString(paths, "Ambiente", "programma", "", kCaptureBuffer, capture).empty())
    return true;
  const std::string options = InFolder(userManagementFolder, "Options.ini");
  if (options.empty()) return false;
  // A missing file or key reads as the default "0".
  return GetPrivateProfileString(paths, "OPTIONS", "AbilitaMessaggiDebug", "0", kProfileBuffer, options) != "0";
}

}  // namespace ctb
