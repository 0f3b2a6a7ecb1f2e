/*
 * Writes record areas back to the files. TabInsert adds the area of g_iTab as a new record,
 * TabUpdate rewrites the record at the area's position, and TabWriteForm runs one of these on each
 * listed table, chosen by the buffer state. Both writers run PreWriteDerive first and do nothing
 * in state 4. Once a write is issued they clear the area's update mark, so TabWriteForm must ask
 * AnyChanged before writing anything.
 */
#include "records/Lib_UTITAB.h"

#include <algorithm>

#include "recordengine/KeySegments.h"

namespace ctb {
namespace {

constexpr int16_t kStateNew = 1;
constexpr int16_t kStateStored = 2;
constexpr int16_t kStateReadOnly = 4;

}  // namespace

Lib_UTITAB::Lib_UTITAB(Lib_UTIWIN2& utiwin, Lib_CONFIND& confind, Lib_AREA& area,
                       Lib_FORMKEY& keys, Lib_NEWIND& newind, ClsFrm& frm, GETASEC_& derive,
                       int16_t declTable)
    : utiwin_(utiwin), confind_(confind), area_(area), keys_(keys), newind_(newind), frm_(frm),
      derive_(derive), declTable_(declTable) {}

int16_t Lib_UTITAB::TabInsert() {
  if (frm_.BufState() == kStateReadOnly) return 0;
  const int16_t tab = area_.g_iTab;
  derive_.PreWriteDerive();
  int16_t status = 0;
  // The locked path is taken only when the form asks for a write lock, the table is not TABTXT and
  // a callback was set; no position is stored on that path.
  if (frm_.WriteLockPrg() != 0 && !confind_.TABTXT(tab) && insertUnderLock_) {
    int16_t movLen = 0, segCount = 0;
    keys_.KeyMovInfo(tab, movLen, segCount);
    // With more than one segment, the group of key 1 leads the upper key; with one segment only
    // the nines remain, so movLen 4 gives "9999".
    const std::string group = segCount > 1 ? keys_.KeyGroup(keys_.KeyFromRecord(1)) : "";
    status = insertUnderLock_(group + std::string(std::max<int16_t>(movLen, 0), '9'));
  } else {
    std::string pos, keyOut;
    status = newind_.InsertRec(pos, 1, keyOut);
    // The position is kept only when the insert succeeds.
    if (status == 0) area_.AreaSetPos(tab, pos);
  }
  area_.AreaResetUpd(tab);
  return status;
}

int16_t Lib_UTITAB::TabUpdate() {
  if (frm_.BufState() == kStateReadOnly) return 0;
  const int16_t tab = area_.g_iTab;
  derive_.PreWriteDerive();
  if (!area_.AreaHasPos(tab)) {
    if (!area_.AreaIsUpd(tab)) utiwin_.ShowMessage(90005);
    return 0;
  }
  // The direct read replaces the area's value, so the value is saved first and restored whatever
  // the read's status, keeping the edits that will be written.
  const std::string kept = area_.AreaGetValue(tab);
  std::string pos = area_.AreaGetPos(tab);
  std::string keyRead;
  int16_t status = newind_.GetDirect(pos, 1, keyRead);
  area_.AreaSetValue(tab, kept);
  if (status != 0) return status;
  // A changed key group is only reported; the update still goes ahead.
  if (keys_.KeyGroup(keyRead) != keys_.KeyGroup(keys_.FormKey(1)))
    utiwin_.ShowMessage(90001, std::to_string(tab));
  std::string keyOut;
  status = newind_.UpdateRec(pos, 1, keyOut);
  area_.AreaResetUpd(tab);
  return status;
}

bool Lib_UTITAB::AnyChanged() {
  bool any = false;
  for (size_t i = 0;; ++i) {
    const int16_t t = frm_.ColTabDbTable(i);
    if (t == 0) break;
    if (area_.AreaIsUpd(t)) any = true;  // every table is asked, for the forced-data merge
  }
  return any;
}

void Lib_UTITAB::TabWriteForm() {
  const int16_t state = frm_.BufState();
  if (state != kStateNew && state != kStateStored) return;
  const bool any = AnyChanged();
  const int16_t first = frm_.ColTabDbTable(0);
  // State 1 writes when something changed, or when the first table is the declaration table or
  // table 2, even if nothing changed.
  if (state == kStateNew && !(any || first == declTable_ || first == 2)) return;
  if (state == kStateStored && !any) return;
  for (size_t i = 0;; ++i) {
    const int16_t t = frm_.ColTabDbTable(i);
    if (t == 0) break;
    area_.g_iTab = t;
    // The declaration table is updated rather than inserted even in state 1; every other table in
    // state 1 is inserted.
    if (state == kStateStored || t == declTable_)
      TabUpdate();
    else
      TabInsert();
  }
}

}  // namespace ctb
