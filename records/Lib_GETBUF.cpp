/*
 * Fills the record areas of the form's tables according to the form's buffer state, and reads a
 * single table's record by key 1. The tables are listed by ColTabDbTable until it answers 0.
 * BufLoadForm either puts a new record in each area or hands each table to LoadStored. LoadStored
 * reads the stored record, directly by position when the area has one, and falls back to CreateNow
 * when the key is absent. g_iTab is set before each step because TabInsert acts on it, and FormKey
 * and the record reads take no table argument.
 */
#include "records/Lib_GETBUF.h"

#include <algorithm>

namespace ctb {

Lib_GETBUF::Lib_GETBUF(Lib_UTIWIN2& utiwin, Lib_CONFIND& confind, Lib_AREA& area,
                       Lib_FORMKEY& keys, Lib_NEWIND& newind, Lib_UTITAB& utitab, ClsFrm& frm)
    : utiwin_(utiwin), confind_(confind), area_(area), keys_(keys), newind_(newind),
      utitab_(utitab), frm_(frm) {}

void Lib_GETBUF::BufLoadForm() {
  const int16_t state = frm_.BufState();
  // State 1 reads no files: each listed table just gets a new record.
  if (state == 1) {
    for (size_t i = 0;; ++i) {
      const int16_t t = frm_.ColTabDbTable(i);
      if (t == 0) break;
      area_.g_iTab = t;
      area_.AreaNewRecord(t);
    }
    return;
  }
  if (state != 2 && state != 4) {
    utiwin_.ShowMessage(90043, std::to_string(state));
    return;
  }
  const int16_t first = frm_.ColTabDbTable(0);
  // Both movement flags come from the first table only and are applied to every table in the list.
  const bool movement = first != 0 && confind_.TABMOV(first);
  const bool movement8 = first != 0 && confind_.TABMOV8(first);
  for (size_t i = 0;; ++i) {
    const int16_t t = frm_.ColTabDbTable(i);
    if (t == 0) break;
    // A non-zero status stops the loop, leaving the areas of later tables as they were.
    if (LoadStored(t, movement, movement8) != 0) break;
  }
}

int16_t Lib_GETBUF::LoadStored(int16_t t, bool movement, bool movement8) {
  area_.g_iTab = t;
  const std::string key = keys_.FormKey(1);
  std::string pos, keyRead;
  // With both flags, the area's value is saved first so a failed read can restore it. A stored
  // position is reread directly; otherwise the record equal to key 1 is looked up.
  if (movement && movement8) {
    const std::string remembered = area_.AreaGetValue(t);
    int16_t status;
    if (area_.AreaHasPos(t)) {
      pos = area_.AreaGetPos(t);
      status = newind_.GetDirect(pos, 1, keyRead);
    } else {
      status = newind_.GetEqual(pos, 1, key, keyRead);
    }
    if (status != 0)
      area_.AreaSetValue(t, remembered);
    else
      area_.AreaSetPos(t, pos);
    return status;
  }
  // Without both flags, an area that already has a position is left alone and counts as success.
  if (area_.AreaHasPos(t)) return 0;
  int16_t status = movement ? newind_.GetGreaterOrEqualKey(1, key, keyRead)
                            : newind_.GetEqualKey(1, key, keyRead);
  // The key-only probe decides whether a record exists: with no match, one is created and inserted
  // at once, and the insert's status becomes the answer.
  if (status != 0) return CreateNow(t);
  // Movement tables match on the key group, so a greater key from another group counts as missing;
  // other tables need the exact key as sent.
  const bool same = movement ? keys_.KeyGroup(keyRead) == keys_.KeyGroup(key)
                             : keyRead == AsSent(key, t);
  if (!same) return CreateNow(t);
  // The full record is read only after the probe matches, and this read fills pos.
  status = movement ? newind_.GetGreaterOrEqual(pos, 1, key, keyRead)
                    : newind_.GetEqual(pos, 1, key, keyRead);
  if (status == 0) area_.AreaSetPos(t, pos);
  return status;
}

int16_t Lib_GETBUF::CreateNow(int16_t t) {
  // The new record is put in the area first; g_iTab is set again because TabInsert takes its table
  // from it.
  area_.AreaNewRecord(t);
  area_.g_iTab = t;
  return utitab_.TabInsert();
}

// The key as the record operations send it: cut, or padded with NULs, to key 1's length.
std::string Lib_GETBUF::AsSent(const std::string& key, int16_t t) {
  std::string sent = key;
  // A negative key length is clamped to 0, which gives an empty key.
  sent.resize(std::max<int16_t>(confind_.KeyLength(confind_.NRTABIDX(t), 1), 0), '\0');
  return sent;
}

void Lib_GETBUF::BufLoadKey(int16_t iTab) {
  // An area that has a position is taken as already loaded.
  if (area_.AreaHasPos(iTab)) return;
  const int16_t saved = area_.g_iTab;
  area_.g_iTab = iTab;
  const int16_t file = confind_.NRTABIDX(iTab);
  bool opened = false;
  // An empty position block is treated as a closed file, which is created, opened, then closed
  // after the read; a file that was already open stays open.
  if (newind_.GetPosBlk(file).empty()) {
    newind_.CreateTab();
    newind_.OpenTab();
    opened = true;
  }
  std::string pos, keyRead;
  if (newind_.GetEqual(pos, 1, keys_.FormKey(1), keyRead) != 0)
    area_.AreaNewRecord(iTab);
  else
    area_.AreaSetPos(iTab, pos);
  if (opened) newind_.CloseTab();
  area_.g_iTab = saved;
}

}  // namespace ctb
