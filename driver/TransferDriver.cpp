/*
 * Drives the transfer of the accounting procedure's export files into the declaration archives.
 * RunTransfer checks the files, then walks DispatchTable in order; TransferFile reads each file's
 * records, parses the taxpayer header and groups consecutive records of one identity (fiscal code,
 * period, S flag) into a unit that is opened by BeginUnit and committed or undone by EndUnit.
 * IMP-ANA records find, create or update the declaration; every other record finds its
 * declaration, checks the control record and is routed to a section transfer by its entry's
 * RouteKind and code. Report lines are held while a unit is open and written when it ends, turned
 * into archive errors if the unit failed; an identity whose unit failed is refused for the rest of
 * the run.
 */
#include "driver/TransferDriver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "driver/DriverRun.h"
#include "platform/DatabaseComponent.h"
#include "platform/Lib_UTIWIN2.h"
#include "platform/PathMap.h"
#include "platform/Qpro.h"
#include "platform/TextTrim.h"
#include "recordengine/Lib_CONFIND.h"
#include "recordengine/Lib_NEWIND.h"
#include "records/ClsFrm.h"
#include "records/ClsRs.h"
#include "records/GETASEC_.h"
#include "records/Lib_AREA.h"
#include "records/Lib_FORMKEY.h"
#include "records/Lib_GESBUF.h"
#include "records/Lib_GETKEY.h"
#include "records/Lib_UTITAB.h"
#include "report/ForcedRegister.h"
#include "report/TransferReport.h"
#include "sections/QUAALTC_.h"
#include "sections/SectionMaps.h"
#include "sections/SectionRecordIo.h"
#include "transfer/TransferState.h"
#include "transfer/TransferText.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

// Archive tables the driver touches directly; kIdentity is the source table of IMP-ANA, whose
// records create or update declarations instead of transferring a section.
constexpr int16_t kDecl = 1, kControl = 88, kIrap = 40, kIrapCalc = 35, kIdentity = 801;

// How RunRoute decides whether a record applies, from the taxpayer kind (TipoContribuente), SP
// mode (ModoSP) and accounting kind (TipoContabilita); each case is handled in RunRoute's switch.
enum class RouteKind { Identity, Always, NotSP, SCOnly, SCorSP, SPOrd, SPSempl, SPOnly, AltriDT };

// One export file: its bare name, its source table, the section code kept in currentCode_ and
// written on report lines, and the route that decides whether its records apply.
struct DispatchEntry {
  const char* file;
  int16_t table;
  const char* code;
  RouteKind route;
};

// The section files in the order they are transferred, after IMP-ANA.
const std::vector<DispatchEntry>& DispatchTable() {
  // The order matters: RunTransfer transfers the files in this order, so the IMP-ANA records have
  // created or updated declarations before any section of them is read. Codes are compared
  // case-sensitively, so "r", "o", "l", "m", "p", "c" and "s" are distinct from their capitals.
  static const std::vector<DispatchEntry> kTable = {
      {"IMP-ANA", 801, "A", RouteKind::Identity},    {"IMP-QUAC", 802, "C", RouteKind::NotSP},
      {"IMP-QUAD", 803, "D", RouteKind::NotSP},      {"IMP-QUAF", 805, "F", RouteKind::Always},
      {"IMP-QUAI", 808, "I", RouteKind::Always},     {"IMP-QUAK", 809, "K", RouteKind::NotSP},
      {"IMP-QUAL", 810, "L", RouteKind::Always},     {"IMP-QUAM", 811, "M", RouteKind::SCOnly},
      {"IMP-QUAN", 812, "N", RouteKind::SCOnly},     {"IMP-QUAO", 813, "O", RouteKind::SCOnly},
      {"IMP-QUAP", 814, "P", RouteKind::SCOnly},     {"IMP-QUAQ", 815, "Q", RouteKind::SCOnly},
      {"IMP-QUAS", 826, "S", RouteKind::SCOnly},     {"QUAT-SC", 837, "TC", RouteKind::SCOnly},
      {"IMP-ALTR", 828, "r", RouteKind::SCOnly},     {"IMP-ALTO", 829, "o", RouteKind::SCOnly},
      {"IMP-QUAV", 817, "V", RouteKind::SCOnly},     {"SP-ORD", 825, "SO", RouteKind::SPOrd},
      {"SP-SEMPL", 827, "SS", RouteKind::SPSempl},   {"IMP-QUAJ", 818, "J", RouteKind::Always},
      {"IRAP-SC", 832, "UC", RouteKind::SCOnly},     {"IRAP-SP", 833, "UP", RouteKind::SPOnly},
      {"IMP-ALTL", 824, "l", RouteKind::Always},     {"IMP-ALTM", 820, "m", RouteKind::SCOnly},
      {"IMP-ALTP", 821, "p", RouteKind::SCOnly},     {"IMP-ALTC", 822, "c", RouteKind::SCOnly},
      {"IMP-ALTS", 804, "s", RouteKind::SCorSP},     {"IMP-QUVF", 831, "VF", RouteKind::SCorSP},
      {"ALTRI-OR", 840, "AO", RouteKind::SCOnly},    {"IMP-IS", 841, "IS", RouteKind::SCorSP},
      {"IMP-EROG", 842, "ER", RouteKind::SCOnly},    {"ALTRI-DT", 839, "AD", RouteKind::AltriDT},
      {"IMP-ACE", 816, "AC", RouteKind::SCorSP},
  };
  return kTable;
}

// Linear search of the dispatch table; nullptr for a table that is not listed, which makes
// RunRoute return NotApplicable and SectionCodeOf return "".
const DispatchEntry* EntryOf(int16_t table) {
  for (const DispatchEntry& e : DispatchTable())
    if (e.table == table) return &e;
  return nullptr;
}

// Section maps are found by procedure name; a nullptr makes SingleSection, MainDetailSection and
// IrapBlock skip that procedure without a report line.
const SectionMap* MapOf(std::string_view procedure) {
  for (const SectionMap* map : AllSectionMaps())
    if (map->procedure == procedure) return map;
  return nullptr;
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  // localtime_r fills the caller's struct instead of a shared static one.
  localtime_r(&now, &t);
  return t;
}

std::string Format(const std::tm& t, const char* fmt) {
  // The formats used here give at most 14 characters, which fit the buffer with its terminating
  // zero.
  char buf[32];
  std::strftime(buf, sizeof buf, fmt, &t);
  return buf;
}

