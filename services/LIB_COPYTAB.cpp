/*
 * Brings the archive table files up to the installed build. CopyTablesIfNew compares the BUILD
 * values of LASTVER.INI and ArcVer.Ini and takes the exclusive lock through the context.
 * CopyReleases then walks the releases of Setup.Xml, copies their files into the archive folder
 * and logs each step. When every copy succeeds, it stamps ArcVer.Ini with the application's
 * version and build. Windows paths go through the context's PathMap before any file system call.
 * Missing Now and MakePath hooks get defaults; the other hooks are checked before use.
 */
#include "services/LIB_COPYTAB.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>

#include "platform/Cp1252.h"
#include "platform/ProfileFile.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

std::string DefaultNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &tm);
  return buf;
}

// Attribute of an element, its name matched without regard to case.
std::string Attribute(const pugi::xml_node& node, const char* name) {
  // Takes the first attribute whose name matches regardless of case. It is converted to
  // Windows-1252, like the log text.
  for (const pugi::xml_attribute& a : node.attributes())
    if (strcasecmp(a.name(), name) == 0) return Utf8ToCp1252(a.value());
  return {};
}

// A yes/no attribute: "Y" in any case is yes, anything else no.
bool Flag(const pugi::xml_node& node, const char* name) { return UpperCp1252(Attribute(node, name)) == "Y"; }

// Decimal parse that keeps the leading number: "123" gives 123 and "12a" gives 12. No digits, such
// as "", gives 0, and so does a value outside int16 such as "40000".
int16_t BuildNumber(const std::string& text) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || v < INT16_MIN || v > INT16_MAX) return 0;
  return static_cast<int16_t>(v);
}

std::string VersionOrZero(std::string v) { return v.empty() ? "0.0.0.0" : v; }

// The COPYTAB log: lines appended in Windows-1252 with CR LF.
class CopyLog {
 public:
  explicit CopyLog(const std::string& hostPath) : out_(hostPath, std::ios::binary | std::ios::app) {}
  void Line(const std::string& text) {
    // If the log could not be opened, lines are dropped without affecting the copying.
    if (out_) out_ << text << "\r\n";
  }

 private:
  std::ofstream out_;
};

std::string Dashes() { return " -----------------------------"; }

bool CopyFile(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  // Adds owner write first, so a target left read-only by an earlier READONLY copy can still be
  // overwritten.
  if (fs::exists(target, ec)) fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ec);
  return fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec) && !ec;
}

void MakeReadOnly(const fs::path& target) {
  std::error_code ec;
  fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove, ec);
}

}  // namespace

LIB_COPYTAB::LIB_COPYTAB(CopyTabContext context) : ctx_(std::move(context)) {
  if (!ctx_.Now) ctx_.Now = DefaultNow;
  if (!ctx_.MakePath)
    ctx_.MakePath = [this](const std::string& winPath) {
      std::error_code ec;
      fs::create_directories(Host(winPath), ec);
      return !ec;
    };
}

bool LIB_COPYTAB::CopyTablesIfNew(const std::string& sDrive) {
  const std::string setupFolder = sDrive + ctx_.BasePath + "\\SETUP";
  std::error_code ec;
  // Without a setup folder or Setup.Xml there is nothing to copy, and the transfer goes on.
  if (!fs::is_directory(Host(setupFolder), ec) || !fs::is_regular_file(Host(setupFolder + "\\Setup.Xml"), ec))
    return true;
  const std::string appFile = sDrive + ctx_.BasePath + "\\LASTVER.INI";
  const std::string archiveFolder = ctx_.ArchiveDrive + ctx_.ArchiviPath;
  const std::string arcFile = archiveFolder + "\\ArcVer.Ini";
  std::string appVersion, arcVersion;
  int16_t appBuild = 0, arcBuild = 0;
  if (fs::exists(Host(appFile), ec)) {
    appVersion = GetPrivateProfileString(ctx_.Paths, "APPLICATION", "VERSION", "", kProfileBuffer, appFile);
    appBuild = BuildNumber(GetPrivateProfileString(ctx_.Paths, "APPLICATION", "BUILD", "", kProfileBuffer, appFile));
  }
  if (fs::exists(Host(arcFile), ec)) {
    arcVersion = GetPrivateProfileString(ctx_.Paths, "ARCHIVE", "VERSION", "", kProfileBuffer, arcFile);
    arcBuild = BuildNumber(GetPrivateProfileString(ctx_.Paths, "ARCHIVE", "BUILD", "", kProfileBuffer, arcFile));
  }
  appVersion = VersionOrZero(appVersion);
  arcVersion = VersionOrZero(arcVersion);
  // Only builds decide. A missing ArcVer.Ini leaves arcBuild 0, so any positive application build
  // triggers the copy. Equal builds, such as 12 and 12, copy nothing.
  if (arcBuild >= appBuild) return true;
  // A refused lock stops the transfer. The unlock runs only after the lock was taken.
  if (ctx_.LockExclusive && !ctx_.LockExclusive()) return false;
  bool ok = CopyReleases(setupFolder, archiveFolder, appVersion, arcVersion, appBuild, true);
  if (ctx_.UnlockExclusive) ctx_.UnlockExclusive();
  return ok;
}

