// The section engine's record access over the record engine: the target record read by key 1
// (GetKeyEqual) and written back with the row writers (TabInsert, TabUpdate).
#pragma once
#include "sections/SectionTransfer.h"

namespace ctb {

class Lib_AREA;
class Lib_GETKEY;
class Lib_UTITAB;

class RecordEngineSectionIo : public SectionRecordIo {
 public:
  RecordEngineSectionIo(Lib_AREA& area, Lib_GETKEY& getkey, Lib_UTITAB& utitab)
      : area_(area), getkey_(getkey), utitab_(utitab) {}
  bool ReadByKey1(int16_t iTab) override;
  void Insert(int16_t iTab) override;
  void Update(int16_t iTab) override;
  bool NewRow(int16_t iTab) override;

 private:
  Lib_AREA& area_;
  Lib_GETKEY& getkey_;
  Lib_UTITAB& utitab_;
};

}  // namespace ctb