int16_t Digit(const ClsRs& src, int iPrg) {
  // Reads the one-character field at iPrg; a blank or any non-digit counts as 0, so '1' gives 1
  // and ' ' gives 0.
  const char c = src.CampoString(iPrg, 1, true)[0];
  return c >= '0' && c <= '9' ? static_cast<int16_t>(c - '0') : 0;
}

// A file name that stays inside the folder it is joined to.
bool PlainFileName(const std::string& name) {
  // Refuses names that could leave the folder: ".", "..", any path separator, a drive colon, or a
  // control character.
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c == ':' || c < 32) return false;
  return true;
}

}  // namespace

std::string SectionCodeOf(int16_t sourceTable) {
  // For example 837 gives "TC" and 801 gives "A"; a table not in the dispatch table gives "".
  const DispatchEntry* e = EntryOf(sourceTable);
  return e != nullptr ? e->code : "";
}

TransferDriver::TransferDriver(TransferModules& m)
    : Now(LocalNow), m_(m), spare_(m.Messages) {
  // The order of construction matters: engine_ takes *io_, and quaaltc_ and fronte_ both take
  // *engine_.
  io_ = std::make_unique<RecordEngineSectionIo>(m.Area, m.GetKey, m.Utitab);
  engine_ = std::make_unique<SectionTransfer>(m.Area, *io_, m.Register, m.State);
  // The engine calls this for each value it transfers; ReportNegative writes a report line for a
  // negative value and hands the value back unchanged.
  engine_->ReportNegative = [this](double v, int16_t table, int16_t field) { return ReportNegative(v, table, field); };
  quaaltc_ = std::make_unique<QUAALTC_>(m.Area, m.Keys, m.Newind, m.Frm, m.Getbuf, m.Utitab, *engine_, *io_, m.State);
  fronte_ = std::make_unique<FRONTE_>(m.Messages, m.Area, m.Frm, m.Getbuf, m.Utitab, *engine_, m.State);
  fronte_->TableLookup = m.TableLookup;
  fronte_->UserAlias = m.UserAlias;
  fronte_->Now = [this] { return Now(); };
  // The area reads forced data from the shared transfer state until the destructor detaches it.
  m.Area.SetForcedData(&m.State);
  m.Register.SetCompanyFolder(m.CompanyFolder);
  m.Register.SetFieldText(ForcedRegister::AreaFieldText(m.Area, m.Getvet, m.Gesbuf));
  // The register takes the declaration number from table 1's parent key at the time it asks, so it
  // follows whichever declaration the area holds.
  m.Register.SetDeclarationNumber([&area = m.Area] { return area.AreaGetKeyPadre(kDecl); });
  m.Register.SetMarkSource(
      [&newind = m.Newind](const std::string& host, bool bump) { return newind.DescriptionMark(host, bump); });
}

// Detaches the area from the transfer state attached in the constructor.
TransferDriver::~TransferDriver() { m_.Area.SetForcedData(nullptr); }

ClsRs& TransferDriver::Rs(int16_t iTab) {
  // Every table used here belongs to the area set; the spare area only keeps a fault in the
  // set from becoming a crash (AreaOf has shown message 90042).
  ClsRs* rs = m_.Area.AreaOf(iTab);
  return rs != nullptr ? *rs : spare_.Area();
}

// ---- The run ------------------------------------------------------------------------------

int TransferDriver::RunTransfer() {
  // Per-run state is reset first; when the area set was never created the run returns kFilesUsable
  // without checking files or writing a report.
  fileCheck_ = kFilesUsable;
  clearedSections_.Clear();
  m_.State.Reset();
  if (!m_.Area.Created()) return fileCheck_;

  // Each table's record length L comes from NRTABLEN; the file checks expect records of L + 2
  // bytes.
  fileCheck_ = CheckExportFiles(m_.Paths, m_.Messages, m_.Run,
                                [this](int16_t table) { return m_.Confind.NRTABLEN(table); });

  // The optional conversion check overrides whatever the file checks found; message 95213 is shown
  // only when ViewReport is not "1".
  if (m_.ConversionNeeded && m_.ConversionNeeded()) {
    fileCheck_ = kConversionNeeded;
    if (m_.Run.ViewReport != "1") m_.Messages.ShowMessage(95213);
  }

  // The header line is always written; a conversion or an extension adds one line each, a wrong
  // length adds none, and only kFilesUsable transfers anything.
  Line(kReportHeader, "");
  if (fileCheck_ == kConversionNeeded) Line(kReportConversion, "");
  if (fileCheck_ == kFileWithExtension) Line(kReportFileExtension, "");
  if (fileCheck_ == kFilesUsable) {
    for (const DispatchEntry& e : DispatchTable())
      TransferFile(ExportFile{e.file, e.table}, m_.Confind.NRTABLEN(e.table));
  }
  // A report that cannot be closed is noted as a failure of the run but does not change the
  // returned verdict.
  if (!m_.Report.Close()) m_.Run.NoteFailure("report " + m_.Report.WinPath() + ": not every line could be written");
  return fileCheck_;
}

void TransferDriver::TransferFile(const ExportFile& file, int32_t recordLength) {
  const std::string host = m_.Paths.Host(m_.Run.SourceFile(file.name));
  std::error_code ec;
  // A file that is absent, has no host path or is not a regular file is skipped with no report
  // line.
  if (host.empty() || recordLength <= 0 || !fs::is_regular_file(host, ec)) return;
  // Only for progress: with L = 98 a 1000-byte file gives 1000 / 100 = 10 records; a trailing byte
  // 26 is dropped by the integer division.
  const int64_t total = static_cast<int64_t>(fs::file_size(host, ec)) / (recordLength + 2);
  ExportFileReader reader(host, recordLength);
  std::string record;
  // The code is kept in currentCode_ as well because ReportNegative, called from inside the
  // engine, needs it.
  currentCode_ = SectionCodeOf(file.table);
  m_.State.SectionCode = currentCode_;
  while (reader.Next(record)) {
    if (m_.Progress) m_.Progress(file.name, reader.RecordCount(), total);
    // The record is loaded into its source table's area so that ReadHeader and the section
    // transfers read its fields.
    m_.Area.AreaSetValue(file.table, record);
    // A record with a blank fiscal code is skipped without a report line.
    if (!ReadHeader(file.table)) continue;
    const TransferState& s = m_.State;
    // The identity is 17 + 8 + 8 + 1 = 34 characters, so substr(0, 17) below is the fiscal code
    // alone.
    const std::string identity = s.CodFisc + s.InizioEs + s.FineEs + s.FlagS;
    // A unit is a run of consecutive records of one identity within one file; a change of identity
    // ends it, and the end of the file ends it too.
    if (unitOpen_ && identity != unitIdentity_) EndUnit();
    // An identity whose unit failed stays refused for the rest of the run, in later files as well.
    if (failedIdentities_.count(identity) != 0) {
      Line(kReportArchiveError, currentCode_);
      m_.Run.NoteFailure(std::string(file.name) + ", fiscal code " + TrimBlanks(identity.substr(0, 17)) +
                         ": not transferred, an earlier record of the same taxpayer failed in this run");
      continue;
    }
    // BeginUnit does not mark the identity failed, so the next record of the same taxpayer tries
    // to open a unit again; the line is written at once because no unit is open.
    if (!unitOpen_ && !BeginUnit(identity, file.name)) {
      Line(kReportArchiveError, currentCode_);
      continue;
    }
    if (file.table == kIdentity)
      IdentityRecord();
    else
      SectionRecord(file);
  }
  if (unitOpen_) EndUnit();
}

