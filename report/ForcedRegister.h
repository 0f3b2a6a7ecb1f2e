// The forced-data register of a declaration ("COLORDATA" + number + ".XML" in the company
// folder): which fields the last transfer from accounting wrote, and with which value, so that
// a later transfer into a record marked "Forza dati" keeps what a user changed by hand since.
//
// Two documents are held while a declaration is transferred: the working register, which
// collects this transfer's entries and is saved at the end, and the snapshot loaded from the
// same file at the same moment, which the area layer reads for the merge.
//
// The file is read once per load. A register laid out as a save writes it is read and written
// as plain entries (RegisterEntries); any other document goes through the XML library, its
// entries found through an index of its tables and fields. The snapshot is parsed from the
// loaded bytes only when the merge asks for it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "platform/MessageBox.h"
#include "platform/PathMap.h"
#include "report/ArchiveDurability.h"
#include "report/RegisterEntries.h"

namespace ctb {

class ClsRs;
class Lib_AREA;
class Lib_GESBUF;
class Lib_GETVET;
class Lib_UTIWIN2;

class ForcedRegister {
 public:
  // The value of field `iCampo` of table `iTab` as the register stores it (the area's current
  // value read through the field vectors, plain decimal text for numbers).
  using FieldTextFn = std::function<std::string(int16_t iTab, int16_t iCampo)>;

  // `messages` gives the box title and whether boxes are suppressed; `box` shows the warning.
  ForcedRegister(const PathMap& paths, Lib_UTIWIN2& messages, MessageBoxSink& box);
  ~ForcedRegister();
  ForcedRegister(const ForcedRegister&) = delete;
  ForcedRegister& operator=(const ForcedRegister&) = delete;

  // The company folder, Windows form with a trailing "\" (ArchiveDrive + CompletePath of
  // "VAR2024" + "\ARCHIVI\" + company number + "\").
  void SetCompanyFolder(const std::string& folder) { companyFolder_ = folder; }
  const std::string& CompanyFolder() const { return companyFolder_; }
  // The current declaration number (the parent key of table 1's area).
  void SetDeclarationNumber(std::function<std::string()> fn) { declNumber_ = std::move(fn); }
  // The archives' counter for a register (DatabaseComponent::DescriptionMark): a register saved
  // in a unit carries the counter bumped in that unit (attribute `unit` of ROOT), so a later load
  // tells a register whose unit was lost exactly, without syncing the archives first.
  using MarkFn = std::function<int64_t(const std::string& hostPath, bool bump)>;
  void SetMarkSource(MarkFn fn) { mark_ = std::move(fn); }
  void SetFieldText(FieldTextFn fn) { fieldText_ = std::move(fn); }

  // Company folder + "COLORDATA" + declaration number + ".XML"; empty when the declaration
  // number is not a plain number (it must never name a file outside the company folder).
  std::string ForcedRegisterPath() const;

  // Loads the register of the current declaration into a fresh working document (and, when
  // asked, into the snapshot). False when the file is missing or unreadable: the documents are
  // then empty and the snapshot unusable for the merge.
  bool LoadForcedRegister(bool withSnapshot);

  // Records field iCampo of the record's table with its current value; a field already listed
  // is replaced, so each field appears once with its latest value.
  void RegisterForcedField(const ClsRs& record, int16_t iCampo);
  void RegisterForcedField(int16_t iTab, int16_t iCampo);
  // The entry itself, for a value already known (Windows-1252 text).
  void RegisterValue(int16_t iTab, int16_t iCampo, const std::string& sValue);

  // Saves the working register. On failure shows the permission warning once and answers
  // false; the run goes on.
  bool SaveForcedRegister();

  // While saves are held (a unit of work of the archives is open), a save keeps the register in
  // memory, where the next load of it finds it; ReleaseSaves writes them when the unit's writes
  // were kept and drops them otherwise: a register never lists figures the archives lost.
  void HoldSaves() { holding_ = true; }
  // Before the unit's commit: writes the held registers beside their files (synced when they
  // must be), so that once the archives are kept only names are exchanged. False, with the
  // warning shown and errno saying why, when one cannot be written (a full disk): the unit must
  // then be undone, or the archives would keep figures their register never lists.
  bool PrepareHeld();
  void ReleaseSaves(bool write);

  // The stamp ("yyyymmddhhnnss") that the declaration's control record gets in the unit of the
  // record being transferred; empty: the record writes none. A register saved with changed
  // entries carries it (attribute `stamp` of ROOT), so that a later load can tell a register
  // written after archive commits that were lost (a power cut, archives put back from a copy).
  void SetArchiveStamp(const std::string& stamp) { archiveStamp_ = stamp; }
  // Called after a load with the control record's stamp as the archives hold it: a register
  // stamped later lists figures the archives may not hold, so its snapshot is not used for the
  // merge (the record takes the new figures instead of keeping lost ones as a user's changes).
  // True when the register was ahead.
  bool DistrustIfAhead(const std::string& archiveStampNow);

