// Loading the areas of a section's tables according to its buffer state (new records, or the
// stored ones, created at once when missing), and reading one table's record by key 1 with its
// file opened on demand.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Lib_UTIWIN2.h"
#include "recordengine/Lib_CONFIND.h"
#include "recordengine/Lib_NEWIND.h"
#include "records/ClsFrm.h"
#include "records/Lib_AREA.h"
#include "records/Lib_FORMKEY.h"
#include "records/Lib_UTITAB.h"

namespace ctb {

class Lib_GETBUF {
 public:
  Lib_GETBUF(Lib_UTIWIN2& utiwin, Lib_CONFIND& confind, Lib_AREA& area, Lib_FORMKEY& keys,
             Lib_NEWIND& newind, Lib_UTITAB& utitab, ClsFrm& frm);

  // BufState 1: a new record in every area of ColTabDb. 2 and 4: the stored records (a missing
  // one is created and inserted at once); stops at the first table whose read fails. Any other
  // state: message 90043.
  void BufLoadForm();
  // Reads iTab's record by key 1 unless its area already has a position; a missing record
  // leaves a new record in the area. Opens (and then closes) the file when it was closed.
  void BufLoadKey(int16_t iTab);

 private:
  // Loads the stored record of table t (BufState 2 and 4); answers the status of the read.
  int16_t LoadStored(int16_t t, bool movement, bool movement8);
  // New record with key in the area of t, inserted at once; answers the insert's status.
  int16_t CreateNow(int16_t t);
  std::string AsSent(const std::string& key, int16_t t);

  Lib_UTIWIN2& utiwin_;
  Lib_CONFIND& confind_;
  Lib_AREA& area_;
  Lib_FORMKEY& keys_;
  Lib_NEWIND& newind_;
  Lib_UTITAB& utitab_;
  ClsFrm& frm_;
};

}  // namespace ctb