bool TransferDriver::BeginUnit(const std::string& identity, const std::string& fileName) {
  // The unit's subject is the declaration's identity: units of other declarations may run beside it.
  const int16_t status = m_.Newind.BeginRecordWork(identity);
  if (status != 0) {
    m_.Run.NoteFailure(fileName + ", " + TrimBlanks(m_.State.CodFisc) + ": the archives cannot be written (status " +
                       std::to_string(status) + " " + m_.Newind.ComponentError() + ")");
    return false;
  }
  unitOpen_ = true;
  // Register saves are held from here until EndUnit decides whether the unit's writes are kept.
  m_.Register.HoldSaves();
  unitIdentity_ = identity;
  unitFile_ = fileName;
  unitFailure_.clear();
  // The count of failed writes at the start; EndUnit fails the unit if it has grown.
  unitFailedWrites_ = m_.Newind.FailedWrites();
  unitLines_.clear();
  unitCleared_.clear();
  return true;
}

void TransferDriver::FailUnit(const std::string& reason) {
  // Only the first reason is kept, and a reason given while no unit is open is ignored.
  if (unitOpen_ && unitFailure_.empty()) unitFailure_ = reason;
}

void TransferDriver::EndUnit() {
  // Cleared first, so a FailUnit from here on is ignored and Line writes directly.
  unitOpen_ = false;
  // The reasons are tried in order: an explicit FailUnit, then a write that failed inside the
  // unit, then the register, then the commit itself.
  if (unitFailure_.empty() && m_.Newind.FailedWrites() != unitFailedWrites_) unitFailure_ = m_.Newind.LastFailure();
  // Registers that could not be kept after the commit would stay behind the archives for good.
  if (unitFailure_.empty() && !m_.Register.PrepareHeld())
    unitFailure_ = std::string("the forced-data register cannot be written (") + std::strerror(errno) + ")";
  // The registers saved in the unit are written after its commit and before another process's
  // unit may read them, and dropped when its writes were undone: a kill or a failure never
  // leaves one listing figures the archives lost.
  const int16_t status = m_.Newind.EndRecordWork(unitFailure_.empty(), [this] { m_.Register.ReleaseSaves(true); });
  // Whatever the commit callback did not release is dropped here, so no held save outlives the
  // unit.
  m_.Register.ReleaseSaves(false);
  if (unitFailure_.empty() && status != 0)
    unitFailure_ =
        "the writes could not be kept (status " + std::to_string(status) + " " + m_.Newind.ComponentError() + ")";
  // On failure the identity is refused for the rest of the run, and its cleared sections are
  // forgotten so a later unit of the same declaration clears them again, since the deletions were
  // undone.
  if (!unitFailure_.empty()) {
    failedIdentities_.insert(unitIdentity_);
    for (const auto& [code, number] : unitCleared_) clearedSections_.Erase(code, number);
    std::string declaration;
    for (PendingLine& line : unitLines_) {
      // Lines that claimed a transfer become archive errors; refusals and other outcomes keep
      // their meaning.
      if (line.outcome == kReportTransferred || line.outcome == kReportTaxationDiffers)
        line.outcome = kReportArchiveError;
      // The last line with a number names the declaration in the failure note.
      if (line.number > 0) declaration = SixDigits(line.number);
    }
    m_.Run.NoteFailure(unitFile_ + ", fiscal code " + TrimBlanks(unitIdentity_.substr(0, 17)) +
                       (declaration.empty() ? "" : ", declaration " + declaration) + ": " + unitFailure_);
  }
  // The held lines are written in their order, and only now reach the run's counts.
  for (const PendingLine& line : unitLines_) WriteLine(line);
  unitLines_.clear();
  unitCleared_.clear();
}

void TransferDriver::DeclarationLine(DeclarationEvent event) {
  Line(kReportTransferred, "A");
  // Line has just pushed this record's line when a unit is open; the event rides on it and is
  // counted only if the line is still a transfer when written. Without a unit the line is already
  // written and the event is counted at once.
  PendingLine* held = unitOpen_ && !unitLines_.empty() ? &unitLines_.back() : nullptr;
  if (held) held->declaration = event;
  else m_.Run.Counts.Declaration(event);
}

void TransferDriver::WriteLine(const PendingLine& line) {
  m_.Run.Counts.Outcome(line.outcome);
  // A line turned into an archive error by a failed unit does not count its declaration event.
  if (line.outcome == kReportTransferred) m_.Run.Counts.Declaration(line.declaration);
  m_.Report.WriteReportLine(line.number, line.outcome, line.code, line.codFisc, line.fieldName, line.data);
}

bool TransferDriver::ReadHeader(int16_t sourceTable) {
  ClsRs& src = Rs(sourceTable);
  TransferState& s = m_.State;
  // The fiscal code is the 16-character field at 6 plus the character at 38, left-trimmed and
  // padded to 17: "     12345678901" + " " gives "12345678901" followed by six blanks.
  std::string code = src.CampoString(6, 16, false) + src.CampoString(38, 1, false);
  code = std::string(TrimLeftView(code));
  code.resize(17, ' ');
  s.CodFisc = code;
  s.InizioEs = src.CampoString(40, 8, false);
  s.FineEs = src.CampoString(56, 8, false);
  // When either period date counts as null, both are replaced by one fixed full calendar year,
  // from the first of January to the end of December.
  if (CSNull(s.InizioEs) || CSNull(s.FineEs)) {
    s.InizioEs = "0101" + std::string("2023");
    s.FineEs = "3112" + std::string("2023");
  }
  s.FlagS = src.CampoString(72, 1, false);
  // A blank S flag becomes one space, so the identity and key byte 44 always hold one character.
  if (TrimBlanks(s.FlagS).empty()) s.FlagS = " ";
  // Cleared so lines written before the declaration is found carry number 0.
  s.NumDich.clear();
  // False for a blank fiscal code, which TransferFile skips.
  return code != std::string(17, ' ');
}

