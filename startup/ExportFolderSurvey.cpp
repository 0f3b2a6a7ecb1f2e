/*
 * SurveyExportFolder maps the Windows export folder to its host form and reads the folder's
 * entries. It then counts how many names from ExportFilesCheckOrder are present. NoExportFileText
 * turns a survey that found nothing into a single Windows-1252 message. The message says whether
 * the drive was unmapped, the folder missing, or the folder present but empty of export files.
 */
#include "startup/ExportFolderSurvey.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "driver/ExportFiles.h"
#include "platform/Cp1252.h"
#include "platform/PathMap.h"

namespace ctb {

namespace fs = std::filesystem;

ExportFolderSurvey SurveyExportFolder(const PathMap& paths, const std::string& winFolder) {
  ExportFolderSurvey survey;
  survey.WinFolder = winFolder;
  survey.HostFolder = paths.Host(winFolder);
  // Set before the folder is looked at, so the message can give the expected count even when the
  // folder is missing.
  survey.FilesExpected = static_cast<int>(ExportFilesCheckOrder().size());
  std::error_code ec;
  if (survey.HostFolder.empty() || !fs::is_directory(survey.HostFolder, ec)) return survey;
  survey.FolderExists = true;
  std::set<std::string> names;
  // The error_code increment ends the scan at the first error instead of throwing; names read up
  // to then still count.
  for (fs::directory_iterator it(survey.HostFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    // Only the part before the first dot is kept: "IMP-ANA.TXT" and "IMP-ANA" both give "IMP-ANA",
    // and "A.B.C" gives "A". The later lookup is case-sensitive.
    names.insert(entry.substr(0, entry.find('.')));
  }
  // The set holds each stem once, so each expected file counts at most once and FilesFound never
  // exceeds FilesExpected.
  for (const ExportFile& f : ExportFilesCheckOrder()) survey.FilesFound += names.count(f.name) ? 1 : 0;
  return survey;
}

std::string NoExportFileText(const ExportFolderSurvey& survey) {
  const std::string host = Utf8ToCp1252(survey.HostFolder);  // the text is shown as Windows-1252
  std::string why;
  if (survey.HostFolder.empty())
    why = "il drive non ha una cartella nel profilo della macchina";
  else if (!survey.FolderExists)
    why = "la cartella " + host + " non esiste";
  else
    why = "cartella " + host;
  return "Nessun file di esportazione trovato in " + survey.WinFolder + " (" + why + "): nessuno dei " +
         std::to_string(survey.FilesExpected) + " file attesi (IMP-ANA, IMP-QUAC, ...). Trasferimento non eseguito.";
}

}  // namespace ctb
