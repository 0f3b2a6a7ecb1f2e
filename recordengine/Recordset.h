// A disconnected query result: field names and types, rows of optional texts (NULL = empty
// optional). Values are Windows-1252 text.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace ctb {

// Field types numbered as the suite's data layer numbers them.
enum AdoType : int {
  kAdoInteger = 3, kAdoNumeric = 131, kAdoBoolean = 11, kAdoUnsignedTinyInt = 16,
  kAdoDate = 135, kAdoVarChar = 200, kAdoVarWChar = 202, kAdoBinary = 128, kAdoGuid = 72
};

struct Recordset {
  struct Field {
    std::string name;
    int type = kAdoVarChar;
  };
  std::vector<Field> fields;
  std::vector<std::vector<std::optional<std::string>>> rows;

  // Index of a field by name, without regard to case; -1 when absent.
  int FieldIndex(const std::string& name) const;
};

}  // namespace ctb