// Looks up the declaration by its identity on key 22: fiscal code at 0, start date at 28, end date
// at 36 and S flag at 44 of a 51-byte key built on DeclarationKey's template. On success the area
// is positioned and its parent key and NumDich get the declaration number; any other status is
// returned as is, and callers treat 4 and 9 as not found.
int16_t TransferDriver::FindDeclaration() {
  Lib_AREA& area = m_.Area;
  TransferState& s = m_.State;
  area.AreaClear(kDecl);
  area.AreaResetPos(kDecl);
  area.AreaResetUpd(kDecl);
  area.g_iTab = kDecl;
  std::string key = m_.Getasec.DeclarationKey();
  key.resize(51, '\0');
  key.replace(0, 17, s.CodFisc);
  key.replace(28, 8, DateToKey(s.InizioEs));
  key.replace(36, 8, DateToKey(s.FineEs));
  key[44] = s.FlagS[0];
  std::string pos = Lib_AREA::EmptyPos(), keyOut;
  const int16_t status = m_.Newind.GetEqual(pos, 22, key, keyOut);
  if (status != 0) return status;
  area.AreaSetPos(kDecl, pos);
  area.g_iTab = kDecl;
  const std::string number = m_.Keys.KeyFromRecord(1);
  area.AreaSetKeyPadre(kDecl, number);
  s.NumDich = number;
  return 0;
}

void TransferDriver::ReadControlRecord(bool& missing) {
  // The control row is read by key 1 into a freshly reset area; missing later tells
  // StampControlRecord to insert the row rather than update it.
  engine_->ResetArea(kControl);
  m_.Area.g_iTab = kControl;
  int16_t notFound = 0;
  m_.GetKey.GetKeyEqual(1, notFound);
  missing = notFound != 0;
}

int16_t TransferDriver::LockDeclaration() {
  m_.Area.g_iTab = kDecl;
  // Without a lock callback the result is -1, which callers treat like a declaration in use.
  return (m_.ReadLockOrCreate ? m_.ReadLockOrCreate() : int16_t{-1});
}

void TransferDriver::UnlockDeclaration() {
  m_.Area.g_iTab = kDecl;
  m_.Newind.UnlockRec();
}

void TransferDriver::BeginRegister(const std::string& archiveStamp) {
  m_.Register.LoadForcedRegister(true);
  // The register is distrusted when it is ahead of the archive's transfer stamp; the stamp is
  // cleared until SectionRecord sets the new one after its transfer.
  m_.Register.DistrustIfAhead(archiveStamp);
  m_.Register.SetArchiveStamp("");
  m_.State.Active = true;
}

// The transfer stamp of the control record's area as "yyyymmddhhnnss"; empty when it has none.
std::string TransferDriver::ControlStamp() {
  // Area positions are half the field offset plus one, so this reads the same date field that
  // StampControlRecord writes at 486, and the time at 502.
  const std::string date = m_.Area.AreaGetMid(kControl, 486 / 2 + 1, 8);
  const std::string time = m_.Area.AreaGetMid(kControl, 502 / 2 + 1, 6);
  if (date.size() != 8 || time.size() != 6) return {};
  // The stored DDMMYYYY date is reordered to YYYYMMDD and followed by the six-digit time.
  const std::string stamp = date.substr(4, 4) + date.substr(2, 2) + date.substr(0, 2) + time;  // from ddmmyyyy
  // A blank or partly filled stamp holds non-digits and gives an empty stamp.
  if (stamp.find_first_not_of("0123456789") != std::string::npos) return {};
  return stamp;
}

void TransferDriver::EndRegister() {
  m_.Register.SaveForcedRegister();
  m_.State.Active = false;
}

long TransferDriver::DeclarationNumber() const {
  // An empty NumDich gives 0, so lines before a declaration is found carry number 0.
  return std::strtol(m_.State.NumDich.c_str(), nullptr, 10);
}

void TransferDriver::Line(int outcome, const std::string& code, const std::string& fieldName) {
  const TransferState& s = m_.State;
  // Each line captures the current taxpayer, period and flag, so a held line keeps them after the
  // state moves on.
  PendingLine line{static_cast<int32_t>(DeclarationNumber()), outcome, code, s.CodFisc, fieldName,
                   ReportRecordData{s.InizioEs, s.FineEs, s.FlagS}};
  if (unitOpen_)
    unitLines_.push_back(std::move(line));
  else
    WriteLine(line);
}

// ---- Identity records (IMP-ANA) ---------------------------------------------------------------

void TransferDriver::IdentityRecord() {
  const int16_t status = FindDeclaration();
  // Status 0 means the declaration exists; 4 and 9 mean none was found; anything else is a read
  // error.
  if (status == 0) {
    UpdateDeclaration();
  } else if (status == 4 || status == 9) {
    CreateDeclaration(kIdentity);
  } else {
    // A read error: creating a declaration then could duplicate an existing one.
    FailUnit("the declaration cannot be looked up (status " + std::to_string(status) + ")");
    Line(kReportArchiveError, "A");
  }
}

