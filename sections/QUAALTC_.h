// The lease-back section (IMP-ALTC): one row of table 30 per lease-back item under the
// declaration's table 29, matched by the item's code and text so that a repeated transfer
// updates the item's row in place instead of adding another.
#pragma once
#include <cstdint>
#include <string>

namespace ctb {

class ClsFrm;
class Lib_AREA;
class Lib_FORMKEY;
class Lib_GETBUF;
class Lib_NEWIND;
class Lib_UTITAB;
class SectionRecordIo;
class SectionTransfer;
class TransferState;

class QUAALTC_ {
 public:
  QUAALTC_(Lib_AREA& area, Lib_FORMKEY& keys, Lib_NEWIND& newind, ClsFrm& frm, Lib_GETBUF& getbuf,
           Lib_UTITAB& utitab, SectionTransfer& engine, SectionRecordIo& io, TransferState& state);

  // Transfers the export record in the area of table 822. `taxFieldsDiffer` is set to -1 when
  // the item's stored taxation choice differs from the record's, else 0.
  void TrasfLeaseBack(const std::string& opzione5, int16_t& taxFieldsDiffer);

 private:
  // Looks the item's row up by key 2 (parent, code, text); true and the row with its position
  // in the area of table 30 when it is stored.
  bool FindItemRow();

  Lib_AREA& area_;
  Lib_FORMKEY& keys_;
  Lib_NEWIND& newind_;
  ClsFrm& frm_;
  Lib_GETBUF& getbuf_;
  Lib_UTITAB& utitab_;
  SectionTransfer& engine_;
  SectionRecordIo& io_;
  TransferState& state_;
};

}  // namespace ctb
