// The debug switch of the combo checks: when it is on, a combo field without a value list and
// a value that its list rejects are shown (messages 90072 and 90073).
#pragma once
#include <string>

namespace ctb {

class PathMap;

// On when "cvzcapture.ini" of the Windows folder names a program ([Ambiente] programma), else
// when "Options.ini" of the user-management folder exists and its [OPTIONS]
// AbilitaMessaggiDebug is present and not "0". Both files are read afresh at every call, so the
// switch follows them during a run. Folders are Windows paths; an empty one is skipped.
bool ComboDebugSwitchOn(const PathMap& paths, const std::string& windowsFolder,
                        const std::string& userManagementFolder);

}  // namespace ctb
