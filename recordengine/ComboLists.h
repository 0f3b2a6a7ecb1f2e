// Combo lists: the values a combo field may take, as the table descriptors load them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ctb {

// One combo list of a table's field.
struct ComboList {
  std::string Key;          // table number in 3 digits followed by field number in 3 ("007012")
  std::string FieldName;    // texts of the descriptor, Windows-1252
  std::string DescrField;
  std::string DescrTable;
  int FieldType = 0;        // basic field type code (1, 2, 4, 10 text; 6, 7, 8, 9, 28 binary)
  std::string DisableCheck; // "0": values are checked; anything else: every value passes
  // Allowed values in their stored form: the characters for text types, the MKI/MKS/MKD/MKL
  // image for binary types. The first one replaces a rejected value.
  std::vector<std::string> Values;
};

// What the descriptor module offers the combo check. Implemented by the table descriptors;
// tests supply their own.
class ComboSource {
 public:
  virtual ~ComboSource() = default;
  // Whether the table tree has an entry for table iTab.
  virtual bool HasTable(int16_t iTab) const = 0;
  // The table's SKIPCMBVALUE attribute in the table tree ("" when absent).
  virtual std::string SkipComboValue(int16_t iTab) const = 0;
  // Every loaded combo list, sorted by Key (byte order); empty when none is loaded.
  virtual const std::vector<ComboList>& ComboLists() const = 0;
};

// The list with key sKey in lists sorted by key (binary search), or nullptr.
const ComboList* FindComboList(const std::vector<ComboList>& lists, const std::string& sKey);

}  // namespace ctb
