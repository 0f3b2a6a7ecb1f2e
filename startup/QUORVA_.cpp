/*
 * Fills and reads the run state: TakeCommandLine splits the command-line text into Fields and
 * derives drives, source, company archive, options and user from them. SetRootPath then builds the
 * folder layout under the root, and CompanyPath and WorkFileName compose paths from that layout.
 * WorkFileName needs SetRootPath to have run first; before that the folders are empty and only the
 * archive drive remains.
 */
#include "startup/QUORVA_.h"

#include <cstdio>

namespace ctb {

bool QUORVA_::TakeCommandLine(const std::string& text) {
  SplitCommandLine(FieldCount, Fields, kCommandLineFields, text);
  ProgramDrive = DriveOf(Field(1));
  UserEnv.ArchiveDrive = DriveOf(Field(2));
  ArchiveDriveFromLine = UserEnv.ArchiveDrive;
  Source = ParseSourceLocation(Field(3));
  CompanyArchive = CompanyArchiveNumber(Field(4));
  Opzione5 = Field(5);
  Opzione6 = Field(6);
  ViewReport = Field(7);
  std::optional<int16_t> user = LeadingNumber16(Field(8));
  // When LeadingNumber16 yields nothing, UserNumber and LockDeclarations keep their previous
  // values.
  if (!user) return false;
  UserNumber = *user;
  LockDeclarations = ctb::LockDeclarations(UserNumber, Field(9));
  return true;
}

void QUORVA_::SetRootPath(const std::string& rootPath) {
  RootPath = rootPath;
  BasePath = "\\" + RootPath + "\\2024\\IMP-2024";
  ArchiviPath = BasePath + "\\ARCHIVI";
  LogPath = ArchiviPath + "\\LOG";
  ElabPath = ArchiviPath + "\\ELAB";
  TmpPath = ArchiviPath + "\\TMP";
  CfgPath = ArchiviPath + "\\CFG";
  CompanyPathPattern = ArchiviPath + "\\xxxxx";
  DeclTable = 1;
  // SilentMode follows UserNumber, so SetRootPath must come after TakeCommandLine or it sees the
  // old user number.
  SilentMode = UserNumber != 0;
}

std::string QUORVA_::CompanyPath() const {
  std::string path = CompanyPathPattern;
  size_t at = path.find("xxxxx");
  // Only the first "xxxxx" is replaced, e.g. archive "00001" turns "...\ARCHIVI\xxxxx" into
  // "...\ARCHIVI\00001"; a pattern without it comes back unchanged.
  if (at != std::string::npos) path.replace(at, 5, CompanyArchive);
  return path;
}

std::string QUORVA_::WorkFileName(int kind, const std::string& name, const std::string& extension,
                                  bool plain) const {
  std::string folder;
  switch (kind) {
    case kLog: folder = LogPath; break;
    case kElab: folder = ElabPath; break;
    case kTmp: folder = TmpPath; break;
    case kCfg: folder = CfgPath; break;
    default: break;
  }
  folder = UserEnv.ArchiveDrive + folder;
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  // "TXT" and ".TXT" both give ".TXT"; an empty extension gives "." alone.
  std::string ext = extension.empty() || extension[0] != '.' ? "." + extension : extension;
  if (plain) return folder + name + ext;
  char user[16];
  // User 7 gives "007"; numbers of more than three digits print at full width.
  std::snprintf(user, sizeof user, "%03d", static_cast<int>(UserEnv.Number));
  return folder + name + user + ext;
}

bool QUORVA_::AnyRequiredFieldEmpty() const {
  for (int n = 1; n <= 7; ++n) {
    const std::string& f = Field(n);
    if (f.find_first_not_of(" \t") == std::string::npos) return true;
  }
  return false;
}

const std::string& QUORVA_::Field(int n) const {
  static const std::string kEmpty;
  // Index 0 and any n beyond the vector give the shared empty string, so callers may ask for any
  // field.
  return n >= 1 && static_cast<size_t>(n) < Fields.size() ? Fields[static_cast<size_t>(n)] : kEmpty;
}

}  // namespace ctb
