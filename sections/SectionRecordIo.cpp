/*
 * Carries the section engine's four record operations over to the record engine, each first
 * setting the area's current table g_iTab to iTab.
 */
#include "sections/SectionRecordIo.h"

#include "records/Lib_AREA.h"
#include "records/Lib_GETKEY.h"
#include "records/Lib_UTITAB.h"

namespace ctb {

bool RecordEngineSectionIo::ReadByKey1(int16_t iTab) {
  area_.g_iTab = iTab;
  int16_t bNotFound = 0;
  getkey_.GetKeyEqual(1, bNotFound);
  return bNotFound != 0;
}

void RecordEngineSectionIo::Insert(int16_t iTab) {
  area_.g_iTab = iTab;
  utitab_.TabInsert();
}

void RecordEngineSectionIo::Update(int16_t iTab) {
  area_.g_iTab = iTab;
  utitab_.TabUpdate();
}

}  // namespace ctb

namespace ctb {

bool RecordEngineSectionIo::NewRow(int16_t iTab) {
  area_.g_iTab = iTab;
  const bool numbered = getkey_.NextKeyMov(iTab);
  // The current table is set again after NextKeyMov. The new record is created whether or not a
  // number was found, and the caller decides from the result.
  area_.g_iTab = iTab;
  area_.AreaNewRecord(iTab);
  return numbered;
}

}  // namespace ctb
