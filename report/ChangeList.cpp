/*
 * Writes a run's change list as CSV. RecordWrite compares a record's before and after images field
 * by field through the field vectors, and ChangeFieldText turns each differing field into display
 * text. Row appends one row to an in-memory buffer, and Flush hands that buffer to the file once
 * it passes kFlushAt. UnitBegun and UnitEnded mark where a unit of work's rows start, so an undone
 * unit's rows can be cut back out of the buffer; for that reason the buffer is never flushed while
 * a unit is open. Open must come before any row, and Close writes what is left.
 */
#include "report/ChangeList.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Cp1252.h"
#include "platform/Qpro.h"
#include "platform/TextTrim.h"

namespace ctb {
namespace {

// The buffer size at which rows are handed to the file. Rows of an open unit may push the buffer
// past it until the unit ends.
constexpr size_t kFlushAt = 64 * 1024;

// Bytes a field takes in the image: binary kinds have fixed widths.
size_t FieldWidth(int16_t base, uint8_t len) {
  // Kinds 6, 7, 9, 8 and 28 are the ones ChangeFieldText reads with CVI, CVS, CVL and CVD, so
  // their width comes from the kind and not from the descriptor's Len.
  switch (base) {
    case 6: return 2;
    case 7: case 9: return 4;
    case 8: case 28: return 8;
    default: return len;
  }
}

std::string TrimmedText(std::string_view bytes) {
  std::string s(bytes);
  // NULs count as blanks, so a never-written field and a blank one trim to the same text.
  for (char& c : s)
    if (c == '\0') c = ' ';
  return Cp1252ToUtf8(TrimRightBlanks(s));
}

std::string Number(double v) {
  if (v == 0 || !std::isfinite(v)) return std::isfinite(v) ? "0" : "";
  char text[64];
  // Prints eight decimals, then cuts trailing zeros and a bare point. 1.5 prints "1.50000000" and
  // becomes "1,5". 100 prints "100.00000000"; the cut stops at the point, giving "100.", and then
  // "100".
  std::snprintf(text, sizeof text, "%.8f", v);
  std::string s = text;
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative such as -0.000000001 prints "-0.00000000" and would otherwise show as "-0".
  if (s == "-0") s = "0";
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

std::string DateText(std::string_view stored) {
  std::string s(stored);
  for (char& c : s)
    if (c == '\0') c = ' ';
  if (s.find_first_not_of(' ') == std::string::npos) return {};
  // Eight characters are read as YYYYMMDD and shown as DD/MM/YYYY; six are read as YYMMDD and
  // shown as DD/MM/YY. Four characters show the last two, a slash, then the first two. Any other
  // length is shown as trimmed text.
  if (s.size() == 8) return s.substr(6, 2) + "/" + s.substr(4, 2) + "/" + s.substr(0, 4);
  if (s.size() == 6) return s.substr(4, 2) + "/" + s.substr(2, 2) + "/" + s.substr(0, 2);
  if (s.size() == 4) return s.substr(2, 2) + "/" + s.substr(0, 2);
  return TrimmedText(s);
}

// A CSV cell: quoted when it holds the separator, a quote or a line end.
void Cell(std::string& out, const std::string& text) {
  if (text.find_first_of(";\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  // Quotes inside the cell are doubled, so a"b becomes "a""b".
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The field's bytes in the image; false when the image does not reach them.
bool FieldBytes(const FieldDesc& desc, std::string_view image, std::string_view& bytes) {
  const int16_t base = Lib_GETVET::TypeBase(desc.Tipo);
  // The byte offset is half of Prg, so with Prg 20 and kind 6 the field is bytes 10 and 11. A
  // negative Prg fails, as do a zero width and a field that runs past the image's end.
  const size_t at = static_cast<size_t>(desc.Prg) / 2, width = FieldWidth(base, desc.Len);
  if (desc.Prg < 0 || width == 0 || at + width > image.size()) return false;
  bytes = image.substr(at, width);
  return true;
}

}  // namespace

std::string ChangeFieldText(const FieldDesc& desc, std::string_view image) {
  std::string_view b;
  if (!FieldBytes(desc, image, b)) return {};
  switch (Lib_GETVET::TypeBase(desc.Tipo)) {
    case 6: return std::to_string(CVI(b));
    case 9: return std::to_string(CVL(b));
    case 7: return Number(CVS(b));
    case 8: case 28: return Number(CVD(b));
    case 11: return DateText(b);
    default: return TrimmedText(b);
  }
}

ChangeList::ChangeList(const Lib_GETVET& vectors, ContextFn context, DescriptionFn description)
    : vectors_(vectors), context_(std::move(context)), description_(std::move(description)) {}

ChangeList::~ChangeList() { Close(); }

bool ChangeList::Open(const std::string& hostPath) {
  Close();
  error_.clear();
  rows_ = 0;
  if (!file_.Create(hostPath)) {
    error_ = "cannot write " + hostPath + ": " + std::strerror(errno);
    return false;
  }
  // The header is only buffered here. It reaches the file with the first Flush, so a run with no
  // rows still gets it at Close.
  buffer_ = "\xEF\xBB\xBF";  // lets spreadsheets take the file as UTF-8
  buffer_ += kChangeListHeader;
  buffer_ += "\r\n";
  return true;
}

bool ChangeList::Close() {
  inUnit_ = false;  // a unit still open keeps its rows
  if (!file_.IsOpen()) return error_.empty();
  Flush();
  if (!file_.Close() && error_.empty())
    error_ = std::string("cannot close the change list: ") + std::strerror(errno);
  return error_.empty();
}

void ChangeList::Flush() {
  if (!file_.IsOpen() || buffer_.empty()) return;
  // After a failed write the list stops there: it keeps the rows before, with no gap.
  if (error_.empty() && !file_.Append(buffer_))
    error_ = std::string("cannot write the change list: ") + std::strerror(errno);
  // The buffer is emptied even when nothing was written, so after an error later rows are dropped
  // instead of piling up in memory.
  buffer_.clear();
}

void ChangeList::Row(const ChangeContext& c, int16_t table, const std::string& position, const FieldDesc& desc,
                     const std::string& before,
                     const std::string& after, const std::string& forced, const std::string& transferValue) {
  const std::string description = description_ ? TrimmedText(description_(table, desc.Campo)) : std::string();
  Cell(buffer_, c.NumDich);
  buffer_ += ';';
  Cell(buffer_, TrimmedText(c.CodFisc));
  buffer_ += ';';
  Cell(buffer_, c.Section);
  // Table, position and field number are plain digits (position may be empty), so they cannot hold
  // the separator and skip Cell.
  buffer_ += ';' + std::to_string(table) + ';' + position + ';' + std::to_string(desc.Campo) + ';';
  Cell(buffer_, description);
  buffer_ += ';';
  Cell(buffer_, before);
  buffer_ += ';';
  Cell(buffer_, after);
  buffer_ += ';';
  Cell(buffer_, forced);
  buffer_ += ';';
  Cell(buffer_, transferValue);
  buffer_ += "\r\n";
  ++rows_;
  // Inside a unit, rows stay in the buffer whatever its size, because once written they could no
  // longer be cut back by UnitEnded(false).
  if (!inUnit_ && buffer_.size() >= kFlushAt) Flush();
}

void ChangeList::UnitBegun() {
  inUnit_ = true;
  // A second UnitBegun before UnitEnded moves the marks, so only the rows after it are dropped on
  // undo.
  unitStart_ = buffer_.size();
  unitRows_ = rows_;
}

void ChangeList::UnitEnded(bool kept) {
  if (!inUnit_) return;
  inUnit_ = false;
  if (!kept) {
    // Cuts the buffer back to the mark. The mark is still inside the buffer because nothing was
    // flushed during the unit.
    buffer_.resize(unitStart_);
    rows_ = unitRows_;
  }
  if (buffer_.size() >= kFlushAt) Flush();
}

void ChangeList::RecordWrite(int16_t table, RecordWriteKind kind, uint32_t position, std::string_view before,
                             std::string_view after) {
  if (!file_.IsOpen()) return;
  // A missing record (or one whose image before is unknown) compares as the empty record of
  // the other image's length.
  const std::string empty(std::max(before.size(), after.size()), '\0');
  // An insert, or an unknown before image, compares as NULs of the longer image's length.
  // Inserting a 100-byte record compares 100 NULs against the new bytes.
  const std::string_view was = kind == RecordWriteKind::kInsert || before.empty() ? std::string_view(empty) : before;
  const std::string_view now = kind == RecordWriteKind::kDelete || after.empty() ? std::string_view(empty) : after;
  const size_t common = std::min(was.size(), now.size());
  // Same length and same bytes means nothing changed, so no context is fetched.
  if (was.size() == now.size() && std::memcmp(was.data(), now.data(), common) == 0) return;

  const ChangeContext c = context_ ? context_() : ChangeContext{};
  const int32_t fields = vectors_.VetNumFields(table);
  FieldDesc desc;
  for (int16_t f = 1; f <= fields; ++f) {
    if (!vectors_.Descriptor(table, f, desc)) continue;
    std::string_view a, b;
    const bool hadA = FieldBytes(desc, was, a), hadB = FieldBytes(desc, now, b);
    // Identical bytes skip the text conversion. When one image does not reach the field, its text
    // is empty.
    if (hadA && hadB && a == b) continue;
    const std::string textBefore = ChangeFieldText(desc, was), textAfter = ChangeFieldText(desc, now);
    if (textBefore == textAfter) continue;  // NUL against blank, or the same number
    Row(c, table, std::to_string(position), desc, textBefore, textAfter, "", "");
  }
}

uint32_t RecordPosition(std::string_view bytes) {
  uint32_t position = 0;
  // Reads up to four bytes from the last down, so the first byte is the least significant. Bytes
  // 01 02 00 00 give 513, and no bytes give 0.
  for (size_t i = std::min<size_t>(bytes.size(), 4); i-- > 0;)
    position = (position << 8) | static_cast<uint8_t>(bytes[i]);
  return position;
}

void ChangeList::RecordKept(int16_t table, uint32_t position, int16_t field, std::string_view transferImage,
                            std::string_view keptImage) {
  if (!file_.IsOpen()) return;
  FieldDesc desc;
  if (!vectors_.Descriptor(table, field, desc)) return;
  const std::string kept = ChangeFieldText(desc, keptImage);
  const std::string brought = ChangeFieldText(desc, transferImage);
  if (kept == brought) return;
  // Before and after both show the kept value, "X" marks the forced column, and the last column
  // holds what the transfer brought. Position 0 leaves the position cell empty.
  Row(context_ ? context_() : ChangeContext{}, table, position ? std::to_string(position) : "", desc, kept, kept, "X",
      brought);
}

}  // namespace ctb
