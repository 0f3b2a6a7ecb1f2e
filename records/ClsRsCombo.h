// Combo lists: the values a combo field may take, as the table descriptors load them, and the
// check that a value written into such a field is one of them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ctb {

class Lib_UTIWIN2;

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

// What the descriptor module offers the check. Implemented by the table descriptors; tests
// supply their own.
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

// The debug switch that makes the check show its messages; asked afresh at every check that
// would show one. An empty function means off.
using DebugSwitch = std::function<bool()>;

// Checks sValue (stored form, already fitted to the field length) for field iField of table
// iTab and returns the value to store: sValue itself, or the list's first value (fitted to the
// length of sValue) when the list rejects it. Shows 90072 (no list for the field) or 90073
// (value rejected) when the debug switch is on. A null source passes every value.
std::string ComboCheck(Lib_UTIWIN2& msg, const ComboSource* source, const DebugSwitch& debug,
                       int16_t iTab, int iField, const std::string& sValue);

}  // namespace ctb
