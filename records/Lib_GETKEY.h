// Reading a table's record by a key built from its area, and the next free progressive number
// of a multi-row table's group.
#pragma once
#include <cstdint>

#include "recordengine/Lib_CONFIND.h"
#include "recordengine/Lib_NEWIND.h"
#include "records/Lib_AREA.h"
#include "records/Lib_FORMKEY.h"

namespace ctb {

class Lib_GETKEY {
 public:
  Lib_GETKEY(Lib_CONFIND& confind, Lib_AREA& area, Lib_FORMKEY& keys, Lib_NEWIND& newind);

  // Reads the record of g_iTab with key iKey built by FormKey. bNotFound 0: the area holds the
  // stored record and its position (or already had a position and nothing was read);
  // 1: the record is not there, or the key read differs from the one asked, and the area holds
  // a new record that carries only key 1.
  void GetKeyEqual(int16_t iKey, int16_t& bNotFound);

  // Sets KeyMov of iTab (which must be g_iTab) to one more than the highest progressive stored
  // in its group, 1 for the first row. Reads the file, so the area's record is replaced.
  // False when the highest number the key's digits can hold is taken: the group is full.
  bool NextKeyMov(int16_t iTab);

 private:
  Lib_CONFIND& confind_;
  Lib_AREA& area_;
  Lib_FORMKEY& keys_;
  Lib_NEWIND& newind_;
};

}  // namespace ctb
