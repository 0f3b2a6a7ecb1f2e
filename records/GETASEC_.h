// The search fields of the declaration record (table 1), kept consistent with the fields they
// are made of, and the image of the declaration search key (key 22 of table 1).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "records/Lib_AREA.h"

namespace ctb {

class GETASEC_ {
 public:
  // tipoContribuente answers the taxpayer type of the declaration being transferred.
  GETASEC_(Lib_AREA& area, std::function<int16_t()> tipoContribuente);

  // Recomputes the derived fields of the current table's area just before a write: for table
  // 1 the fiscal code + S flag at 116 and the search name at 36; other tables have none.
  void PreWriteDerive();

  // The 51-byte key-22 image from the current contents of the declaration area.
  std::string DeclarationKey();

 private:
  Lib_AREA& area_;
  std::function<int16_t()> tipoContribuente_;
};

// A ddmmyyyy date as it stands in a key: yyyymmdd (characters 5-8, 3-4, 1-2); a shorter text
// is blank-padded first.
std::string DateToKey(const std::string& ddmmyyyy);

}  // namespace ctb
