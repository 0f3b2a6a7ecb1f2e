// The field maps of the return's sections, as data: each entry copies one field of an export
// record (source table 801..842) into a field of a tax-calculation table, or sets a field to a
// constant, or only registers a field in the forced-data register. One transfer engine applies
// any map; the installation kit derives the record layouts and field vectors from the same maps.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace ctb {

// When an entry applies. An entry carries up to three conditions; all must hold.
enum class MapCond : uint8_t {
  None,                 // unused slot
  Always,
  NewRecord,            // the target record was not found (defaults of a new record)
  ExistingRecord,       // the target record was found
  NewOrSourceFlag,      // new record, or the source flag at pos is "X" (any case)
  SourceFlagX,          // the source flag at pos is "X" (any case)
  NewOrSourceFlagNotX,  // new record, or the source flag at pos is not "X"
  ExtA,                 // Opzione5 = "1" and the control record's 378 is not "X"
  ExtB,                 // Opzione5 = "1" and the control record's 548 is not "X"
  NotFlag548,           // the control record's 548 is not "X" (whatever Opzione5 says)
  NewOrNotFlag548,      // new record, or the control record's 548 is not "X"
  NotSP,                // not in SP mode
  BeforeInsert,         // written just before a new record is inserted
  BeforeWrite,          // written just before the changed record is inserted or updated
  SourceNonZero,        // the source amount at pos/len is not 0
  SourceZero,           // the source amount at pos/len is 0
  SourceCodeIs,         // the numeric source code at pos/len equals value
  TargetNonZero,        // the amount (iDec 3) at target pos is not 0, read after the writes before it
  TargetIntZero,        // the 2-byte integer at target pos is 0
  TargetIntIs,          // the 2-byte integer at target pos equals value
  ControlNotX,          // position pos of the control record (table 88) is not "X"
  Opzione6,             // command-line field 6 is "1"
  SourceKindIs3,        // header: the source taxpayer-kind digit (98) is 3
  SourceKindNot3,       // header: the source taxpayer-kind digit (98) is not 3
  FlagSX,               // header: the run's S flag is "X"
  FlagSNotX,            // header: the run's S flag is not "X"
  ByUserZero,           // header update: the run has no user number (ConUtente "0")
};

struct MapCondition {
  MapCond code = MapCond::None;
  int16_t pos = 0;    // source position, or target position for the Target* and Control* codes
  int16_t len = 0;    // source length where the condition reads an amount or a code
  int16_t value = 0;  // compared value of SourceCodeIs and TargetIntIs
};

// What an entry writes.
enum class MapKind : uint8_t {
  Amount,           // ASCII amount -> CampoDouble (8 bytes) with iDec `dec`
  Integer,          // numeric code -> CampoInteger (2 bytes)
  Combo,            // numeric code -> CampoComboInteger (2 bytes, checked against its list)
  ComboText,        // text -> 1..n character field checked against its list
  Flag,             // 1-character flag: "X" when the source is "X"/"x", else ""
  Text,             // text copied (blank-padded or cut to tgtLen)
  NumericText,      // numeric text copied as it stands (digits, blank-padded)
  TrimmedText,      // text with leading and trailing blanks removed, then copied
  TextAsIs,         // text copied without the area's upper-casing
  RightAlignedCode, // numeric code, trimmed, right-justified in tgtLen characters
  Date,             // ddmmyyyy date of tgtLen characters (CampoDate)
  ConstInteger,     // CampoInteger := value
  ConstCombo,       // CampoComboInteger := value
  ComboByKind,      // CampoComboInteger := 1 when TipoContribuente is not 0, else 0
  Register,         // no write: RegisterForcedField(table, field) only
  ResetTaxFlag,     // TaxFieldsDiffer := 0
  TaxCheck,         // taxation-choice check: the 1-digit source code against the combo field;
                    // TaxFieldsDiffer := -1 when they differ (the field is not changed)
};

