#include "report/RegisterEntries.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace ctb {
namespace {

// Written first by Serialise; ParseSaved requires the same text byte for byte at the start.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\"?>\n";

// Classes of a byte, looked up instead of tested: the reader visits every byte of a register.
enum : uint8_t { kNameStart = 1, kNameChar = 2, kPlain = 4 };
// Bytes 32 to 255 are plain except & < > " and '. Letters and underscore may start a name; digits
// may only continue one. Bytes below 32, the line end included, have no class, so a run of plain
// bytes stops at a line end.
constexpr std::array<uint8_t, 256> kClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (int c = 32; c < 256; ++c) classes[c] = kPlain;
  for (char c : {'&', '<', '>', '"', '\''}) classes[static_cast<unsigned char>(c)] = 0;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] |= kNameStart | kNameChar;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] |= kNameStart | kNameChar;
  classes['_'] |= kNameStart | kNameChar;
  for (int c = '0'; c <= '9'; ++c) classes[c] |= kNameChar;
  return classes;
}();

// The cast to unsigned char keeps bytes above 127 from indexing below the table.
bool Is(char c, uint8_t cls) { return (kClasses[static_cast<unsigned char>(c)] & cls) != 0; }

// Empty is not a name. Every kNameStart byte also has kNameChar, so the first byte passes the loop
// too.
bool IsName(std::string_view s) {
  if (s.empty() || !Is(s[0], kNameStart)) return false;
  for (char c : s)
    if (!Is(c, kNameChar)) return false;
  return true;
}

}  // namespace

// A forward reader over the bytes of a saved register; every step answers false at the first
// byte that is not where a save would put it.
class SavedReader {
 public:
  // Holds only a view, so the bytes must outlive the reader.
  explicit SavedReader(std::string_view bytes) : s_(bytes) {}