void TransferDriver::CreateDeclaration(int16_t sourceTable) {
  Lib_AREA& area = m_.Area;
  TransferState& s = m_.State;
  const ClsRs& src = Rs(sourceTable);
  // The kind and accounting digits come from the IMP-ANA record; kind 0 with accounting 1 is
  // refused as simplified SC and creates nothing.
  const int16_t kind = Digit(src, 98);
  const int16_t accounting = Digit(src, 96);
  if (kind == 0 && accounting == 1) {
    Line(kReportSimplifiedSc, "A");
    return;
  }

  // One creator of the company at a time, until its unit ends: another unit would find the same
  // last number, and its insertion would wait for this unit's end anyway.
  if (const int16_t locked = m_.Newind.LockNumbering(); locked != 0) {
    s.NumDich.clear();
    FailUnit("no new declaration number can be allocated (status " + std::to_string(locked) + " " +
             m_.Newind.ComponentError() + ")");
    Line(kReportArchiveError, "A");
    return;
  }
  // A creation that meets a taken key (another workstation's new declaration, or one left
  // half made) looks again: the winner's declaration is updated, a blank one is repaired.
  constexpr int kAttempts = 10;
  int16_t created = 0;
  // Each attempt takes the last number plus one; a number outside 1..999999, including the 0 of a
  // read error, ends the attempts.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const long number = NextDeclarationNumber();
    if (number < 1 || number > 999999) break;
    area.AreaClear(kDecl);
    area.AreaResetPos(kDecl);
    area.AreaResetUpd(kDecl);
    area.AreaSetKeyPadre(kDecl, SixDigits(number));
    s.NumDich = SixDigits(number);
    area.g_iTab = kDecl;
    // Status 4 means the record was created; 0 means an existing record was found and locked, so
    // it is unlocked; 0, 5 and record-in-use go on to the checks below, any other status ends the
    // attempts.
    created = (m_.ReadLockOrCreate ? m_.ReadLockOrCreate() : int16_t{-1});
    if (created == 4) break;
    if (created == 0) UnlockDeclaration();  // the number was taken meanwhile
    if (created != 0 && created != 5 && created != btr::kRecordInUse) break;
    // A blank declaration left half made is deleted and the number tried again.
    if (RepairBlankDeclaration()) continue;
    // If another workstation has meanwhile created this taxpayer's declaration, it is updated
    // instead: for example, last number 000041, number 42 taken by that workstation, and the
    // identity lookup finds it.
    if (FindDeclaration() == 0) {
      UpdateDeclaration();
      return;
    }
  }
  // Ten attempts without a creation fail the unit.
  if (created != 4) {
    s.NumDich.clear();
    FailUnit("the declaration could not be created (status " + std::to_string(created) + ")");
    Line(kReportArchiveError, "A");
    return;
  }
  // Control and table 55 rows left under the new number are removed so the new declaration starts
  // without them.
  RemoveHeaderRowsOfNumber();
  BeginRegister("");  // a new declaration: any register of its number is not its own
  // Buffer state 1 here and 2 in UpdateDeclaration set the buffers for a new and an existing
  // declaration.
  m_.Frm.BufState(1);
  s.TipoContribuente = kind;
  s.TipoContabilita = accounting;
  // A new declaration is never handled in SP mode.
  s.ModoSP = false;
  fronte_->CreaTestata();
  DeclarationLine(DeclarationEvent::kCreated);
  EndRegister();
  UnlockDeclaration();
  CopyTaxpayerXml();
}

long TransferDriver::NextDeclarationNumber() {
  m_.Area.g_iTab = kDecl;
  std::string pos = Lib_AREA::EmptyPos(), keyOut;
  const int16_t last = m_.Newind.GetLessThan(pos, 1, "999999", keyOut);
  // The last key below "999999" gives the highest number in use: "000041" gives 42.
  if (last == 0) return std::strtol(keyOut.substr(0, 6).c_str(), nullptr, 10) + 1;
  // Not found or end of file means an empty archive, so numbering starts at 1; any other status
  // gives 0, which stops CreateDeclaration's attempts.
  return last == 4 || last == 9 ? 1 : 0;
}

bool TransferDriver::RepairBlankDeclaration() {
  Lib_AREA& area = m_.Area;
  // The identity key of a record that holds nothing but its number: the empty record's key
  // with a blank fiscal code, period and S flag.
  area.AreaClear(kDecl);
  area.AreaResetPos(kDecl);
  area.AreaResetUpd(kDecl);
  area.g_iTab = kDecl;
  std::string blankKey = m_.Getasec.DeclarationKey();
  blankKey.resize(51, '\0');
  // Blanks over the fiscal code and over the 17 bytes from 28, which cover both dates and the S
  // flag.
  blankKey.replace(0, 17, 17, ' ');
  blankKey.replace(28, 17, 17, ' ');
  std::string pos = Lib_AREA::EmptyPos(), keyOut;
  if (m_.Newind.GetEqual(pos, 22, blankKey, keyOut) != 0) return false;
  area.AreaSetPos(kDecl, pos);
  area.g_iTab = kDecl;
  const std::string number = m_.Keys.KeyFromRecord(1);
  // A record without a number, or one that cannot be deleted, is not repaired.
  if (TrimBlanks(number).empty() || m_.Newind.DeleteRec(pos, 1) != 0) return false;
  area.AreaSetKeyPadre(kDecl, number);
  // The deleted record's control and table 55 rows go with it, and the area is left clear for the
  // retry.
  RemoveHeaderRowsOfNumber();
  area.AreaClear(kDecl);
  area.AreaResetPos(kDecl);
  return true;
}

void TransferDriver::RemoveHeaderRowsOfNumber() {
  Lib_AREA& area = m_.Area;
  // The control table and table 55 are read by key 1 and deleted if found; each area is reset
  // again so no stale row is written later.
  for (int16_t t : {kControl, int16_t{55}}) {
    engine_->ResetArea(t);
    area.g_iTab = t;
    int16_t notFound = 0;
    m_.GetKey.GetKeyEqual(1, notFound);
    if (notFound == 0) m_.Newind.DeleteRec(area.AreaGetPos(t), 1);
    engine_->ResetArea(t);
  }
  area.g_iTab = kDecl;
}

void TransferDriver::UpdateDeclaration() {
  TransferState& s = m_.State;
  bool missing = false;
  ReadControlRecord(missing);
  // The closed mark at byte 138 refuses the record before any lock is taken.
  if (m_.Area.AreaGetMid(kControl, 138 / 2 + 1, 1) == "X") {
    Line(kReportClosed, "A");
    return;
  }
  bool transferred = false;
  // Locking is done only when the run asks for it; a lock that fails reports the user as active
  // and transfers nothing.
  if (m_.Run.LockDeclarations && LockDeclaration() != 0) {
    Line(kReportUserActive, "A");
  } else {
    BeginRegister(ControlStamp());
    m_.Frm.BufState(2);
    s.TipoContribuente = Rs(kDecl).CampoComboInteger(22, 244);
    s.TipoContabilita = Rs(kDecl).CampoComboInteger(101, 1936);
    // "1" is passed when the run has a user number, "0" otherwise.
    fronte_->AggiornaTestata(m_.Run.UserNumber != 0 ? "1" : "0");
    DeclarationLine(DeclarationEvent::kUpdated);
    EndRegister();
    transferred = true;
  }
  if (m_.Run.LockDeclarations) UnlockDeclaration();
  // The taxpayer's XML is copied only after a transfer.
  if (transferred) CopyTaxpayerXml();
}

