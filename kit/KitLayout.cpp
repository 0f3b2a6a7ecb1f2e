/*
 * Derives the record layouts of the IMP and TCO table sets from the section maps and the fixed
 * fields. CollectTargets turns every map entry and fixed field into a Pinned field per table and
 * position. TableCollector merges repeated writes and keeps the first contradiction in the
 * caller's error string. CollectSources gathers the byte ranges the maps read from each export
 * table. BuildLayoutsFrom then walks the area list in order: tables below 800 go to BuildImpTable
 * (overlap and key checks, field numbering, fillers) and the rest to BuildTcoTable (header, read
 * fields, gap fillers). Any error empties the result.
 */
#include "kit/KitLayout.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "sections/SectionFields.h"
#include "sections/SectionMap.h"

namespace ctb::kit {

namespace {

// Order of the tables in the result. BuildLayoutsFrom builds the numbers below 800 as IMP tables
// and the rest as TCO tables, and rejects any table a map writes that is not listed here.
const std::vector<int16_t> kAreaTables = {
    1,   3,   7,   8,   9,   10,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,
    24,  25,  26,  29,  30,  31,  33,  34,  35,  40,  44,  55,  56,  57,  58,  70,  72,
    73,  80,  88,  103, 137, 148, 154, 161, 210, 213, 214, 238, 280, 290, 302, 801, 802,
    803, 804, 805, 808, 809, 810, 811, 812, 813, 814, 815, 816, 817, 818, 820, 821, 822,
    824, 825, 826, 827, 828, 829, 831, 832, 833, 837, 839, 840, 841, 842};

// Key 1 of every table below the declaration starts at this byte: declaration number (6),
// then the parent's table code where the parent has one (3), the table's own code (3) and the
// progressive number (4) of the tables that hold several rows per parent.
constexpr int16_t kKeyStart = 12;
// BuildTcoTable starts laying out read fields here. It skips any source position below it, since
// kHeader covers bytes 0 to 36.
constexpr int16_t kHeaderBytes = 37;  // common header of the export records
// Longest filler BuildTcoTable emits; a 600-byte gap becomes fillers of 255, 255 and 90 bytes.
constexpr uint8_t kMaxFieldLen = 255;

// Formats up to three integers into a 160-byte buffer; arguments the format does not name are
// ignored, and longer text is cut by snprintf.
std::string Str(const char* fmt, int a, int b = 0, int c = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

// Parent table code. It is 0 for the top-level tables 1, 70 and 238, and 1 (the declaration) by
// default. KeysOf uses it to choose the shape of key 1, and BuildImpTable stores it as the table's
// parent.
int16_t ParentOf(int16_t t) {
  switch (t) {
    case 1: case 70: case 238: return 0;
    case 73: case 137: case 302: return 72;
    case 57: case 58: return 55;
    case 213: case 214: return 210;
    case 290: return 40;
    case 103: return 31;
    case 30: return 29;
    default: return 1;
  }
}
// Tables whose key 1 ends with the 4-byte progressive number; BuildImpTable gives them DEF flag 6.
bool HasProgressive(int16_t t) { return t == 137 || t == 290; }
// Tables holding several rows per parent with no progressive number, so their key 1 must accept
// duplicates.
bool RowsWithoutProgressive(int16_t t) { return t == 30 || t == 58 || t == 213 || t == 103; }

// File indexes 13, 21, 30, 31 and 74 have key rules of their own: no table here follows them.
int16_t FileOf(int16_t t) {
  // The file index is the table number, except tables 13, 21, 30 and 31, which add 400; table 30,
  // for example, uses file 430.
  switch (t) {
    case 13: case 21: case 30: case 31: return static_cast<int16_t>(400 + t);
    default: return t;
  }
}

// ---------------------------------------------------------------- collected fields

struct Pinned {
  // Twice the zero-based byte offset, as in FieldDef::pos; BuildImpTable halves it to get the
  // byte.
  int16_t pos = 0;
  int len = 0;
  uint8_t type = 0;
  uint8_t dec = 0;
  // 0 when the source gives no number; BuildImpTable then assigns the first free number after the
  // preceding field.
  int16_t number = 0;
  // Values a combo integer may take, merged across every entry that writes this position.
  std::set<int> values;
  // Set by the first ConstCombo constant seen; ToField lists it first as the default.
  std::optional<int> defaultValue;
  // The map's procedure name, or the description of a fixed field.
  std::string what;
};

// Amounts with no decimals map to the rounded double type (28), otherwise to double (8). Combo
// kinds add 100 to their base type, so Combo gives 106 and ComboText gives 101.
uint8_t TypeOfKind(MapKind k, int dec) {
  switch (k) {
    case MapKind::Amount: return dec == 0 ? kTypeDoubleRounded : kTypeDouble;
    case MapKind::Integer: case MapKind::ConstInteger: return kTypeInteger;
    case MapKind::Combo: case MapKind::ConstCombo: case MapKind::ComboByKind:
    case MapKind::TaxCheck: return kTypeComboFlag + kTypeInteger;
    case MapKind::ComboText: case MapKind::RightAlignedCode: return kTypeComboFlag + kTypeText;
    case MapKind::Date: return kTypeDate;
    default: return kTypeText;
  }
}

// Fixed fields have no amount kind, so they never get a double type.
uint8_t TypeOfFixed(FieldKind k) {
  switch (k) {
    case FieldKind::Integer: return kTypeInteger;
    case FieldKind::Combo: return kTypeComboFlag + kTypeInteger;
    case FieldKind::ComboText: return kTypeComboFlag + kTypeText;
    case FieldKind::Date: return kTypeDate;
    default: return kTypeText;
  }
}

// True only for type 106; combo text fields (101) are handled apart in ToField.
bool IsComboInteger(uint8_t type) { return type == kTypeComboFlag + kTypeInteger; }

// Values a combo field can receive from the map entry `e`.
void AddComboValues(const MapEntry& e, Pinned& p) {
  // A Combo entry with SourceCodeIs conditions allows exactly the tested codes; without such
  // conditions it allows 0 to 9. TaxCheck also allows 0 to 9, ComboByKind allows 0 and 1, and
  // ConstCombo allows its constant and makes the first one the default.
  switch (e.kind) {
    case MapKind::ConstCombo:
      p.values.insert(e.value);
      if (!p.defaultValue) p.defaultValue = e.value;
      break;
    case MapKind::ComboByKind: p.values.insert({0, 1}); break;
    case MapKind::TaxCheck: for (int v = 0; v <= 9; ++v) p.values.insert(v); break;
    case MapKind::Combo: {
      bool coded = false;
      for (const auto& c : e.when)
        if (c.code == MapCond::SourceCodeIs) { p.values.insert(c.value); coded = true; }
      if (!coded)
        for (int v = 0; v <= 9; ++v) p.values.insert(v);
      break;
    }
    default: break;
  }
}

// Pinned fields grouped by table and then by position. error_ refers to the caller's string, which
// must outlive the collector.
class TableCollector {
 public:
  explicit TableCollector(std::string& error) : error_(error) {}

  // The first field at a position is stored as is. A later one must agree on length, base type and
  // decimals, and must not bring a different non-zero number; otherwise it is merged into the
  // stored one.
  void Add(int16_t table, Pinned p) {
    auto& byPos = tables_[table];
    auto it = byPos.find(p.pos);
    if (it == byPos.end()) {
      byPos.emplace(p.pos, std::move(p));
      return;
    }
    Pinned& q = it->second;
    // The modulo drops the combo flag, so a combo reading (106) and a plain reading (6) of the
    // same bytes agree.
    if (q.len != p.len || (q.type % 100) != (p.type % 100) || q.dec != p.dec) {
      Fail(Str("table %d: position %d is given two different sizes or types", table, p.pos));
      return;
    }
    // A zero number on either side is not a conflict; the stored field takes the non-zero one.
    if (p.number && q.number && p.number != q.number) {
      Fail(Str("table %d: position %d has field numbers %d", table, p.pos, q.number) +
           Str(" and %d", p.number));
      return;
    }
    if (!q.number) q.number = p.number;
    if (p.type > q.type) q.type = p.type;  // a combo reading wins over a plain one
    q.values.insert(p.values.begin(), p.values.end());
    // The first default seen is kept.
    if (!q.defaultValue) q.defaultValue = p.defaultValue;
  }

  // Returned mutable because BuildLayoutsFrom uses operator[], which adds an empty entry for any
  // area table that no map writes.
  std::map<int16_t, std::map<int16_t, Pinned>>& Tables() { return tables_; }
  // Only the first failure is kept, so the message names the earliest contradiction found.
  void Fail(const std::string& e) {
    if (error_.empty()) error_ = e;
  }

 private:
  std::string& error_;
  std::map<int16_t, std::map<int16_t, Pinned>> tables_;
};

// Register entries only record their field number as registered, and ResetTaxFlag entries are
// skipped. Every other entry, and every fixed field, becomes a Pinned field of its table.
void CollectTargets(std::span<const SectionMap* const> maps, std::span<const FixedField> fixed,
                    TableCollector& col, std::map<int16_t, std::set<int16_t>>& registered) {
  for (const SectionMap* map : maps) {
    for (const MapEntry& e : map->entries) {
      if (e.kind == MapKind::Register) {
        registered[e.table].insert(e.field);
        continue;
      }
      if (e.kind == MapKind::ResetTaxFlag) continue;
      Pinned p;
      p.pos = e.tgtPos;
      p.len = TargetByteLength(e);
      p.type = TypeOfKind(e.kind, e.dec);
      // Decimals are kept only for amounts; other kinds carry 0, so Add compares them as equal.
      p.dec = e.kind == MapKind::Amount ? static_cast<uint8_t>(e.dec) : 0;
      p.number = e.field;
      p.what = std::string(map->procedure);
      AddComboValues(e, p);
      // An entry can both write a position and register its field; field number 0 is never
      // registered.
      if (e.registered && e.field) registered[e.table].insert(e.field);
      col.Add(e.table, std::move(p));
    }
  }
  for (const FixedField& f : fixed) {
    Pinned p;
    p.pos = f.pos;
    // Integer and combo fixed fields are 2-byte integer images, whatever f.len says.
    p.len = f.kind == FieldKind::Integer || f.kind == FieldKind::Combo ? 2 : f.len;
    p.type = TypeOfFixed(f.kind);
    p.number = f.field;
    p.what = std::string(f.what);
    // A fixed combo field accepts 0 to 9.
    if (f.kind == FieldKind::Combo)
      for (int v = 0; v <= 9; ++v) p.values.insert(v);
    col.Add(f.table, std::move(p));
  }
}

// ---------------------------------------------------------------- keys

KeySeg Seg(int16_t offset, int16_t len, bool binary = false, bool upper = false) {
  return KeySeg{offset, len, binary, upper};
}

// Key 1 depends on the parent. Table 1 uses the 6-byte declaration number, and top-level tables
// use their 3-byte code. Children of the declaration add their code to the number. Deeper tables
// add the parent's code too, and the progressive where there is one. Table 137 (parent 72), for
// example, gets segments at bytes 12, 18, 21 and 24.
std::vector<KeyDef> KeysOf(int16_t t) {
  std::vector<KeyDef> keys;
  const int16_t parent = ParentOf(t);
  KeyDef k1;
  if (t == 1) {
    k1.segs = {Seg(kKeyStart, 6)};
  } else if (parent == 0) {
    k1.segs = {Seg(kKeyStart, 3)};
  } else if (parent == 1) {
    k1.segs = {Seg(kKeyStart, 6), Seg(kKeyStart + 6, 3)};
  } else {
    k1.segs = {Seg(kKeyStart, 6), Seg(kKeyStart + 6, 3), Seg(kKeyStart + 9, 3)};
    if (HasProgressive(t)) k1.segs.push_back(Seg(kKeyStart + 12, 4));
  }
  // Duplicates are allowed only for tables with several rows per parent and no progressive number.
  k1.duplicates = RowsWithoutProgressive(t);
  keys.push_back(k1);

  // Key 2 is 17 bytes at byte 58, and key 3 is 40 bytes at byte 18, both upper-cased. Keys 4 to 21
  // all get the same segments: 16 bytes at byte 124 followed by the declaration number.
  if (t == 1) {
    // Keys 2 to 21: searches by name and code; key 22 the identity of the declaration.
    for (int k = 2; k <= 21; ++k) {
      KeyDef kd;
      kd.duplicates = true;
      if (k == 2) kd.segs = {Seg(58, 17, false, true)};
      else if (k == 3) kd.segs = {Seg(18, 40, false, true)};
      else kd.segs = {Seg(124, 16, false, true), Seg(kKeyStart, 6)};
      keys.push_back(kd);
    }
    KeyDef k22;
    // Key 22 keeps duplicates off, so the combination of these segments must be unique. The binary
    // segments are 2-byte integer images.
    k22.segs = {Seg(124, 16, false, true), Seg(75, 1), Seg(92, 2, true), Seg(88, 2, true),
                Seg(99, 2, true), Seg(101, 2, true), Seg(96, 2, true), Seg(98, 1),
                Seg(103, 8), Seg(111, 8), Seg(119, 1), Seg(120, 2, true), Seg(94, 2, true),
                Seg(90, 2, true)};
    keys.push_back(k22);
  }
  if (t == 30) {
    // The row of a lease-back item: parent part, own code, item code and text.
    KeyDef k2;
    k2.duplicates = true;
    // Bytes 24 to 25 hold a binary item code and bytes 26 to 31 the text. The key allows
    // duplicates.
    k2.segs = {Seg(kKeyStart, 6), Seg(kKeyStart + 6, 3), Seg(kKeyStart + 9, 3), Seg(24, 2, true),
               Seg(26, 6)};
    keys.push_back(k2);
  }
  return keys;
}

// ---------------------------------------------------------------- IMP layout

class ByteMap {
 public:
  // Bytes past the current size count as free, since the map grows only on Take.
  bool Free(int off, int len) const {
    for (int i = off; i < off + len; ++i)
      if (i < static_cast<int>(used_.size()) && used_[i]) return false;
    return true;
  }
  void Take(int off, int len) {
    if (static_cast<int>(used_.size()) < off + len) used_.resize(off + len, false);
    for (int i = off; i < off + len; ++i) used_[i] = true;
  }
  // Returns Size() when every byte from `from` on is taken, so such fillers are appended at the
  // record's end.
  int FirstFree(int from) const {
    int i = from;
    while (i < static_cast<int>(used_.size()) && used_[i]) ++i;
    return i;
  }
  // One past the highest byte taken; BuildImpTable uses it as the record length.
  int Size() const { return static_cast<int>(used_.size()); }

 private:
  std::vector<bool> used_;
};

// For a combo integer field, the value list is the default followed by the other values in
// ascending order. Values {0,1,2} with default 2 give "2","0","1"; with no default the smallest
// value leads. An empty set becomes 0 to 9.
FieldDef ToField(const Pinned& p, int16_t table) {
  FieldDef f;
  f.number = p.number;
  f.pos = p.pos;
  f.len = static_cast<uint8_t>(p.len);
  f.type = p.type;
  f.dec = p.dec;
  f.description = p.what;
  if (IsComboInteger(p.type)) {
    std::set<int> values = p.values;
    if (values.empty())
      for (int v = 0; v <= 9; ++v) values.insert(v);
    // Values the export records legitimately carry for the kinds of taxpayer and accounting.
    if (table == 1 && p.number == 22) values = {0, 1, 2, 3};
    if (table == 1 && p.number == 101) values = {0, 1};
    int def = p.defaultValue ? *p.defaultValue : *values.begin();
    f.values.push_back(std::to_string(def));
    for (int v : values)
      if (v != def) f.values.push_back(std::to_string(v));
  } else if (p.type == kTypeComboFlag + kTypeText) {
    f.values.push_back("");
    f.checkValues = false;  // free codes of the accounting procedure: never replaced
  }
  return f;
}

// pinned is taken by value, so the numbers assigned here do not reach the collector. The steps
// are: overlap check, key check, numbering, then fillers.
bool BuildImpTable(int16_t t, std::map<int16_t, Pinned> pinned, const std::set<int16_t>& registered,
                   TableDef& def, std::string& error) {
  def.set = "IMP";
  def.number = t;
  def.file = FileOf(t);
  def.parent = ParentOf(t);
  // DEF 0 for the declaration, 6 (table code plus progressive) for progressive tables, 2
  // otherwise.
  def.def = t == 1 ? 0 : (HasProgressive(t) ? 6 : 2);
  // Table 7, for example, gives "IMP007.DAT".
  def.fileName = Str("IMP%03d.DAT", t);
  // The conversion table is read in the previous year's archives.
  def.pathCode = t == 238 ? "IMO" : "ARC";
  def.description = Str("Archivio imposte tabella %03d", t);
  def.keys = KeysOf(t);

  // Fields must not overlap one another.
  ByteMap bytes;
  // Reserving byte 0 makes any field placed there fail the overlap check below.
  bytes.Take(0, 1);  // record kind "I" of a new record
  std::vector<const Pinned*> byOffset;
  // The map is ordered by pos, so fields are checked in ascending byte order and the first overlap
  // found is reported.
  for (auto& [pos, p] : pinned) byOffset.push_back(&p);
  for (const Pinned* p : byOffset) {
    // pos 0 and 1 both halve to byte 0.
    if (p->pos / 2 == 0) {
      error = Str("table %d: field at %d lies on the record kind", t, p->pos);
      return false;
    }
    if (!bytes.Free(p->pos / 2, p->len)) {
      error = Str("table %d: field at %d overlaps another field", t, p->pos);
      return false;
    }
    bytes.Take(p->pos / 2, p->len);
  }
  // Key segments coincide with a field or stay clear of every field.
  for (const KeyDef& k : def.keys) {
    for (const KeySeg& s : k.segs) {
      // A segment that starts where a field starts and has the same length is that field. Any
      // other segment must avoid every field's bytes.
      auto it = pinned.find(static_cast<int16_t>(s.byteOffset * 2));
      if (it != pinned.end() && it->second.len == s.len) continue;
      if (!bytes.Free(s.byteOffset, s.len)) {
        error = Str("table %d: key segment at byte %d overlaps a field", t, s.byteOffset);
        return false;
      }
    }
  }
  // Key bytes are taken only after all keys are checked. Segments shared by several keys, such as
  // the declaration number, would otherwise clash with each other.
  for (const KeyDef& k : def.keys)
    for (const KeySeg& s : k.segs) bytes.Take(s.byteOffset, s.len);

  // Numbers of the fields the maps do not number: the first free number after the field
  // that precedes them in the record.
  std::set<int16_t> used;
  for (auto& [pos, p] : pinned) {
    if (!p.number) continue;
    // Each field number may name only one position.
    if (!used.insert(p.number).second) {
      error = Str("table %d: field number %d is given to two positions", t, p.number);
      return false;
    }
  }
  // Every registered number must belong to some position.
  for (int16_t n : registered) {
    if (!used.count(n)) {
      error = Str("table %d: registered field %d has no position", t, n);
      return false;
    }
  }
  // Positions are walked in ascending order. If numbered fields 5 and 6 surround an unnumbered
  // one, it tries 6, finds it used, and takes 7.
  int16_t previous = 0;
  for (auto& [pos, p] : pinned) {
    if (p.number) {
      previous = p.number;
      continue;
    }
    int16_t n = static_cast<int16_t>(previous + 1);
    while (used.count(n)) ++n;
    p.number = n;
    used.insert(n);
    previous = n;
  }

  // Taken after numbering, so the highest number includes assigned ones. Each missing number below
  // it becomes a one-byte "riservato" filler.
  const int16_t highest = used.empty() ? 0 : *used.rbegin();
  std::map<int16_t, FieldDef> fields;
  for (auto& [pos, p] : pinned) fields.emplace(p.number, ToField(p, t));
  for (int16_t n = 1; n <= highest; ++n) {
    if (fields.count(n)) continue;
    FieldDef f;
    f.number = n;
    // Starts at byte 1 to skip the record kind. A filler fills the first hole among fields and key
    // bytes, or else extends the record.
    const int off = bytes.FirstFree(1);
    f.pos = static_cast<int16_t>(off * 2);
    f.len = 1;
    f.type = kTypeText;
    f.filler = true;
    f.description = "riservato";
    bytes.Take(off, 1);
    fields.emplace(n, f);
  }
  // The map orders by number, so the vector runs from 1 up without gaps.
  for (auto& [n, f] : fields) def.fields.push_back(f);
  // Records are never shorter than 16 bytes.
  def.length = std::max(bytes.Size(), 16);
  return true;
}

// ---------------------------------------------------------------- TCO layout

struct SourceField {
  // Twice the zero-based byte offset, as in Pinned::pos; len is in bytes.
  int16_t pos;
  int16_t len;
  std::string kind;
};

// Label used in the TCO field description.
std::string SourceKindText(MapKind k) {
  switch (k) {
    case MapKind::Amount: return "Importo";
    case MapKind::Integer: case MapKind::Combo: case MapKind::RightAlignedCode:
    case MapKind::TaxCheck: return "Codice";
    case MapKind::Flag: return "Indicatore";
    case MapKind::Date: return "Data";
    default: return "Testo";
  }
}

// Constant, register and reset kinds read nothing from the export record.
bool HasSource(MapKind k) {
  switch (k) {
    case MapKind::ConstInteger: case MapKind::ConstCombo: case MapKind::ComboByKind:
    case MapKind::Register: case MapKind::ResetTaxFlag: return false;
    default: return true;
  }
}

// Records every byte range a map reads from its export table. That covers each entry's own source
// field and the positions its conditions test. The first reading at a position fixes its length
// and label; a later reading with another length is passed to col.Fail.
void CollectSources(std::span<const SectionMap* const> maps,
                    std::map<int16_t, std::map<int16_t, SourceField>>& out, TableCollector& col) {
  auto add = [&](int16_t table, int16_t pos, int16_t len, const std::string& kind) {
    auto& m = out[table];
    auto it = m.find(pos);
    if (it == m.end()) {
      m.emplace(pos, SourceField{pos, len, kind});
    } else if (it->second.len != len) {
      col.Fail(Str("export table %d: source position %d read with lengths %d", table, pos,
                   it->second.len) + Str(" and %d", len));
    }
  };
  for (const SectionMap* map : maps) {
    for (const MapEntry& e : map->entries) {
      // The table comes from the map, not the entry: all of a map's reads belong to one export
      // table.
      const int16_t table = map->sourceTable;
      if (HasSource(e.kind)) add(table, e.srcPos, e.srcLen, SourceKindText(e.kind));
      for (const MapCondition& c : e.when) {
        switch (c.code) {
          case MapCond::NewOrSourceFlag: case MapCond::SourceFlagX:
          case MapCond::NewOrSourceFlagNotX:
            // Presence flags are one byte long.
            add(table, c.pos, 1, "Indicatore di presenza");
            break;
          case MapCond::SourceNonZero: case MapCond::SourceZero:
            add(table, c.pos, c.len, "Importo");
            break;
          case MapCond::SourceCodeIs: add(table, c.pos, c.len, "Codice"); break;
          default: break;
        }
      }
    }
  }
}

struct HeaderField {
  int16_t off;
  uint8_t len;
  const char* description;
};
// The header fields are contiguous byte ranges covering bytes 0 to 36.
constexpr HeaderField kHeader[] = {
    {0, 2, "Codice procedura"}, {2, 1, "Tipo record"}, {3, 16, "Codice fiscale"},
    {19, 1, "Carattere di completamento del codice"}, {20, 8, "Inizio esercizio (ggmmaaaa)"},
    {28, 8, "Fine esercizio (ggmmaaaa)"}, {36, 1, "Flag S"}};

// A single key allowing duplicates: the tax code (bytes 3 to 18, upper-cased) plus its completion
// character. Fields are numbered in push order, header first.
bool BuildTcoTable(int16_t t, const std::string& fileName, const std::map<int16_t, SourceField>& src,
                   TableDef& def, std::string& error) {
  def.set = "TCO";
  def.number = t;
  def.file = t;
  def.parent = 0;
  def.def = 0;
  def.fileName = Str("TCO%03d.DAT", t);
  def.pathCode = "TMP";
  def.description = "Trasferimento " + fileName;
  KeyDef k;
  k.duplicates = true;
  k.segs = {Seg(3, 16, false, true), Seg(19, 1)};
  def.keys.push_back(k);

  int16_t number = 0;
  // Converts a byte offset into the twice-offset pos. Every TCO field is text.
  auto push = [&](int off, int len, const std::string& descr, bool filler) {
    FieldDef f;
    f.number = ++number;
    f.pos = static_cast<int16_t>(off * 2);
    f.len = static_cast<uint8_t>(len);
    f.type = kTypeText;
    f.filler = filler;
    f.description = descr;
    def.fields.push_back(f);
  };
  for (const HeaderField& h : kHeader) push(h.off, h.len, h.description, false);
  int cursor = kHeaderBytes;
  // src is ordered by pos, so fields and fillers are emitted in ascending byte order.
  for (const auto& [pos, s] : src) {
    const int off = pos / 2;
    if (off < kHeaderBytes) continue;  // a header field read by a map
    // The field starts before the previous read field ends.
    if (off < cursor) {
      error = Str("export table %d: source field at %d overlaps the field before it", t, pos);
      return false;
    }
    // The gap is filled in pieces of at most 255 bytes, each numbered as its own filler field.
    while (cursor < off) {
      const int len = std::min(off - cursor, static_cast<int>(kMaxFieldLen));
      push(cursor, len, "Non utilizzato", true);
      cursor += len;
    }
    // Columns are 1-based: offset 40 with length 11 gives "(colonne 41-51)".
    push(off, s.len, s.kind + Str(" (colonne %d-%d)", off + 1, off + s.len), false);
    cursor = off + s.len;
  }
  // The length ends at the last read field, or is 37 when the maps read only the header.
  def.length = cursor;
  return true;
}

}  // namespace

const std::vector<int16_t>& AreaTables() { return kAreaTables; }

// Builds from the complete set of maps and fixed fields.
std::vector<TableDef> BuildLayouts(std::string& error) {
  return BuildLayoutsFrom(AllSectionMaps(), FixedTargetFields(), error);
}

std::vector<TableDef> BuildLayoutsFrom(std::span<const SectionMap* const> maps,
                                       std::span<const FixedField> fixed, std::string& error) {
  // Cleared first because Fail writes only into an empty string.
  error.clear();
  TableCollector col(error);
  std::map<int16_t, std::set<int16_t>> registered;
  CollectTargets(maps, fixed, col, registered);
  std::map<int16_t, std::map<int16_t, SourceField>> sources;
  CollectSources(maps, sources, col);
  // Contradictions between maps stop the build before any table is laid out.
  if (!error.empty()) return {};

  std::map<int16_t, std::string> exportNames;
  // Names the TCO table descriptions; a table with no export entry gets an empty name through
  // operator[].
  for (const ExportFile& f : ExportFiles()) exportNames[f.table] = std::string(f.name);

  std::vector<TableDef> tables;
  for (int16_t t : kAreaTables) {
    TableDef def;
    // operator[] supplies empty fields, registrations and sources for tables no map touches.
    bool ok = t < 800 ? BuildImpTable(t, col.Tables()[t], registered[t], def, error)
                      : BuildTcoTable(t, exportNames[t], sources[t], def, error);
    // The first table that fails aborts the build and leaves its message in error.
    if (!ok) return {};
    tables.push_back(std::move(def));
  }
  // Runs after building, so a layout error in an area table is reported ahead of an unknown table.
  for (const auto& [t, fields] : col.Tables()) {
    if (std::find(kAreaTables.begin(), kAreaTables.end(), t) == kAreaTables.end()) {
      error = Str("table %d is written by a map but has no area", t);
      return {};
    }
  }
  return tables;
}

}  // namespace ctb::kit
