// The transfer driver: reads the export files in their fixed order, finds or creates the
// declaration of every record, decides whether it may receive the data, runs the section
// transfer of the record's file, stamps the declaration's control record and writes the
// record's line in the transfer report.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "driver/ClearedSections.h"
#include "driver/DriverRun.h"
#include "driver/ExportFiles.h"
#include "report/TransferReport.h"
#include "sections/FRONTE_.h"
#include "sections/SpareArea.h"
#include "sections/SectionTransfer.h"

namespace ctb {

class ClsFrm;
class ClsRs;
class ForcedRegister;
class GETASEC_;
class Lib_AREA;
class Lib_CONFIND;
class Lib_FORMKEY;
class Lib_GESBUF;
class Lib_GETBUF;
class Lib_GETKEY;
class Lib_GETVET;
class Lib_NEWIND;
class Lib_UTITAB;
class Lib_UTIWIN2;
class PathMap;
class QUAALTC_;
class DriverRun;
class TransferReport;
class TransferState;
struct ReportRecordData;

// The modules of the run that the driver works with; the run owns them all.
struct TransferModules {
  DriverRun& Run;
  Lib_UTIWIN2& Messages;
  const PathMap& Paths;
  Lib_CONFIND& Confind;
  Lib_AREA& Area;
  Lib_NEWIND& Newind;
  Lib_FORMKEY& Keys;
  Lib_GETKEY& GetKey;
  Lib_GETVET& Getvet;
  Lib_GESBUF& Gesbuf;
  Lib_GETBUF& Getbuf;
  Lib_UTITAB& Utitab;
  ClsFrm& Frm;
  GETASEC_& Getasec;
  TransferReport& Report;
  ForcedRegister& Register;  // wired to the company folder and table 1 by the driver
  TransferState& State;      // also the areas' forced-data context
  // Reads the declaration of the current table with a lock, creating it when missing
  // (Locks::ReadLockOrCreate): 0 read, 4 created, another status on failure.
  std::function<int16_t()> ReadLockOrCreate;
  // Windows folder of the company archive with a trailing "\" (ArchiveDrive + CompletePath of
  // "VAR2024" + "\ARCHIVI\" + company number + "\").
  std::string CompanyFolder;
  // The archive needs conversion (table 238); none given: it never does.
  std::function<bool()> ConversionNeeded;
  // Description of an export field ("TABTRAK"); "" when not described.
  std::function<std::string(int16_t table, int16_t field)> FieldDescription;
  // The table database lookup of the header (T181Province, T130Regioni).
  TableLookupFn TableLookup;
  // The current user's alias (10 characters at most) for the control record.
  std::function<std::string()> UserAlias;
  // Progress of the file being read (file name, records read, records in the file).
  std::function<void(const std::string&, int64_t, int64_t)> Progress;
};

class TransferDriver {
 public:
  explicit TransferDriver(TransferModules& m);
  ~TransferDriver();
  TransferDriver(const TransferDriver&) = delete;
  TransferDriver& operator=(const TransferDriver&) = delete;

  // Local time of the stamps and the header; tests replace it.
  std::function<std::tm()> Now;

  // Checks the export files, writes the report header, transfers every file and closes the
  // report (which the run has created). Answers FileCheck.
  int RunTransfer();

  // Deletes the rows an earlier transfer left for the section of `sourceTable` (828, 831, 841,
  // 842) of declaration declNum: those that carry the mark the section's transfer stamps on
  // every row it adds; rows typed in by hand stay.
  void ClearSectionRows(const std::string& declNum, int16_t sourceTable);
  // Gives value back; below 0 it first writes outcome 13 naming the export field.
  double ReportNegative(double value, int16_t sourceTable, int16_t fieldNumber);

  SectionTransfer& Engine() { return *engine_; }
  FRONTE_& Fronte() { return *fronte_; }

 private:
  struct Route;
  enum class RouteResult { Done, NotApplicable, Refused };

  // A report line held until its unit of work ends.
  struct PendingLine {
    int32_t number;
    int outcome;
    std::string code, codFisc, fieldName;
    ReportRecordData data;
    DeclarationEvent declaration = DeclarationEvent::kNone;  // for the run's counts
  };

