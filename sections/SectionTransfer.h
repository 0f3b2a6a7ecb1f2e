// The engine of the section transfers: applies a section map (sections/maps/) to the record
// areas, copying the figures of the export record in the source area into the target areas
// group by group, under each entry's conditions, registering the written fields in the
// forced-data register; and the whole procedure of a single-record section (read the target
// record, copy, merge the forced data, insert or update, mark the section present and the
// declaration changed).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "sections/SectionMap.h"

namespace ctb {

class ClsRs;
class ForcedRegister;
class Lib_AREA;
class TransferState;

// What the engine needs of the record engine, on the current table.
class SectionRecordIo {
 public:
  virtual ~SectionRecordIo() = default;
  // Reads the declaration's record of iTab by key 1 into its area; true when it is not there
  // (the area then holds a new record carrying its key).
  virtual bool ReadByKey1(int16_t iTab) = 0;
  virtual void Insert(int16_t iTab) = 0;  // TabInsert
  virtual void Update(int16_t iTab) = 0;  // TabUpdate
  // A new row of iTab under the declaration's next free progressive number (NextKeyMov and a
  // new record with that key in the area); false when the group has no number left.
  virtual bool NewRow(int16_t iTab) = 0;
};

// The arguments a procedure is called with, and the phase of the map being applied.
struct SectionCall {
  std::string Opzione5;                // the text argument of most procedures
  std::string Opzione6;                // command-line field 6
  int16_t* TaxFieldsDiffer = nullptr;  // second form only
  bool ConUtente = false;              // header update started with a user number
};

enum class MapPhase { Main, BeforeInsert, BeforeWrite };

class SectionTransfer {
 public:
  SectionTransfer(Lib_AREA& area, SectionRecordIo& io, ForcedRegister& reg, TransferState& state);

  // Amounts that must not be negative (IRAP): gives the value back, reporting it when below 0.
  std::function<double(double dValue, int16_t srcTable, int16_t srcField)> ReportNegative;

  // What a single-record section did with its export record.
  enum class Single { Done, ListFull };
  // Steps 1 to 8 of a single-record section. ListFull: a list section whose rows already take
  // every progressive number the key can hold; nothing was written.
  Single TransferSingle(const SectionMap& map, const SectionTarget& target, const SectionCall& call);

  // The main record and then the detail record of a two-record section.
  void TransferMainDetail(const SectionMap& map, const MainDetailTarget& target, const SectionCall& call);

  // Applies the entries of `map` that belong to `phase` to the areas as they stand; `isNew`
  // tells whether the target record was missing.
  void ApplyMap(const SectionMap& map, bool isNew, const SectionCall& call, MapPhase phase);
  // The same, for the entries that write table `iTab` only.
  void ApplyMapTo(const SectionMap& map, int16_t iTab, bool isNew, const SectionCall& call, MapPhase phase);

  // Resets an area: cleared, no position, not changed.
  void ResetArea(int16_t iTab);

 private:
  void Apply(const SectionMap& map, int16_t onlyTable, bool isNew, const SectionCall& call, MapPhase phase);
  void WriteParent(const SectionTarget& target, bool parentNew);
  bool Marked(int16_t iTab, int16_t markPos);
  void RecordPresent(int16_t presentPos);
  bool Holds(const MapEntry& e, const MapCondition& c, bool isNew, const SectionCall& call,
             MapPhase phase, int16_t srcTable);
  bool EntryApplies(const MapEntry& e, bool isNew, const SectionCall& call, MapPhase phase,
                    int16_t srcTable);
  void Write(const MapEntry& e, const SectionCall& call, int16_t srcTable);
  std::string SourceText(int16_t srcTable, int16_t pos, int16_t len, bool numAscii);
  double SourceNumber(int16_t srcTable, int16_t pos, int16_t len);
  bool SourceFlag(int16_t srcTable, int16_t pos);

  Lib_AREA& area_;
  SectionRecordIo& io_;
  ForcedRegister& reg_;
  TransferState& state_;
};

// The outcome recording of a written section in the control record (table 88): changed by a
// transfer, in need of recalculation, date and time of the last calculation cleared.
void SegnaTrasferito(Lib_AREA& area);

}  // namespace ctb
