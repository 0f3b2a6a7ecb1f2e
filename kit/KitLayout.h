// The record layouts of the installation: every table of the sets IMP and TCO with its file,
// parent, keys and field vector, derived from the section maps and the fields outside them.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sections/SectionFields.h"
#include "sections/SectionMap.h"

namespace ctb::kit {

// Field type codes of the field vectors (basic type + 100 for a combo field).
enum : uint8_t {
  kTypeText = 1, kTypeInteger = 6, kTypeDouble = 8, kTypeDate = 11, kTypeDoubleRounded = 28,
  kTypeComboFlag = 100
};

struct FieldDef {
  int16_t number = 0;
  int16_t pos = 0;        // iPrg: twice the zero-based byte offset
  uint8_t len = 0;        // characters (bytes)
  uint8_t type = 0;       // type byte as written in the vector (combo fields + 100)
  uint8_t dec = 0;        // iDec
  bool filler = false;    // a field no map names
  std::vector<std::string> values;  // value list of a combo field, item 0 the default
  bool checkValues = true;          // DisableCheck "0"
  std::string description;
  int ByteOffset() const { return pos / 2; }
  int ByteEnd() const { return pos / 2 + len; }
};

struct KeySeg {
  int16_t byteOffset = 0;  // zero-based
  int16_t len = 0;
  bool binary = false;     // a 2-byte integer image
  bool upper = false;      // compared in upper case
};

struct KeyDef {
  std::vector<KeySeg> segs;
  bool duplicates = false;
};

struct TableDef {
  std::string set;         // "IMP" or "TCO"
  int16_t number = 0;
  int16_t file = 0;
  int16_t parent = 0;
  int def = 0;             // DEF flags: 2 table code in the key, 4 progressive
  int length = 0;          // record length (bytes)
  std::string fileName;    // record-manager file name
  std::string pathCode;    // folder kind of the file
  std::string description;
  std::vector<FieldDef> fields;  // ordered by number, 1..n without gaps
  std::vector<KeyDef> keys;
};

// The 82 tables of the area set, in their order.
const std::vector<int16_t>& AreaTables();

// Builds every table. On a contradiction between maps (two sizes for one position, two
// positions for one field number, overlapping fields) returns an empty list and sets `error`.
std::vector<TableDef> BuildLayouts(std::string& error);

// The same from the given maps and fixed fields (tests give contradicting ones).
std::vector<TableDef> BuildLayoutsFrom(std::span<const SectionMap* const> maps,
                                       std::span<const FixedField> fixed, std::string& error);

}  // namespace ctb::kit