void TransferDriver::CopyTaxpayerXml() {
  // Blanks become underscores: "12345678901" with six trailing blanks gives
  // "12345678901______.XML".
  const std::string name = ReplaceChar(m_.State.CodFisc, ' ', '_') + ".XML";
  // A fiscal code is letters and digits; anything that could name another folder is refused.
  if (!PlainFileName(name) || m_.CompanyFolder.empty()) return;
  const std::string from = m_.Paths.Host(m_.Run.SourceFile(name));
  const std::string to = m_.Paths.Host(m_.CompanyFolder + name);
  std::error_code ec;
  if (from.empty() || to.empty() || !fs::is_regular_file(from, ec)) return;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);  // a failed copy is ignored
}

// ---- Section records ----------------------------------------------------------------------------

void TransferDriver::SectionRecord(const ExportFile& file) {
  TransferState& s = m_.State;
  const std::string code = currentCode_;
  // Status 4 or 9 means the taxpayer has no declaration; any other non-zero status is a read error
  // that fails the whole unit.
  if (const int16_t found = FindDeclaration(); found != 0) {
    s.NumDich.clear();
    if (found == 4 || found == 9) {
      Line(kReportNoDeclaration, code);
    } else {
      FailUnit("the declaration cannot be looked up (status " + std::to_string(found) + ")");
      Line(kReportArchiveError, code);
    }
    return;
  }
  ClsRs& decl = Rs(kDecl);
  s.TipoContribuente = decl.CampoComboInteger(22, 244);
  s.TipoContabilita = decl.CampoComboInteger(101, 1936);
  bool missing = false;
  ReadControlRecord(missing);
  Lib_AREA& area = m_.Area;
  // These control flags are left in the state for the section transfers.
  s.Flag378 = area.AreaGetMid(kControl, 378 / 2 + 1, 1) == "X";
  s.Flag548 = area.AreaGetMid(kControl, 548 / 2 + 1, 1) == "X";
  if (area.AreaGetMid(kControl, 138 / 2 + 1, 1) == "X") {
    Line(kReportClosed, code);
    return;
  }
  // A failed lock reports the user as active and leaves the declaration untouched.
  if (m_.Run.LockDeclarations && LockDeclaration() != 0) {
    Line(kReportUserActive, code);
    UnlockDeclaration();
    return;
  }

  BeginRegister(ControlStamp());
  // SP mode needs taxpayer kind 2, no mark at control byte 2762 and an S flag of "X".
  s.ModoSP = s.TipoContribuente == 2 && area.AreaGetMid(kControl, 2762 / 2 + 1, 1) != "X" && s.FlagS == "X";
  s.TaxFieldsDiffer = 0;
  // The route runs first; the register is then stamped and saved, and the control row stamped,
  // even when the route refused the record or did not apply.
  const RouteResult result = RunRoute(file, code);
  const std::tm now = Now();
  m_.Register.SetArchiveStamp(Format(now, "%Y%m%d%H%M%S"));
  EndRegister();
  StampControlRecord(missing, code, now);
  // A line is written here only for Done; refusals wrote their own line and NotApplicable writes
  // none.
  if (result == RouteResult::Done)
    Line(s.TaxFieldsDiffer != 0 ? kReportTaxationDiffers : kReportTransferred, code);
  if (m_.Run.LockDeclarations) UnlockDeclaration();
}

void TransferDriver::StampControlRecord(bool missing, const std::string& code, const std::tm& now) {
  ClsRs& ctl = Rs(kControl);
  // The mark at 2762 is cleared only after a TC or UC transfer.
  if (m_.Area.AreaGetMid(kControl, 2762 / 2 + 1, 1) == "X" && (code == "TC" || code == "UC"))
    ctl.CampoString(2762, 1, false, "");
  // Byte 140 marks the declaration transferred, and 486 and 502 hold the date and time that
  // ControlStamp reads back.
  ctl.CampoString(140, 1, false, "X");
  ctl.CampoString(486, 8, false, Format(now, "%d%m%Y"));
  ctl.CampoString(502, 6, false, Format(now, "%H%M%S"));
  m_.Area.g_iTab = kControl;
  if (missing)
    m_.Utitab.TabInsert();
  else
    m_.Utitab.TabUpdate();
}

