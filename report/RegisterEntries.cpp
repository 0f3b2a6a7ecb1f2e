#include "report/RegisterEntries.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace ctb {
namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\"?>\n";

// Classes of a byte, looked up instead of tested: the reader visits every byte of a register.
enum : uint8_t { kNameStart = 1, kNameChar = 2, kPlain = 4 };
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

bool Is(char c, uint8_t cls) { return (kClasses[static_cast<unsigned char>(c)] & cls) != 0; }

bool IsName(std::string_view s) {
  if (s.empty() || !Is(s[0], kNameStart)) return false;
  for (char c : s)
    if (!Is(c, kNameChar)) return false;
  return true;
}

// A forward reader over the bytes of a saved register; every step answers false at the first
// byte that is not where a save would put it.
class SavedReader {
 public:
  explicit SavedReader(std::string_view bytes) : s_(bytes) {}

  bool AtEnd() const { return pos_ == s_.size(); }
  // Byte by byte: the texts are a few bytes long, too short for memcmp to pay.
  bool Take(std::string_view text) {
    if (!Peek(text)) return false;
    pos_ += text.size();
    return true;
  }
  bool Peek(std::string_view text) const {
    if (s_.size() - pos_ < text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
      if (s_[pos_ + i] != text[i]) return false;
    return true;
  }
  bool Indent(size_t blanks) {
    for (size_t i = 0; i < blanks; ++i)
      if (pos_ + i >= s_.size() || s_[pos_ + i] != ' ') return false;
    pos_ += blanks;
    return true;
  }
  bool Name(std::string_view& out) {
    const size_t start = pos_;
    if (pos_ >= s_.size() || !Is(s_[pos_], kNameStart)) return false;
    while (pos_ < s_.size() && Is(s_[pos_], kNameChar)) ++pos_;
    out = s_.substr(start, pos_ - start);
    return true;
  }
  // ` name="value"` repeated, kept as written.
  bool Attributes(std::string_view& out) {
    const size_t start = pos_;
    std::string_view name;
    while (pos_ + 1 < s_.size() && s_[pos_] == ' ' && Is(s_[pos_ + 1], kNameStart)) {
      ++pos_;
      if (!Name(name) || !Take("=\"")) return false;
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
    if (!out.empty() && out.find_first_not_of(' ') == std::string_view::npos) return false;
    return pos_ < s_.size() && s_[pos_] == '<';
  }
  bool CloseTag(std::string_view name) { return Take("</") && Take(name) && Take(">\n"); }

 private:
  void PlainRun() {
    while (pos_ < s_.size() && Is(s_[pos_], kPlain)) ++pos_;
  }

  std::string_view s_;
  size_t pos_ = 0;
};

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

void RegisterEntries::Clear() {
  hasRoot_ = false;
  rootAttrs_ = {};
  tables_.clear();
  firstTable_.clear();
  kept_.clear();
  bytes_.clear();
  textBytes_ = 0;
}

std::string_view RegisterEntries::Keep(std::string text) {
  kept_.push_back(std::move(text));
  return kept_.back();
}

bool RegisterEntries::ParseSaved(std::string_view bytes) {
  Clear();
  bytes_.assign(bytes);
  textBytes_ = bytes_.size();
  SavedReader in(bytes_);
  bool ok = in.Take(kDeclaration) && in.Take("<ROOT") && in.Attributes(rootAttrs_);
  hasRoot_ = ok;
  if (ok && in.Take(" />\n")) {
    ok = in.AtEnd();
  } else if (ok && in.Take(">\n")) {
    while (ok && !in.Peek("</ROOT>")) {
      Table table;
      ok = in.Indent(2) && in.Take("<") && in.Name(table.name) && in.Attributes(table.attrs);
      if (ok && !in.Take(" />\n")) {
        ok = in.Take(">\n");
        while (ok && !in.Peek("  </")) {
          Field field;
          ok = in.Indent(4) && in.Take("<") && in.Name(field.name) && in.Attributes(field.attrs);
          if (!ok || in.Take(" />\n")) {
            // an element without text
          } else {
            ok = in.Take(">") && in.Text(field.text) && in.CloseTag(field.name);
            field.hasText = !field.text.empty();
          }
          table.fields.push_back(field);
        }
        ok = ok && in.Indent(2) && in.CloseTag(table.name);
      }
      tables_.push_back(std::move(table));
    }
    ok = ok && in.Take("</ROOT>\n") && in.AtEnd();
  } else {
    ok = false;
  }
  if (!ok) Clear();
  return ok;
}

bool RegisterEntries::FromDocument(const pugi::xml_document& doc) {
  Clear();
  const pugi::xml_node root = doc.first_child();
  std::string attrs;
  bool ok = root && !root.next_sibling() && root.type() == pugi::node_element &&
            std::strcmp(root.name(), "ROOT") == 0 && PlainAttributes(root, attrs);
  hasRoot_ = ok;
  rootAttrs_ = Keep(attrs);
  for (pugi::xml_node t = ok ? root.first_child() : pugi::xml_node(); ok && t; t = t.next_sibling()) {
    Table table;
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
      const pugi::xml_node text = f.first_child();
      if (ok && text) {
        const std::string_view value = text.value();
        ok = text.type() == pugi::node_pcdata && !text.next_sibling() && IsPlain(value) &&
             value.find_first_not_of(' ') != std::string_view::npos;
        field.text = Keep(text.value());
        field.hasText = true;
      }
      textBytes_ += field.name.size() * 2 + field.attrs.size() + field.text.size() + 16;
      table.fields.push_back(field);
    }
    textBytes_ += table.name.size() * 2 + table.attrs.size() + 12;
    tables_.push_back(std::move(table));
  }
  if (!ok) Clear();
  return ok;
}

void RegisterEntries::ToDocument(pugi::xml_document& doc) const {
  doc.reset();
  if (!hasRoot_) return;
  pugi::xml_node root = doc.append_child("ROOT");
  AppendAttributes(root, rootAttrs_);
  for (const Table& table : tables_) {
    pugi::xml_node t = root.append_child(std::string(table.name).c_str());
    AppendAttributes(t, table.attrs);
    for (const Field& field : table.fields) {
      if (field.removed) continue;
      pugi::xml_node f = t.append_child(std::string(field.name).c_str());
      AppendAttributes(f, field.attrs);
      if (field.hasText) f.text().set(std::string(field.text).c_str());
    }
  }
}

RegisterEntries::Table& RegisterEntries::TableNamed(const std::string& t) {
  if (firstTable_.empty())
    for (size_t i = tables_.size(); i-- > 0;) firstTable_[tables_[i].name] = i;
  auto found = firstTable_.find(t);
  if (found == firstTable_.end()) {
    tables_.emplace_back();
    tables_.back().name = Keep(t);
    found = firstTable_.emplace(tables_.back().name, tables_.size() - 1).first;
    textBytes_ += t.size() * 2 + 12;
  }
  Table& table = tables_[found->second];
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
    for (size_t i : found->second) table.fields[i].removed = true;
  }
  found->second.assign(1, table.fields.size());
  field.attrs = from == "CTB" ? std::string_view(" from=\"CTB\"") : Keep(" from=\"" + from + "\"");
  field.text = text.empty() ? std::string_view() : Keep(text);
  field.hasText = true;
  textBytes_ += field.name.size() * 2 + field.attrs.size() + text.size() + 16;
  table.fields.push_back(field);
}

void RegisterEntries::Serialise(std::string& out) const {
  out.clear();
  out.reserve(kDeclaration.size() + rootAttrs_.size() + 24 + textBytes_);
  out += kDeclaration;
  if (!hasRoot_) return;
  out += "<ROOT";
  out += rootAttrs_;
  if (tables_.empty()) {
    out += " />\n";
    return;
  }
  out += ">\n";
  for (const Table& table : tables_) {
    out += "  <";
    out += table.name;
    out += table.attrs;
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