bool LIB_COPYTAB::CopyReleases(const std::string& setupFolder, const std::string& archiveFolder,
                               const std::string& appVersion, const std::string& /*arcVersion*/,
                               int16_t appBuild, bool /*buildOnly*/) {
  pugi::xml_document doc;
  if (!doc.load_file(Host(setupFolder + "\\Setup.Xml").c_str())) {
    if (ctx_.ShowText) ctx_.ShowText(kSetupUnreadableText, kIconCritical);
    return false;
  }
  CopyLog log(Host(ctx_.LogFile));
  bool failed = false;
  // An absent /Files/Releases gives an empty node with no children: nothing is copied and the
  // versions are still stamped.
  pugi::xml_node releases = doc.select_node("/Files/Releases").node();
  for (const pugi::xml_node& release : releases.children()) {
    if (release.type() != pugi::node_element) continue;
    const std::string version = Attribute(release, "VALUE");
    if (version.empty()) continue;
    log.Line("--- " + ctx_.Now() + " - Inizio Aggiornamento versione: " + version + Dashes());
    for (const pugi::xml_node& file : release.children()) {
      if (file.type() != pugi::node_element) continue;
      const std::string name = Attribute(file, "VALUE");
      if (name.empty()) continue;
      std::string sourceFolder = setupFolder, targetFolder = archiveFolder;
      if (Flag(file, "CALVDB") && ctx_.CalvdbFolders) ctx_.CalvdbFolders(sourceFolder, targetFolder);
      const std::string source = sourceFolder + "\\" + name, target = targetFolder + "\\" + name;
      std::error_code ec;
      // A missing source is logged as a failure, but the loop goes on so every listed file is
      // tried.
      if (!fs::exists(Host(source), ec)) {
        log.Line("* Errore: il file " + name + " non \xE8 presente nella cartella setup");
        failed = true;
        continue;
      }
      // An existing target is kept, without a log line, unless OVERWRITE is "Y".
      if (fs::exists(Host(target), ec) && !Flag(file, "OVERWRITE")) continue;
      size_t slash = target.rfind('\\');
      // Only names with a subfolder need folders created. "SUB\A.DBF" creates "<archive>\SUB". The
      // MakePath result is not checked; a failure shows up in the copy.
      if (name.find('\\') != std::string::npos) ctx_.MakePath(target.substr(0, slash));
      if (CopyFile(Host(source), Host(target))) {
        if (Flag(file, "READONLY")) MakeReadOnly(Host(target));
        log.Line("OK: copia del file " + name + " avvenuta correttamente");
      } else {
        log.Line("* Errore: impossibile copiare il file " + name);
        failed = true;
      }
    }
    log.Line("--- " + ctx_.Now() + " - Fine   Aggiornamento versione: " + version + Dashes());
  }
  // On any failure ArcVer.Ini is left unchanged, so the next start finds the lag again.
  if (failed) {
    if (ctx_.ShowText) ctx_.ShowText(kCopyFailedText, kIconCritical);
    return false;
  }
  const std::string arcFile = archiveFolder + "\\ArcVer.Ini";
  const std::string build = std::to_string(appBuild);
  // A failed write is reported with message 90045 giving file, key and value, yet the result stays
  // true.
  if (!WritePrivateProfileString(ctx_.Paths, "ARCHIVE", "VERSION", appVersion, arcFile))
    ctx_.Messages.ShowMessage(90045, arcFile, "VERSION", appVersion);
  if (!WritePrivateProfileString(ctx_.Paths, "ARCHIVE", "BUILD", build, arcFile))
    ctx_.Messages.ShowMessage(90045, arcFile, "BUILD", build);
  return true;
}

}  // namespace ctb
