// Fields of the tax-calculation tables that the transfer reads or writes outside the section
// maps: the "Forza dati" marks, the control record (table 88), the declaration's search fields,
// the company parameters (table 70). With the maps they fix the record layouts.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace ctb {

enum class FieldKind : uint8_t { Flag, Text, Integer, Combo, ComboText, Date };

struct FixedField {
  int16_t table;
  int16_t pos;     // iPrg
  int16_t len;     // characters
  FieldKind kind;
  int16_t field;   // field number, 0 when the program never names it by number
  std::string_view what;
};

std::span<const FixedField> FixedTargetFields();

// The section table: which procedure writes which table, with its mark and present positions.
struct SectionInfo {
  std::string_view code;      // report code ("C", "TC", ...)
  std::string_view file;      // export file name
  int16_t sourceTable;
  int16_t targetTable;
  int16_t markPos;            // "Forza dati" mark in the target record, 0 = none
  int16_t presentPos;         // position of table 88 set to "X", 0 = none
};

std::span<const SectionInfo> SectionTable();

// The export files in reading order, with their tables.
struct ExportFile {
  std::string_view name;
  int16_t table;
};

std::span<const ExportFile> ExportFiles();

}  // namespace ctb
