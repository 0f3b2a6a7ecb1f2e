// Fields addressed by table and field number through the field vectors: read as a number and
// its plain text, written from a number or a text in their stored form, compare-before-write.
// The routines act on the current descriptor (Lib_GETVET::GetFieldDesc) and on g_iTab.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Lib_UTIWIN2.h"
#include "records/Lib_AREA.h"
#include "records/Lib_GETVET.h"

namespace ctb {

class Lib_GESBUF {
 public:
  Lib_GESBUF(Lib_UTIWIN2& utiwin, Lib_AREA& area, Lib_GETVET& getvet);

  // The current field of g_iTab: text types give sText (dValue left as given); numbers give
  // dValue and its plain decimal text (empty for 0). 90004 past the table's fields.
  void BufReadField(double& dValue, std::string& sText);
  // Writes the current field of g_iTab from dValue (binary types, integers rounded half to
  // even) or sText (text types); 90008 (iTab, iCampo) when the number does not fit the field,
  // which is then left as it was.
  void BufWriteField(int16_t iTab, int16_t iCampo, double dValue, const std::string& sText);
  // Stores the stored form sText in the current field when it differs (combo fields checked),
  // marking the area changed.
  void BufStoreField(const std::string& sText);
  // Field iCampo of iTab as a number; g_iTab is restored.
  double BufGetNum(int16_t iTab, int16_t iCampo);

 private:
  int32_t FieldCount(int16_t iTab) const { return getvet_.VetNumFields(iTab); }

  Lib_UTIWIN2& utiwin_;
  Lib_AREA& area_;
  Lib_GETVET& getvet_;
};

}  // namespace ctb