TransferDriver::RouteResult TransferDriver::RunRoute(const ExportFile& file, const std::string& code) {
  // Reset per record so a list-full result never carries over from an earlier record.
  listFullTable_ = 0;
  TransferState& s = m_.State;
  const DispatchEntry* entry = EntryOf(file.table);
  if (entry == nullptr) return RouteResult::NotApplicable;
  // A refusal writes its own report line, so RunRoute's caller writes none.
  auto refuse = [&](int outcome) {
    Line(outcome, code);
    return RouteResult::Refused;
  };
  switch (entry->route) {
    case RouteKind::Identity: return RouteResult::NotApplicable;
    case RouteKind::Always: break;
    case RouteKind::NotSP:
      if (s.ModoSP) return RouteResult::NotApplicable;
      break;
    case RouteKind::SCOnly:
      if (s.ModoSP) return RouteResult::NotApplicable;
      // For example an SC-only record of taxpayer kind 1 is refused with kReportTaxpayerKind,
      // while in SP mode the same record is skipped silently.
      if (s.TipoContribuente != 0) return refuse(kReportTaxpayerKind);
      break;
    case RouteKind::SCorSP:
      if (s.TipoContribuente != 0 && !s.ModoSP) return refuse(kReportTaxpayerKind);
      break;
    case RouteKind::SPOrd:
      if (!s.ModoSP) return RouteResult::NotApplicable;
      if (s.TipoContabilita != 0) return refuse(kReportSimplified);
      break;
    case RouteKind::SPSempl:
      if (!s.ModoSP) return RouteResult::NotApplicable;
      if (s.TipoContabilita != 1) return refuse(kReportOrdinary);
      break;
    case RouteKind::SPOnly:
      if (!s.ModoSP) return RouteResult::NotApplicable;
      break;
    case RouteKind::AltriDT: {
      // Only kinds 2 and 3 outside SP mode; kind 3 runs the 44 or 72 map by accounting, and an "X"
      // at field 74 of the record also runs the 40 map, so both can run for one record.
      if (s.ModoSP || (s.TipoContribuente != 2 && s.TipoContribuente != 3)) return RouteResult::NotApplicable;
      bool done = false;
      if (s.TipoContribuente == 3) {
        done = true;
        if (s.TipoContabilita != 0)
          SingleSection("TrasfAltriDati44", false, false);
        else
          SingleSection("TrasfAltriDati72", false, false);
      }
      if (FlagX(Rs(file.table).CampoString(74, 1, false)) == "X") {
        SingleSection("TrasfAltriDati40", false, false);
        done = true;
      }
      return done ? RouteResult::Done : RouteResult::NotApplicable;
    }
  }

  // The section transfer of the file.
  const std::string& c = code;
  // The codes decide the transfer; for "s" the SP test comes first, so the plain "TrasfVerOper"
  // runs only outside SP mode.
  if (c == "C") TransferC();
  else if (c == "D") SingleSection("TrasfD", true);
  else if (c == "F") SingleSection("TrasfF", true);
  else if (c == "I") SingleSection("TrasfI", true);
  else if (c == "K") SingleSection("TrasfK", true);
  else if (c == "L") SingleSection("TrasfL", false);
  else if (c == "l") SingleSection("TrasfAmmCorr", false);
  else if (c == "M") SingleSection("TrasfM", false);
  else if (c == "N") SingleSection("TrasfN", false);
  else if (c == "O") SingleSection("TrasfO", false);
  else if (c == "P") SingleSection("TrasfP", false);
  else if (c == "Q") SingleSection("TrasfQ", false);
  else if (c == "S") SingleSection("TrasfS", false);
  else if (c == "V") SingleSection("TrasfV", false, false);
  else if (c == "J") SingleSection("TrasfJ", false);
  else if (c == "m") SingleSection("TrasfOneriPagati", false);
  else if (c == "p") SingleSection("TrasfCambi", false);
  else if (c == "SO") SingleSection("TrasfSPOrd", false, false);
  else if (c == "SS") SingleSection("TrasfSPSempl", false, false);
  else if (c == "AO") SingleSection("TrasfQuadroRS", false, false);
  else if (c == "s" && s.ModoSP) SingleSection("TrasfVerOperSP", false);
  else if (c == "s") SingleSection("TrasfVerOper", false);
  else if (c == "UC") IrapBlock(false);
  else if (c == "UP") IrapBlock(true);
  else if (c == "TC") {
    // The four TC maps run in this order for every TC record.
    SingleSection("TrasfTC1", false, false);
    SingleSection("TrasfTC2", false);
    SingleSection("TrasfTC3", false, false);
    SingleSection("TrasfTC4", false, false);
  } else if (c == "r") {
    // Earlier transferred rows are cleared before the first record of the section for a
    // declaration, once per run, so later records of that declaration add to the new rows.
    ClearOnce(c, file.table);
    SingleSection("TrasfAutotr95", false, false);
  } else if (c == "o") SingleSection("TrasfErogLiberali", false, false);
  else if (c == "VF") {
    ClearOnce(c, file.table);
    if (s.ModoSP)
      SingleSection("TrasfConfSP", false, false);
    else
      SingleSection("TrasfConfSC", false, false);
  } else if (c == "AC") {
    if (s.ModoSP)
      MainDetailSection("TrasfAceSP");
    else
      MainDetailSection("TrasfAceSC");
  } else if (c == "c") {
    quaaltc_->TrasfLeaseBack(m_.Run.Opzione5, s.TaxFieldsDiffer);
  } else if (c == "IS") {
    ClearOnce(c, file.table);
    SingleSection("TrasfIrapIS", false, false);
  } else if (c == "ER") {
    ClearOnce(c, file.table);
    SingleSection("TrasfErogazioni", false, false);
  } else {
    return RouteResult::NotApplicable;  // a file without a transfer writes nothing: no line
  }
  // A list that ran out of row numbers refuses the record, keeping the rows that fitted.
  if (listFullTable_ != 0) return ListFull(code, listFullTable_);
  return RouteResult::Done;
}

// ---- Section transfers --------------------------------------------------------------------------

void TransferDriver::TransferC() { SingleSection("TrasfC", true); }

void TransferDriver::SingleSection(const std::string& procedure, bool withTaxFlag, bool withOption) {
  const SectionMap* map = MapOf(procedure);
  if (map == nullptr) return;
  SectionCall call;
  // Opzione5 is passed only when withOption holds; withTaxFlag lets the engine set
  // TaxFieldsDiffer, which SectionRecord turns into kReportTaxationDiffers.
  if (withOption) call.Opzione5 = m_.Run.Opzione5;
  call.Opzione6 = m_.Run.Opzione6;
  if (withTaxFlag) call.TaxFieldsDiffer = &m_.State.TaxFieldsDiffer;
  const SectionTransfer::Single done = engine_->TransferSingle(*map, map->target, call);
  // The target table is noted for RunRoute, which reports the full list after the transfer.
  if (done == SectionTransfer::Single::ListFull) listFullTable_ = map->target.table;
}

// Only this record is refused: the rows that fitted stay, and so do the other records of the unit.
TransferDriver::RouteResult TransferDriver::ListFull(const std::string& code, int16_t table) {
  // Reset here too, so a later call within the same record starts from zero.
  listFullTable_ = 0;
  Line(kReportListFull, code);
  m_.Run.NoteFailure(unitFile_ + ", fiscal code " + TrimBlanks(m_.State.CodFisc) + ", declaration " +
                     m_.State.NumDich + ": table " + std::to_string(table) +
                     " holds no further row of this list (every row number is taken); record not transferred");
  return RouteResult::Refused;
}

void TransferDriver::MainDetailSection(const std::string& procedure) {
  const SectionMap* map = MapOf(procedure);
  if (map == nullptr) return;
  SectionCall call;
  call.Opzione6 = m_.Run.Opzione6;
  // The main-and-detail transfer reports no full list, so it always ends as Done.
  engine_->TransferMainDetail(*map, map->mainDetail, call);
}