  bool AtEnd() const { return pos_ == s_.size(); }
  // Literals are compared with a size known when compiling, which the compiler turns into a
  // few loads; names byte by byte, too short for a call to memcmp to pay.
  template <size_t N>
  bool Take(const char (&text)[N]) {
    // N counts the literal's terminating zero, hence N - 1. On a mismatch the position stays put,
    // so the caller can try another form.
    if (!Peek(text)) return false;
    pos_ += N - 1;
    return true;
  }
  template <size_t N>
  bool Peek(const char (&text)[N]) const {
    // pos_ never passes the size, so the subtraction cannot wrap, and the length is checked before
    // memcmp reads.
    return s_.size() - pos_ >= N - 1 && std::memcmp(s_.data() + pos_, text, N - 1) == 0;
  }
  bool TakeName(std::string_view name) {
    if (s_.size() - pos_ < name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
      if (s_[pos_ + i] != name[i]) return false;
    pos_ += name.size();
    return true;
  }
  // Exactly `blanks` spaces are taken. Any extra ones stay unread, so the next Take fails on them.
  bool Indent(size_t blanks) {
    for (size_t i = 0; i < blanks; ++i)
      if (pos_ + i >= s_.size() || s_[pos_ + i] != ' ') return false;
    pos_ += blanks;
    return true;
  }
  // Takes the longest run of name bytes, at least one; when the first byte fails, pos_ is
  // unchanged.
  bool Name(std::string_view& out) {
    const size_t start = pos_;
    if (pos_ >= s_.size() || !Is(s_[pos_], kNameStart)) return false;
    while (pos_ < s_.size() && Is(s_[pos_], kNameChar)) ++pos_;
    out = s_.substr(start, pos_ - start);
    return true;
  }
  size_t Pos() const { return pos_; }
  // ` name="value"` repeated, kept as written.
  bool Attributes(std::string_view& out) {
    // The view spans every attribute taken here, the `from` fast path included, so the attributes
    // are written back byte for byte.
    const size_t start = pos_;
    std::string_view name;
    Take(" from=\"CTB\"");  // nearly every element has this one
    // A blank followed by a name start begins another attribute; ` />` or `>` ends the loop.
    while (pos_ + 1 < s_.size() && s_[pos_] == ' ' && Is(s_[pos_ + 1], kNameStart)) {
      ++pos_;
      if (!Name(name) || !Take("=\"")) return false;
      // A value is a run of plain bytes, so it holds no quote, and the next byte must close it.
      PlainRun();
      if (!Take("\"")) return false;
    }
    out = s_.substr(start, pos_ - start);
    return true;
  }
  // The text of a field up to its closing tag; a text of blanks only is not kept by a parse.
  bool Text(std::string_view& out) {
    const size_t start = pos_;
    PlainRun();
    out = s_.substr(start, pos_ - start);
    // Example: `<F>  </F>` fails here, while `<F></F>` gives an empty text that ReadField reports
    // as an empty pair.
    if (!out.empty() && out.find_first_not_of(' ') == std::string_view::npos) return false;
    // The run must stop at the closing tag's `<`; a line end or other non-plain byte inside the
    // text fails the read.
    return pos_ < s_.size() && s_[pos_] == '<';
  }
  bool CloseTag(std::string_view name) { return Take("</") && TakeName(name) && Take(">\n"); }

 private:
  void PlainRun() {
    while (pos_ < s_.size() && Is(s_[pos_], kPlain)) ++pos_;
  }

  std::string_view s_;
  size_t pos_ = 0;
};

namespace {

// Example: ` a="v" b="w"` gives eq 2 and close 5, so name `a` and value `v`. Six bytes are then
// dropped and ` b="w"` is read the same way. An empty view adds nothing.
void AppendAttributes(pugi::xml_node node, std::string_view attrs) {
  // attrs is ` a="v" b="w"` as the reader or Set wrote it.
  while (!attrs.empty()) {
    const size_t eq = attrs.find("=\"");
    const size_t close = attrs.find('"', eq + 2);
    const std::string name(attrs.substr(1, eq - 1));
    const std::string value(attrs.substr(eq + 2, close - eq - 2));
    node.append_attribute(name.c_str()).set_value(value.c_str());
    attrs.remove_prefix(close + 1);
  }
}

// At the first attribute whose name or value would not be written back as is, answers false; out
// may then already hold the earlier ones.
bool PlainAttributes(pugi::xml_node node, std::string& out) {
  for (pugi::xml_attribute a : node.attributes()) {
    if (!IsName(a.name()) || !RegisterEntries::IsPlain(a.value())) return false;
    out += ' ';
    out += a.name();
    out += "=\"";
    out += a.value();
    out += '"';
  }
  return true;
}

}  // namespace

bool RegisterEntries::IsPlain(std::string_view text) {
  for (char c : text)
    if (!Is(c, kPlain)) return false;
  return true;
}

// Keeps tables_'s slots, with their vectors' room, and keeps sourceAttributes_, whose views Set
// hands out for the run. Every other view is dropped together with what it points into.
void RegisterEntries::Clear() {
  hasRoot_ = false;
  rootAttrs_ = {};
  tableCount_ = 0;
  firstTable_.clear();
  kept_.clear();
  bytes_.clear();
  textBytes_ = 0;
}

// The returned reference lasts only until the next append to tables_. fieldsRead starts true, so a
// table made by TableNamed is written field by field.
RegisterEntries::Table& RegisterEntries::NewTable() {
  if (tableCount_ == tables_.size()) tables_.emplace_back();
  Table& table = tables_[tableCount_++];
  table.name = table.attrs = table.saved = {};
  table.fields.clear();
  table.fieldsRead = true;
  table.writtenOtherwise = false;
  table.indexed = false;
  table.copies.clear();
  return table;
}

// One field line, after the fields' indent. `emptyPair`: an empty text written as an open and
// a close tag, which a save writes as an empty element.
bool RegisterEntries::ReadField(SavedReader& in, Field& field, bool& emptyPair) {
  // Every call starts from a fresh Field, so a failed read carries nothing over from the previous
  // line.
  field = Field();
  emptyPair = false;
  if (!in.Take("<") || !in.Name(field.name) || !in.Attributes(field.attrs)) return false;
  // A self-closing field has no text and is not an empty pair.
  if (in.Take(" />\n")) return true;
  if (!in.Take(">") || !in.Text(field.text) || !in.CloseTag(field.name)) return false;
  field.hasText = !field.text.empty();
  emptyPair = !field.hasText;
  return true;
}

// The fields of a table read without them: its saved bytes hold them.
void RegisterEntries::ReadFields(std::string_view saved, std::vector<Field>& fields) {
  // Only bytes already checked by ParseSaved reach here, so no step is checked. The table's
  // opening line is skipped, and fields are read until the four-blank indent gives way to the
  // closing line.
  SavedReader in(saved);
  in.Take("  <");
  std::string_view skip;
  in.Name(skip);
  in.Attributes(skip);
  in.Take(">\n");
  Field field;
  bool emptyPair = false;
  while (in.Indent(4) && ReadField(in, field, emptyPair)) fields.push_back(field);
}

// A deque keeps earlier strings in place on push_back, so views returned before stay valid until
// Clear.
std::string_view RegisterEntries::Keep(std::string text) {
  kept_.push_back(std::move(text));
  return kept_.back();
}

// Every byte is checked, but the fields of a table are kept only when a save would write it
// otherwise (an empty text, no fields) or it receives an entry: the others are written back as
// they were read.
bool RegisterEntries::ParseSaved(std::string_view bytes) {
  Clear();
  // Every view made below points into this copy, not into the caller's bytes.
  bytes_.assign(bytes);
  textBytes_ = bytes_.size();
  SavedReader in(bytes_);
  // Nothing is accepted before the declaration and `<ROOT`.
  bool ok = in.Take("<?xml version=\"1.0\"?>\n") && in.Take("<ROOT") && in.Attributes(rootAttrs_);
  hasRoot_ = ok;
  if (ok && in.Take(" />\n")) {
    ok = in.AtEnd();
  } else if (ok && in.Take(">\n")) {
    Field field;
    bool emptyPair = false;
    // The root's closing tag has no indent, which is how the loop tells it from a table's.
    while (ok && !in.Peek("</ROOT>")) {
      Table& table = NewTable();
      const size_t start = in.Pos();
      ok = in.Indent(2) && in.Take("<") && in.Name(table.name) && in.Attributes(table.attrs);
      if (ok && !in.Take(" />\n")) {
        ok = in.Take(">\n");
        table.writtenOtherwise = in.Peek("  </");  // no fields: a save writes an empty element
        while (ok && !in.Peek("  </")) {
          ok = in.Indent(4) && ReadField(in, field, emptyPair);
          // One empty pair anywhere is enough for the whole table to be read at the end.
          table.writtenOtherwise |= emptyPair;
        }
        ok = ok && in.Indent(2) && in.CloseTag(table.name);
      }
      // Example: for `  <T>\n    <F>x</F>\n  </T>\n`, saved holds all three lines, the leading
      // blanks and the last line end included.
      table.saved = std::string_view(bytes_).substr(start, in.Pos() - start);
      table.fieldsRead = false;
    }
    ok = ok && in.Take("</ROOT>\n") && in.AtEnd();
  } else {
    ok = false;
  }
  // A failure anywhere leaves the object empty, not half loaded.
  if (!ok) {
    Clear();
    return false;
  }
  // Only these tables need their fields now, because Serialise must write them the save's way
  // instead of copying saved.
  for (size_t i = 0; i < tableCount_; ++i)
    if (tables_[i].writtenOtherwise) ReadTable(tables_[i]);
  return true;
}

void RegisterEntries::ReadTable(Table& table) {
  // Fields are read once, so later calls keep the edits that Set made.
  if (table.fieldsRead) return;
  ReadFields(table.saved, table.fields);
  table.fieldsRead = true;
}

bool RegisterEntries::FromDocument(const pugi::xml_document& doc) {
  Clear();
  // Exactly one top-level node, an element named ROOT, is accepted.
  const pugi::xml_node root = doc.first_child();
  std::string attrs;
  bool ok = root && !root.next_sibling() && root.type() == pugi::node_element &&
            std::strcmp(root.name(), "ROOT") == 0 && PlainAttributes(root, attrs);
  hasRoot_ = ok;
  rootAttrs_ = Keep(attrs);
  // Both loops stop at the first node that fails, and Clear then empties all that was taken.
  for (pugi::xml_node t = ok ? root.first_child() : pugi::xml_node(); ok && t; t = t.next_sibling()) {
    Table& table = NewTable();
    attrs.clear();
    ok = t.type() == pugi::node_element && IsName(t.name()) && PlainAttributes(t, attrs);
    table.name = Keep(t.name());
    table.attrs = Keep(attrs);
    for (pugi::xml_node f = ok ? t.first_child() : pugi::xml_node(); ok && f; f = f.next_sibling()) {
      Field field;
      attrs.clear();
      ok = f.type() == pugi::node_element && IsName(f.name()) && PlainAttributes(f, attrs);
      field.name = Keep(f.name());
      field.attrs = Keep(attrs);
      // A field's content may only be one plain text node that is not blanks alone; a field with
      // no child is taken without text.
      const pugi::xml_node text = f.first_child();
      if (ok && text) {
        const std::string_view value = text.value();
        ok = text.type() == pugi::node_pcdata && !text.next_sibling() && IsPlain(value) &&
             value.find_first_not_of(' ') != std::string_view::npos;
        field.text = Keep(text.value());
        field.hasText = true;
      }
      // The name counts twice for the open and close tags; the constant allows for blanks and tag
      // bytes. The sum is only a size hint.
      textBytes_ += field.name.size() * 2 + field.attrs.size() + field.text.size() + 16;
      table.fields.push_back(field);
    }
    textBytes_ += table.name.size() * 2 + table.attrs.size() + 12;
  }
  if (!ok) Clear();
  return ok;
}

void RegisterEntries::ToDocument(pugi::xml_document& doc) const {
  doc.reset();
  if (!hasRoot_) return;
  pugi::xml_node root = doc.append_child("ROOT");
  AppendAttributes(root, rootAttrs_);
  for (size_t i = 0; i < tableCount_; ++i) {
    const Table& table = tables_[i];
    pugi::xml_node t = root.append_child(std::string(table.name).c_str());
    AppendAttributes(t, table.attrs);
    std::vector<Field> unread;
    // Unread tables are parsed into a local list, leaving this const object unchanged.
    if (!table.fieldsRead) ReadFields(table.saved, unread);
    for (const Field& field : table.fieldsRead ? table.fields : unread) {
      // Fields replaced by Set stay in the list, marked, so the positions stored in copies stay
      // right.
      if (field.removed) continue;
      pugi::xml_node f = t.append_child(std::string(field.name).c_str());
      AppendAttributes(f, field.attrs);
      if (field.hasText) f.text().set(std::string(field.text).c_str());
    }
  }
}

RegisterEntries::Table& RegisterEntries::TableNamed(const std::string& t) {
  // Built on first use, from the last table to the first, so with duplicates the earliest wins:
  // for a, b, a at 0, 1, 2 the map ends with a at 0.
  if (firstTable_.empty())
    for (size_t i = tableCount_; i-- > 0;) firstTable_[tables_[i].name] = i;
  auto found = firstTable_.find(t);
  if (found == firstTable_.end()) {
    // NewTable may move tables_, so no table reference is held across it.
    Table& table = NewTable();
    table.name = Keep(t);
    table.attrs = {};
    found = firstTable_.emplace(table.name, tableCount_ - 1).first;
    textBytes_ += t.size() * 2 + 12;
  }
  Table& table = tables_[found->second];
  // Reading the fields also means Serialise writes this table field by field from now on.
  ReadTable(table);
  if (!table.indexed) {
    for (size_t i = 0; i < table.fields.size(); ++i) table.copies[table.fields[i].name].push_back(i);
    table.indexed = true;
  }
  return table;
}

void RegisterEntries::Set(const std::string& t, const std::string& f, const std::string& text,
                          const std::string& from) {
  hasRoot_ = true;
  Table& table = TableNamed(t);
  Field field;
  auto found = table.copies.find(f);
  if (found == table.copies.end()) {
    field.name = Keep(f);
    found = table.copies.emplace(field.name, std::vector<size_t>()).first;
  } else {
    field.name = found->first;
    // Earlier copies are marked, not erased, so the stored positions of other fields stay valid.
    for (size_t i : found->second) table.fields[i].removed = true;
  }
  // The new field goes at the current end, so its position is the size before the push below.
  found->second.assign(1, table.fields.size());
  // std::set keeps each distinct ` from` string once, in a node that does not move, and Clear
  // leaves it, so the view lasts for the run.
  field.attrs = *sourceAttributes_.insert(" from=\"" + from + "\"").first;
  // An empty text keeps no string but still has hasText, so Serialise writes an open and a close
  // tag with nothing between them.
  field.text = text.empty() ? std::string_view() : Keep(text);
  field.hasText = true;
  textBytes_ += field.name.size() * 2 + field.attrs.size() + text.size() + 16;
  table.fields.push_back(field);
}

void RegisterEntries::SetRootAttribute(const std::string& name, const std::string& value) {
  if (!hasRoot_) return;
  std::string attrs(rootAttrs_);
  const std::string start = " " + name + "=\"";
  const std::string attribute = start + value + "\"";
  // Plain values hold no quote: the attribute ends at the first one after its start.
  const size_t at = attrs.find(start);
  // Example: in ` a="1" b="2"`, setting b to 3 finds ` b="` at 6 and the closing quote at 11, and
  // replaces those six bytes with ` b="3"`. The searched start ends in a quote, so it cannot match
  // inside a value.
  if (at == std::string::npos)
    attrs += attribute;
  else
    attrs.replace(at, attrs.find('"', at + start.size()) + 1 - at, attribute);
  // The edited copy is kept anew; the previous one stays in kept_ until Clear.
  rootAttrs_ = Keep(std::move(attrs));
}

void RegisterEntries::Serialise(std::string& out) const {
  out.clear();
  out.reserve(kDeclaration.size() + rootAttrs_.size() + 24 + textBytes_);
  out += kDeclaration;
  // Without ROOT only the declaration is written.
  if (!hasRoot_) return;
  out += "<ROOT";
  out += rootAttrs_;
  if (tableCount_ == 0) {
    out += " />\n";
    return;
  }
  out += ">\n";
  for (size_t i = 0; i < tableCount_; ++i) {
    const Table& table = tables_[i];
    if (!table.fieldsRead) {  // as it was read, and a save writes it so
      out += table.saved;
      continue;
    }
    out += "  <";
    out += table.name;
    out += table.attrs;
    // The opening tag is closed only at the first kept field, since a table with no fields left is
    // written self-closing.
    bool any = false;
    for (const Field& field : table.fields) {
      if (field.removed) continue;
      if (!any) out += ">\n";
      any = true;
      out += "    <";
      out += field.name;
      out += field.attrs;
      if (field.hasText) {
        out += '>';
        out += field.text;
        out += "</";
        out += field.name;
        out += ">\n";
      } else {
        out += " />\n";
      }
    }
    if (!any) {
      out += " />\n";
      continue;
    }
    out += "  </";
    out += table.name;
    out += ">\n";
  }
  out += "</ROOT>\n";
}

}  // namespace ctb