  void SetSourceProc(const std::string& text);
  const std::string& SourceProc() const { return sourceProc_; }

  // The snapshot for the merge: nullptr unless it was loaded without error.
  const pugi::xml_document* Snapshot() const;
  // The working register as an XML tree, valid until the next load or entry.
  const pugi::xml_document& Working() const;

  // The field text of the record areas: the field made current through the field vectors,
  // read with the field-number reader on its table (the current table is restored).
  static FieldTextFn AreaFieldText(Lib_AREA& area, Lib_GETVET& getvet, Lib_GESBUF& gesbuf);

  // The warning shown when the register cannot be written.
  static std::string PermissionWarningText();
  // "COLORDATA.<machine>.": the start of the names of this machine's spares, each a file a save
  // replaced, kept by its process for the next save (the process id follows).
  static std::string SparePrefix();

 private:
  const PathMap& paths_;
  Lib_UTIWIN2& messages_;
  MessageBoxSink& box_;
  std::string companyFolder_;
  std::function<std::string()> declNumber_;
  MarkFn mark_;
  bool aheadByMark_ = false;  // the register loaded last carries a counter the archives lost
  FieldTextFn fieldText_;
  std::string sourceProc_ = "CTB";
  std::string sourceProcUtf8_ = "CTB";  // as the register's `from` attributes hold it
  // The element of a table under ROOT (the first of that name) and its field elements.
  // The fields are indexed when the table first receives an entry.
  struct TableEntry {
    pugi::xml_node node;
    bool fieldsIndexed = false;
    std::unordered_map<std::string, std::vector<pugi::xml_node>> fields;
  };

  static constexpr const char* kStampAttribute = "stamp";
  static constexpr const char* kUnitAttribute = "unit";
  void Serialise(std::string& out);
  void SetRootAttribute(const char* name, const std::string& value);
  // An attribute of the ROOT start tag of saved bytes; empty when there is none.
  static std::string RootAttribute(const std::string& bytes, const char* name);
  bool ParseWorking();
  void LeaveEntries();
  // `sync`: the bytes reach the disk before the exchange.
  bool ReplaceFile(const std::string& hostPath, const std::string& bytes, bool sync);
  // Writes the bytes over the spare file (removed when that fails, errno kept).
  static bool WriteSpare(const std::string& spare, const std::string& bytes, bool sync);
  // Puts the spare in the register's place; the spare is removed when that fails.
  static bool Exchange(const std::string& spare, const std::string& hostPath);
  // The register's prepared file put in its place, else ReplaceFile.
  bool Put(const std::string& hostPath, const std::string& bytes, bool sync);
  // Removes the prepared files but the process's spare.
  void DropPrepared();
  // Writes each (host path, bytes); with `sync`, once the archives in its folder are durable,
  // and the folder synced after. The number of registers not written.
  size_t WriteDurably(const std::vector<std::pair<std::string, std::string>>& saves, bool sync);
  void Hold(const std::string& host, std::string bytes);
  const std::string* Held(const std::string& host) const;
  const std::string& SpareFor(const std::string& hostPath);
  // Removes the spares named prefix + <process id> ... of processes that ended.
  static void RemoveSparesOfEndedProcesses(const std::string& folder, const std::string& prefix);
  void WarnUnsaved();
  void IndexWorking();
  void RegisterUnindexed(const std::string& t, const std::string& f, const std::string& text,
                         const std::string& from);

  // The working register: entries_ while useEntries_, else working_.
  RegisterEntries entries_;
  bool useEntries_ = true;
  mutable pugi::xml_document working_;
  mutable bool workingBuilt_ = false;  // working_ holds entries_ as a tree
  // The index of working_'s ROOT; rebuilt whenever working_ is parsed again.
  std::unordered_map<std::string, TableEntry> index_;
  bool indexed_ = false;

  // The bytes of the last load, parsed into the snapshot on first use, and the file they came
  // from (empty when nothing was loaded).
  std::string loadedBytes_;
  std::string loadedHost_;
  bool snapshotWanted_ = false;
  mutable pugi::xml_document snapshot_;
  mutable bool snapshotParsed_ = false;
  bool holding_ = false;
  std::string archiveStamp_;
  std::string archiveStampAtLoad_;  // the control record's stamp when the register was loaded
  bool syncBeforeWriting_ = false;
  WriteAheadLogSync logSync_;  // a save of the unit cannot be told by its stamp
  std::vector<std::pair<std::string, std::string>> held_;  // host path, bytes to write
  struct PreparedSave {
    std::string host, file;  // the register, and the file holding its new bytes
  };
  std::vector<PreparedSave> prepared_;
  // This process's spare in the folder of the last save: the file that save replaced.
  std::string spareFolder_;
  std::string spare_;
};

}  // namespace ctb
