// The transfer report: one fixed-width line (130 columns, Windows-1252, CR LF) per export
// record telling which declaration it reached and whether its section was transferred.
#pragma once
#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PathMap.h"
#include "report/WholeLineFile.h"

namespace ctb {

constexpr size_t kReportWidth = 130;

// Outcomes of a report line. 0 writes the header; any number not listed writes nothing.
enum ReportOutcome : int {
  kReportHeader = 0,
  kReportTransferred = 1,
  kReportUserActive = 2,
  kReportClosed = 4,
  kReportNoDeclaration = 5,
  kReportFileExtension = 6,   // file-level line
  kReportOrdinary = 7,
  kReportSimplified = 8,
  kReportConversion = 9,      // file-level line
  kReportSimplifiedSc = 10,
  kReportTaxpayerKind = 12,
  kReportNegative = 13,
  kReportArchiveError = 20,  // a record call failed: nothing of the record was kept
  kReportListFull = 21,      // a list's table holds no further row: the record was not kept
  kReportTaxationDiffers = 90,
};

// The fiscal year and S flag of the export record being reported (the driver's run state
// `InizioEs`, `FineEs`, `FlagS`); dates are ddmmyyyy, empty before the first record.
struct ReportRecordData {
  std::string InizioEs;
  std::string FineEs;
  std::string FlagS;
};

// Text of a section code for the section column; the code itself when unknown.
// Codes are case-sensitive ("C" Plusvalenze, "c" Lease-back).
std::string ReportSectionText(std::string_view sectionCode);

// A ddmmyyyy date laid into "##/##/####"; 10 spaces when empty.
std::string ReportDate(std::string_view ddmmyyyy);

// The lines (without line ends) that WriteReportLine writes for these arguments: five for the
// header, one for a known outcome, none otherwise. `now` dates the header.
std::vector<std::string> ReportLines(int32_t number, int outcome, std::string_view sectionCode,
                                     std::string_view codFisc, std::string_view fieldName,
                                     const ReportRecordData& record, const std::tm& now);

// The header's first line of a simulated run: the title followed by
// "  S = SIMULAZIONE: ARCHIVI NON MODIFICATI" in the blank columns before the date.
std::string SimulationTitle(const std::string& title);

class TransferReport {
 public:
  explicit TransferReport(const PathMap& paths);

  // Creates the report at Windows path winPath (the LOG folder's "IMPOR" + user + ".TXT"),
  // replacing a previous one. False when the file cannot be created.
  bool Create(const std::string& winPath);
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& WinPath() const { return winPath_; }
  // Host path of the report (empty before Create).
  const std::string& HostPath() const { return hostPath_; }

  // Writes the line(s) of `outcome` for declaration `number`; `fieldName` is used only by
  // outcome 13. Each line is written whole or not at all (one write each), so the report
  // survives an abrupt end of the program and a full disk with whole lines only.
  void WriteReportLine(int32_t number, int outcome, const std::string& sectionCode,
                       const std::string& codFisc, const std::string& fieldName,
                       const ReportRecordData& record);

  // Closes the file; false when any write since Create failed (disk full, ...).
  bool Close();

  // Local time for the header; tests replace it.
  std::function<std::tm()> Now;
  // A simulated run: the header's title says so ("S = SIMULAZIONE").
  bool Simulation = false;

 private:
  const PathMap& paths_;
  WholeLineFile file_;
  std::string winPath_;
  std::string hostPath_;
  bool failed_ = false;
};

}  // namespace ctb
