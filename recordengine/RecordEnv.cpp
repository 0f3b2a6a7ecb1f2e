/*
 * Answers the run questions from the plain fields of RecordEnvValues; a lookup of an unknown set
 * or procedure gives an empty string.
 */
#include "recordengine/RecordEnv.h"

namespace ctb {

std::string RecordEnvValues::CompanyFolder(const std::string& numArc) const {
  std::string folder = Pattern;
  const std::string number = numArc.empty() ? "00001" : numArc;
  // Only the first "xxxxx" is replaced: Pattern "\A\xxxxx", Drive "C:" and an empty number give
  // "C:\A\00001".
  size_t at = folder.find("xxxxx");
  if (at != std::string::npos) folder.replace(at, 5, number);
  return Drive + folder;
}

std::string RecordEnvValues::ExternalSetFolder(const std::string& set) const {
  auto it = ExternalFolders.find(set);
  return it == ExternalFolders.end() ? std::string() : it->second;
}

std::string RecordEnvValues::ProgramCompletePath(int16_t procedure) const {
  auto it = ProgramPaths.find(procedure);
  return it == ProgramPaths.end() ? std::string() : it->second;
}

}  // namespace ctb