struct MapEntry {
  int16_t step;             // entries of one step form a group; its registrations follow its writes
  MapCondition when[3];     // all conditions that are set must hold
  int16_t srcPos, srcLen;   // source field (iPrg, characters); 0, 0 for constants
  int16_t table;            // target table
  int16_t tgtPos, tgtLen;   // target field (iPrg, characters)
  MapKind kind;
  int8_t dec;               // iDec of amounts (3 two decimals, 0 none)
  int16_t field;            // field number in the target table's field vector
  bool registered;          // RegisterForcedField after the group
  int16_t value;            // constant of the Const kinds
  bool negativeCheck = false;  // the amount passes ReportNegative with source field `srcField`
  int16_t srcField = 0;        // field number of the source field in its export table
};

// Where a single-record section writes: its target table, the position of its "Forza dati"
// mark in the target record and the position of its present mark in the control record (88;
// 0 for none). Some sections take the mark from another record of the declaration
// (markTable), or need their parent record, which is inserted empty when the section's record
// is written and the parent is missing (parentTable); list sections add a new row under the
// next free progressive number each time (newRow: no mark, no snapshot).
struct SectionTarget {
  int16_t table = 0;
  int16_t markPos = 0;
  int16_t presentPos = 0;
  int16_t markTable = 0;
  int16_t parentTable = 0;
  bool newRow = false;
};

// A section that writes a main record of the declaration and one detail record under it, each
// with its own "Forza dati" mark; the main record is written first, the detail after it, and
// a main record still missing when the detail is written is inserted for it.
struct MainDetailTarget {
  int16_t main = 0;
  int16_t mainMarkPos = 0;
  int16_t detail = 0;
  int16_t detailMarkPos = 0;
  int16_t presentPos = 0;
};

// One map: the entries of one transfer procedure, in the order in which they are applied, and
// where the procedure writes when it is a single-record or a main-and-detail section.
struct SectionMap {
  std::string_view module;     // QUADROC_, FRONTE_, ...
  std::string_view procedure;  // TrasfC, CreaTestata, ...
  int16_t sourceTable;         // 801..842
  std::span<const MapEntry> entries;
  SectionTarget target{};         // table 0: not a single-record section
  MainDetailTarget mainDetail{};  // main 0: not a main-and-detail section
};

// Conventions the engine follows when it applies a map:
// - Entries of one `step` form a group: the group's writes come first, then, in entry order,
//   RegisterForcedField for each entry with `registered`; Register entries register their field
//   in their place (some procedures register one long list after the last copy).
// - NewRecord / ExistingRecord / NewOrSourceFlag... speak of the record of the entry's own
//   table; for a row table (30, 58, 103, 137, 213, 290) "new" is the row being added (mode 1 of
//   the lease-back items: the parent is new or the item was not found).
// - BeforeWrite / BeforeInsert entries are written when the record of the entry's table (or,
//   for a parent written with its row, the row) is about to be written.
// - A Date entry whose source is blank takes the run's period default (InizioEs / FineEs).
// - The header's region lookups, the stamps of the control record, the new-declaration
//   defaults of table 88, the outcome recording and the order in which parent and row records
//   are inserted stay in the procedures: they are not field copies.
// - Where a procedure gives its registrations as a separate list (TC1, TC2, the IRAP
//   registration procedures), the copies carry the field number of the layout and are not
//   registered themselves.

// Every map of every section, grouped by module.
std::span<const SectionMap* const> AllSectionMaps();

// Byte length that a map entry occupies in its target record.
int TargetByteLength(const MapEntry& e);

// The mark a list section stamps on every row it adds to `table`: the constant written just
// before the row is written, under its field number. The clearing of a repeated transfer
// removes exactly the rows that carry it.
struct RowMark {
  int16_t field = 0;
  int16_t value = 0;
};
// False when the map stamps no numbered constant on the rows of `table`.
bool RowMarkOf(const SectionMap& map, int16_t table, RowMark& mark);

}  // namespace ctb
