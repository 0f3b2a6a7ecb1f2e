// Where the archives of a run lie: the company folder, the folders of the external descriptor
// sets (previous year's tax calculation, two further procedures), and whether the previous
// year's archives must be converted before anything may be transferred. It also answers the
// record engine's questions about the run (RecordEnv).
#pragma once
#include <cstdint>
#include <string>

#include "recordengine/RecordEnv.h"

namespace ctb {

class Lib_AREA;
class Lib_CONFIND;
class Lib_GETBUF;
class Lib_NEWIND;
class PathMap;
class QUORVA_;
class SqlRunState;
class UserSession;

class ArchiveLocations : public RecordEnv {
 public:
  ArchiveLocations(QUORVA_& run, UserSession& session, SqlRunState& sql, const PathMap& paths);

  // The record engine, once it exists (ConversionNeeded probes the previous year with it).
  void SetRecordEngine(Lib_NEWIND* newind, Lib_AREA* area, Lib_CONFIND* confind, Lib_GETBUF* getbuf);

  std::string ConversionMarkPath() const;
  // True while the previous year's archives still have to be converted (the driver asks
  // with table 238).
  bool ConversionNeeded(int16_t table);

  // RecordEnv
  bool SilentMode() const override;
  std::string ArchiveDrive() const override;
  std::string ArchiviPath() const override;
  std::string CompanyPathPattern() const override;
  std::string CompanyFolder(const std::string& numArc) const override;
  std::string ExternalSetFolder(const std::string& set) const override;
  std::string ProgramCompletePath(int16_t procedure) const override;
  int16_t UserNumber() const override;
  int32_t ProcessId() const override;

 private:
  // True when a record of `table` exists in the previous-year archive folder `folder`.
  bool PreviousYearHasRecords(const std::string& folderName, const std::string& fileName, int16_t table);
  int16_t ConversionFlag();

  QUORVA_& run_;
  UserSession& session_;
  SqlRunState& sql_;
  const PathMap& paths_;
  Lib_NEWIND* newind_ = nullptr;
  Lib_AREA* area_ = nullptr;
  Lib_CONFIND* confind_ = nullptr;
  Lib_GETBUF* getbuf_ = nullptr;
};

}  // namespace ctb
