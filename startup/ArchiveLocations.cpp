/*
 * Resolves the folders a run's record engine works in from the run state (QUORVA_), the user
 * session's program catalogue and the SQL run state. It also probes the previous year's tax
 * archives to decide whether a conversion is still pending. The path getters read run_ fields
 * directly. ExternalSetFolder looks up one catalogue program per descriptor set and records the
 * external set list in sql_. ConversionNeeded uses the record engine handed over later through
 * SetRecordEngine, answers false until then, and saves and restores the area's current table
 * around the probe because PreviousYearHasRecords switches it.
 */
#include "startup/ArchiveLocations.h"

#include <filesystem>

#include "platform/FileTests.h"
#include "platform/PathMap.h"
#include "platform/Process.h"
#include "platform/TextTrim.h"
#include "recordengine/FolderDatabase.h"
#include "recordengine/Lib_CONFIND.h"
#include "recordengine/Lib_NEWIND.h"
#include "recordengine/SqlRunState.h"
#include "records/ClsRs.h"
#include "records/Lib_AREA.h"
#include "records/Lib_GETBUF.h"
#include "services/UserSession.h"
#include "startup/QUORVA_.h"

namespace ctb {
namespace {

// The descriptor sets handed to the SQL run state on every call to ExternalSetFolder, whichever
// set was asked for.
constexpr const char* kExternalSets = "IMO;T60;IRA";
// Procedure number of the tax calculation program, used both for the IMO set and for the
// previous-year probe.
constexpr int16_t kTaxProcedure = 14;

// Blank and NUL, built with an explicit length so the NUL really is part of the view.
constexpr std::string_view kBlankOrNul{" \0", 2};  // a fixed-width field's padding

// Replaces the run of 'x' placeholders at the end of a folder pattern with the number.
std::string FillNumber(std::string pattern, const std::string& placeholder, const std::string& number) {
  // rfind replaces only the last occurrence, and a pattern without the placeholder comes back
  // unchanged; e.g. "\A\xxxxx" with "00007" gives "\A\00007".
  size_t at = pattern.rfind(placeholder);
  if (at != std::string::npos) pattern.replace(at, placeholder.size(), number);
  return pattern;
}

}  // namespace

ArchiveLocations::ArchiveLocations(QUORVA_& run, UserSession& session, SqlRunState& sql, const PathMap& paths)
    : run_(run), session_(session), sql_(sql), paths_(paths) {}

void ArchiveLocations::SetRecordEngine(Lib_NEWIND* newind, Lib_AREA* area, Lib_CONFIND* confind, Lib_GETBUF* getbuf) {
  newind_ = newind;
  area_ = area;
  confind_ = confind;
  getbuf_ = getbuf;
}

bool ArchiveLocations::SilentMode() const { return run_.SilentMode; }
std::string ArchiveLocations::ArchiveDrive() const { return run_.UserEnv.ArchiveDrive; }
std::string ArchiveLocations::ArchiviPath() const { return run_.ArchiviPath; }
std::string ArchiveLocations::CompanyPathPattern() const { return run_.CompanyPathPattern; }
int16_t ArchiveLocations::UserNumber() const { return static_cast<int16_t>(run_.UserEnv.Number); }
int32_t ArchiveLocations::ProcessId() const { return ctb::ProcessId(); }

std::string ArchiveLocations::CompanyFolder(const std::string& numArc) const {
  // A number of only blanks or NULs falls back to company "00001"; any other text is used exactly
  // as given, padding included.
  const std::string number = TrimBlanks(numArc, kBlankOrNul).empty() ? "00001" : numArc;
  return run_.UserEnv.ArchiveDrive + FillNumber(run_.CompanyPathPattern, "xxxxx", number);
}

std::string ArchiveLocations::ExternalSetFolder(const std::string& set) const {
  // Each known set maps to a catalogue procedure and year index; an unknown set keeps procedure 0
  // and gets an empty folder.
  int16_t procedure = 0, yearIndex = 0;
  std::string placeholder = "xxx";
  if (set == "IMO") {
    procedure = kTaxProcedure;
    yearIndex = 2;
    // IMO's folder ends in a five-x placeholder, the other two sets in three x's.
    placeholder = "xxxxx";
  } else if (set == "T60") {
    procedure = 4;
    yearIndex = 2;
  } else if (set == "IRA") {
    procedure = 35;
    yearIndex = 0;
  }
  std::string folder;
  if (procedure != 0) {
    CatalogueProgram program = session_.GetProgram(procedure, yearIndex);
    // E.g. archive drive "C:", path "\P" and external number "00003" give "C:\P\ARCHIVI\00003" for
    // IMO.
    folder = program.ArchiveDrive + program.CompletePath + "\\ARCHIVI\\" + placeholder;
    folder = FillNumber(folder, placeholder, sql_.GetExternalNumArc());
  }
  // Runs for every set, known or not, so even an empty answer updates the SQL run state.
  sql_.SetExternalProcedure(kExternalSets);
  return folder;
}

std::string ArchiveLocations::ProgramCompletePath(int16_t procedure) const {
  // Always asks for year index 0 of the procedure.
  return session_.GetProgram(procedure, 0).CompletePath;
}

std::string ArchiveLocations::ConversionMarkPath() const {
  return run_.UserEnv.ArchiveDrive + run_.ArchiviPath + "\\FLAGCONV.TXT";
}

int16_t ArchiveLocations::ConversionFlag() {
  constexpr int16_t kConversionTable = 70;
  // Loads table 70's record through its key buffer, reads integer field 58 and clears the area
  // again; a missing record set reads as flag 0.
  getbuf_->BufLoadKey(kConversionTable);
  ClsRs* rs = area_->AreaOf(kConversionTable);
  int16_t flag = rs ? rs->CampoInteger(58) : 0;
  area_->AreaClear(kConversionTable);
  return flag;
}

bool ArchiveLocations::ConversionNeeded(int16_t table) {
  // An existing mark file means no conversion is pending and skips all probing; without the record
  // engine there is nothing to probe with, so the answer is false.
  if (PathExists(paths_, ConversionMarkPath())) return false;
  if (!newind_ || !area_ || !confind_ || !getbuf_) return false;
  // PreviousYearHasRecords changes g_iTab, so the saved value is put back on every path through
  // this method.
  const int16_t saved = area_->g_iTab;
  bool needed = false;
  // Any non-zero flag in table 70 means no conversion is needed.
  if (ConversionFlag() == 0) {
    CatalogueProgram previous = session_.GetProgram(kTaxProcedure, 2);
    const std::string program = previous.Drive + previous.CompletePath + "\\" + previous.FileName;
    // The archives are probed only when the previous year's tax program is in the catalogue and
    // its program file exists.
    if (!previous.CompletePath.empty() && PathExists(paths_, program)) {
      const std::string archives = previous.ArchiveDrive + previous.CompletePath + "\\ARCHIVI\\";
      // The archive file name of `table` with its blank/NUL padding removed; when it is empty, no
      // folder is probed.
      const std::string fileName = TrimBlanks(confind_->FileNameOf(confind_->NRTABIDX(table)), kBlankOrNul);
      std::error_code ec;
      std::filesystem::directory_iterator it(paths_.Host(archives), ec), end;
      // Stops at the first folder holding a record, or at the first directory error.
      for (; !ec && it != end && !needed; it.increment(ec)) {
        if (!it->is_directory(ec)) continue;
        const std::string folder = it->path().filename().string();
        // Only folders the session enables for the tax procedure, year index 2, are probed.
        if (!session_.ArchiveEnabled(archives + folder, kTaxProcedure, 2, false)) continue;
        if (fileName.empty()) continue;
        needed = PreviousYearHasRecords(archives + folder, fileName, table);
      }
    }
  }
  area_->g_iTab = saved;
  return needed;
}

bool ArchiveLocations::PreviousYearHasRecords(const std::string& folder, const std::string& fileName, int16_t table) {
  const std::string host = paths_.Host(folder + "\\" + fileName);
  if (host.empty() || !ArchiveFileExists(host)) return false;
  // The folder's last path component is its archive number; setting it as the external number
  // makes OpenTab open the file in that folder.
  sql_.SetExternalNumArc(folder.substr(folder.rfind('\\') + 1));
  area_->g_iTab = table;
  if (newind_->OpenTab() != 0) return false;
  area_->AreaClear(table);
  std::string pos = Lib_AREA::EmptyPos(), key;
  // Status 0 means a first record was read; after a successful open the table is closed and its
  // area cleared before the answer is returned.
  int16_t status = newind_->GetFirst(pos, 1, key);
  newind_->CloseTab();
  area_->AreaClear(table);
  return status == 0;
}

}  // namespace ctb