  // Units of work: the records of one declaration read one after the other from one file are
  // written together or not at all, and their lines reach the report when the unit ends. A
  // unit whose writes failed is undone: its transferred lines become archive errors and the
  // run notes the failure.
  bool BeginUnit(const std::string& identity, const std::string& fileName);
  void EndUnit();
  void FailUnit(const std::string& reason);
  void WriteLine(const PendingLine& line);

  void TransferFile(const ExportFile& file, int32_t recordLength);
  void IdentityRecord();
  void SectionRecord(const ExportFile& file);
  bool ReadHeader(int16_t sourceTable);
  // Finds the declaration of the current header: 0 found (table 1's area holds it and its
  // parent key is the number), 4 not found, another status on a read error.
  int16_t FindDeclaration();
  void ReadControlRecord(bool& missing);
  void CreateDeclaration(int16_t sourceTable);
  // The highest declaration number + 1; 0 when it cannot be read.
  long NextDeclarationNumber();
  // Removes a declaration with a blank identity (a creation an earlier version left half done)
  // and its control and summary rows; true when there was one.
  bool RepairBlankDeclaration();
  // Removes the rows of the creation's other header tables (control record, table 55) under
  // the number in the declaration's key, which no declaration holds: left by a creation an older
  // version committed only in part, they would refuse the creation's own rows for ever.
  void RemoveHeaderRowsOfNumber();
  void UpdateDeclaration();
  int16_t LockDeclaration();
  void UnlockDeclaration();
  // Loads the declaration's register; `archiveStamp` is the control record's transfer stamp
  // as the archives hold it (ControlStamp), against which the register is checked.
  void BeginRegister(const std::string& archiveStamp);
  std::string ControlStamp();
  void EndRegister();
  void StampControlRecord(bool missing, const std::string& code, const std::tm& now);
  RouteResult RunRoute(const ExportFile& file, const std::string& code);
  void CopyTaxpayerXml();
  void Line(int outcome, const std::string& code, const std::string& fieldName = "");
  // The transferred line of an identity record that created or updated its declaration.
  void DeclarationLine(DeclarationEvent event);
  long DeclarationNumber() const;
  ClsRs& Rs(int16_t iTab);

  // Routes and section transfers.
  void TransferC();
  // The section of `procedure` into the target its map names.
  void SingleSection(const std::string& procedure, bool withTaxFlag, bool withOption = true);
  void MainDetailSection(const std::string& procedure);
  void IrapBlock(bool sp);
  // A list section's table numbers no further row: the record is reported and noted as failed.
  RouteResult ListFull(const std::string& code, int16_t table);
  void ClearOnce(const std::string& code, int16_t sourceTable);

  TransferModules& m_;
  SpareArea spare_;
  std::unique_ptr<SectionRecordIo> io_;
  std::unique_ptr<SectionTransfer> engine_;
  std::unique_ptr<FRONTE_> fronte_;
  std::unique_ptr<QUAALTC_> quaaltc_;
  ClearedSections clearedSections_;
  std::string currentCode_;
  int16_t listFullTable_ = 0;  // set by a list section that found no free row number
  int fileCheck_ = kFilesUsable;

  bool unitOpen_ = false;
  std::string unitIdentity_, unitFile_, unitFailure_;
  int64_t unitFailedWrites_ = 0;
  std::vector<PendingLine> unitLines_;
  std::vector<std::pair<std::string, std::string>> unitCleared_;  // entries added in the unit (code, number)
  // Taxpayers (unit identities) a unit of which failed in this run: their later records are left
  // out, so that what the archives keep of a declaration is always what an uninterrupted run
  // keeps up to some record, which a rerun completes (a record written after a lost one could
  // find rows the lost one should have created, and skip what only a new row receives).
  std::set<std::string> failedIdentities_;
};

// The section code of an export table ("C" for 802); "" for an unknown table.
std::string SectionCodeOf(int16_t sourceTable);

}  // namespace ctb
