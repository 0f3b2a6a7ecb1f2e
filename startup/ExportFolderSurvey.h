// What the export folder holds, looked at before a run replaces anything (report, change
// list, undo snapshot): a run that would find none of the export files stops instead.
#pragma once
#include <string>

namespace ctb {

class PathMap;

struct ExportFolderSurvey {
  std::string WinFolder;   // "C:\EXPORT DEMO\"
  std::string HostFolder;  // empty when the drive has no folder in the machine profile
  bool FolderExists = false;
  int FilesFound = 0;      // of the export files the transfer reads
  int FilesExpected = 0;
};

// Counts the export files in `winFolder` (Windows path ending in "\"), a file counting when
// its name, or its name with an extension, is there.
ExportFolderSurvey SurveyExportFolder(const PathMap& paths, const std::string& winFolder);

// The text (Windows-1252) that says no export file was found and where it was looked for, in
// the Windows and the host form; why, when the folder itself is missing.
std::string NoExportFileText(const ExportFolderSurvey& survey);

}  // namespace ctb