void TransferDriver::IrapBlock(bool sp) {
  Lib_AREA& area = m_.Area;
  TransferState& s = m_.State;
  bool missing40 = false, missing35 = false;
  engine_->ResetArea(kIrap);
  // Both IRAP tables are read by key 1; missing decides later between insert and update.
  missing40 = io_->ReadByKey1(kIrap);
  engine_->ResetArea(kIrapCalc);
  missing35 = io_->ReadByKey1(kIrapCalc);
  // Snapshots of both rows as read, taken before any map changes them, for the maps below to use.
  s.SectionSnapshots.clear();
  s.SectionSnapshots[kIrapCalc] = area.AreaGetValue(kIrapCalc);
  s.SectionSnapshots[kIrap] = area.AreaGetValue(kIrap);
  // Byte 42 of table 40 sets Forza for the maps; it is cleared again at the end.
  s.Forza = area.AreaGetMid(kIrap, 42 / 2 + 1, 1) == "X";

  SectionCall call;
  call.Opzione5 = m_.Run.Opzione5;
  call.Opzione6 = m_.Run.Opzione6;
  const char* procedures[2][4] = {{"TrasfIrapSC35", "TrasfIrapSC40", "RegIrapSC35", "RegIrapSC40"},
                                  {"TrasfIrapSP35", "TrasfIrapSP40", "RegIrapSP35", "RegIrapSP40"}};
  // Four maps run in order: the two transfers for tables 35 and 40, then the two registrations; SP
  // mode picks the second row.
  for (const char* name : procedures[sp ? 1 : 0])
    if (const SectionMap* map = MapOf(name)) engine_->ApplyMap(*map, missing40, call, MapPhase::Main);

  // Only tables the maps changed are written, each inserted when it was missing and updated
  // otherwise.
  if (area.AreaIsUpd(kIrapCalc)) {
    missing35 ? io_->Insert(kIrapCalc) : io_->Update(kIrapCalc);
    SegnaTrasferito(area);
  }
  if (area.AreaIsUpd(kIrap)) {
    area.g_iTab = kIrap;
    Rs(kIrap).CampoInteger(48, 2);
    // Field 9 of table 40 is registered as forced, and control byte 184 is marked, only when table
    // 40 was written.
    m_.Register.RegisterForcedField(kIrap, 9);
    missing40 ? io_->Insert(kIrap) : io_->Update(kIrap);
    Rs(kControl).CampoString(184, 1, false, "X");
    SegnaTrasferito(area);
  }
  s.SectionSnapshots.clear();
  s.Forza = false;
  // Both areas are reset so the next record does not find this record's IRAP rows in them.
  engine_->ResetArea(kIrapCalc);
  engine_->ResetArea(kIrap);
}

void TransferDriver::ClearOnce(const std::string& code, int16_t sourceTable) {
  // Insert fails when the code and number were already cleared in this run, so each section of a
  // declaration is cleared at most once.
  if (!clearedSections_.Insert(code, m_.State.NumDich)) return;
  // Noted in the unit so EndUnit can forget the clearing if the unit's writes are undone.
  unitCleared_.emplace_back(code, m_.State.NumDich);
  ClearSectionRows(m_.State.NumDich, sourceTable);
}

namespace {

// The rows a list section replaces on a repeated transfer: the row table, the parent's code in
// its key, whether its key ends in a progressive number, and the transfer whose mark (the
// constant it stamps on every row it adds) tells its rows from rows typed in by hand.
enum class ClearMode { Any, SC, SP };  // the route the rule is for (only IMP-QUVF tells them apart)

struct ClearRule {
  int16_t sourceTable;
  ClearMode mode;
  int16_t table;
  const char* parentCode;
  bool progressive;
  const char* procedure;
};

// One rule per source table, except 831, which has an SC and an SP rule.
constexpr ClearRule kClearRules[] = {
    {828, ClearMode::Any, 137, "072", true, "TrasfAutotr95"},
    {831, ClearMode::SC, 58, "055", false, "TrasfConfSC"},
    {831, ClearMode::SP, 213, "210", false, "TrasfConfSP"},
    {841, ClearMode::Any, 290, "040", true, "TrasfIrapIS"},
    {842, ClearMode::Any, 103, "031", false, "TrasfErogazioni"},
};

const ClearRule* ClearRuleOf(int16_t sourceTable, bool sp) {
  for (const ClearRule& r : kClearRules)
    if (r.sourceTable == sourceTable && (r.mode == ClearMode::Any || (r.mode == ClearMode::SP) == sp)) return &r;
  return nullptr;
}

}  // namespace

void TransferDriver::ClearSectionRows(const std::string& declNum, int16_t sourceTable) {
  const ClearRule* rule = ClearRuleOf(sourceTable, m_.State.ModoSP);
  const SectionMap* map = rule != nullptr ? MapOf(rule->procedure) : nullptr;
  RowMark mark;
  // Without the transfer's mark no row can be told from a row typed in by hand: none is cleared.
  if (map == nullptr || !RowMarkOf(*map, rule->table, mark)) return;
  char code[8];
  std::snprintf(code, sizeof code, "%03d", static_cast<int>(rule->table));
  // For number "000042", parent "072" and table 137 the prefix is "000042072137", and a
  // progressive key starts at "0000420721370001".
  const std::string prefix = declNum + rule->parentCode + code;
  const std::string start = rule->progressive ? prefix + "0001" : prefix;

  Lib_AREA& area = m_.Area;
  const int16_t saved = area.g_iTab;
  const int16_t table = rule->table;
  area.g_iTab = table;
  // The scan stops at the first key whose first 12 characters, number plus parent plus table,
  // differ.
  const std::string group = start.substr(0, 12);
  std::string pos = Lib_AREA::EmptyPos(), keyOut;
  std::vector<std::string> noted;
  int16_t status = m_.Newind.GetGreaterOrEqual(pos, 1, start, keyOut);
  while (status == 0 && keyOut.substr(0, 12) == group) {
    // Only rows carrying the transfer's mark value are noted; rows typed in by hand stay.
    if (m_.Gesbuf.BufGetNum(table, mark.field) == mark.value) noted.push_back(pos);
    area.g_iTab = table;
    const std::string from = keyOut;
    status = m_.Newind.GetNext(pos, 1, from, keyOut);
  }
  // Deletion waits until the scan has ended so it does not disturb GetNext; each row is read again
  // by position before it is deleted.
  for (const std::string& p : noted) {
    area.g_iTab = table;
    std::string k;
    if (m_.Newind.GetDirect(p, 1, k) == 0) m_.Newind.DeleteRec(p, 1);
  }
  // The active table is put back as the caller had it.
  area.g_iTab = saved;
}

double TransferDriver::ReportNegative(double value, int16_t sourceTable, int16_t fieldNumber) {
  // Values that are not negative, NaN included, pass without a line.
  if (!(value < 0)) return value;
  const int16_t saved = m_.Area.g_iTab;
  const std::string description = m_.FieldDescription ? m_.FieldDescription(sourceTable, fieldNumber) : "";
  // The IRAP tables report under their own codes; any other table uses the code of the file being
  // transferred.
  const std::string code = sourceTable == 832 ? "UC" : sourceTable == 833 ? "UP" : currentCode_;
  Line(kReportNegative, code, description);
  // The table active in the engine is restored after the description lookup and the line, so the
  // engine continues on its own table.
  m_.Area.g_iTab = saved;
  return value;
}

}  // namespace ctb
