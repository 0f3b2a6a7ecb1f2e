// The change list of a run: one CSV row (semicolon-separated, UTF-8) per field whose stored
// value a write changed, found by comparing the record image before and after the write field
// by field through the field vectors, plus one row per field whose value a "Forza dati" mark
// kept against the figure the transfer brought.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "recordengine/RecordingComponent.h"
#include "records/Lib_GETVET.h"
#include "report/WholeLineFile.h"

namespace ctb {

// Who the current write is for: declaration number, fiscal code, section code.
struct ChangeContext {
  std::string NumDich;
  std::string CodFisc;
  std::string Section;
};

// The CSV header line (without the line end).
inline constexpr const char* kChangeListHeader =
    "Dichiarazione;Codice fiscale;Quadro;Tabella;Posizione;Campo;Descrizione;Prima;Dopo;Forza dati;"
    "Valore da contabilita'";

// The text of field `desc` in a record image as the change list shows it (UTF-8): texts without
// trailing blanks, numbers with a decimal comma, dates day first. Empty when the image does not
// reach the field.
std::string ChangeFieldText(const FieldDesc& desc, std::string_view image);

// A record position as 4 bytes, little-endian, as a number.
uint32_t RecordPosition(std::string_view bytes);

class ChangeList : public RecordWriteObserver {
 public:
  using ContextFn = std::function<ChangeContext()>;
  // Description of a field of a table; "" when the installation has none.
  using DescriptionFn = std::function<std::string(int16_t table, int16_t field)>;

  ChangeList(const Lib_GETVET& vectors, ContextFn context, DescriptionFn description = nullptr);
  ~ChangeList() override;
  ChangeList(const ChangeList&) = delete;
  ChangeList& operator=(const ChangeList&) = delete;

  // Starts the list at a host path (replacing an old one) with its header; false with the
  // reason in Error() when the file cannot be written. Rows before Open are dropped.
  bool Open(const std::string& hostPath);
  // Writes what is left and closes the file; false when a write failed.
  bool Close();
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& Error() const { return error_; }

  // A successful write of the record at `position` of table `table`: `before` is the stored
  // image before it (empty for an insert), `after` the stored image after it (empty for a delete).
  void RecordWrite(int16_t table, RecordWriteKind kind, uint32_t position, std::string_view before,
                   std::string_view after);
  // RecordWriteObserver: the writes of the database component. Rows made inside a unit of work
  // are dropped when the unit is undone.
  void RecordWritten(int16_t table, RecordWriteKind kind, uint32_t position, const std::string& before,
                     const std::string& after) override {
    ++writes_;
    RecordWrite(table, kind, position, before, after);
  }
  // Writes the archives kept or not, since the list was made: none means the run wrote nothing.
  int64_t Writes() const { return writes_; }
  void UnitBegun() override;
  void UnitEnded(bool kept) override;
  // The merge kept the stored value of field `field` of the record at `position` (0: none
  // yet): `transferImage` holds what the transfer had written, `keptImage` the value kept.
  void RecordKept(int16_t table, uint32_t position, int16_t field, std::string_view transferImage,
                  std::string_view keptImage);

  int64_t Rows() const { return rows_; }

 private:
  void Row(const ChangeContext& c, int16_t table, const std::string& position, const FieldDesc& desc,
           const std::string& before,
           const std::string& after, const std::string& forced, const std::string& transferValue);
  void Flush();

  const Lib_GETVET& vectors_;
  ContextFn context_;
  DescriptionFn description_;
  WholeLineFile file_;  // whole rows only, even on a full disk
  std::string buffer_;
  std::string error_;
  int64_t rows_ = 0;
  int64_t writes_ = 0;
  bool inUnit_ = false;
  size_t unitStart_ = 0;  // where the rows of the open unit begin in buffer_
  int64_t unitRows_ = 0;  // rows_ when the unit began
};

}  // namespace ctb
