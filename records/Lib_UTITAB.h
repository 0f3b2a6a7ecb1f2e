// Row writers: the area of the current table written back as a new record (TabInsert) or over
// the record it was read from (TabUpdate), and all tables of the current form state at once
// (TabWriteForm). The derived fields are recomputed first; BufState 4 writes nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Lib_UTIWIN2.h"
#include "recordengine/Lib_CONFIND.h"
#include "recordengine/Lib_NEWIND.h"
#include "records/ClsFrm.h"
#include "records/GETASEC_.h"
#include "records/Lib_AREA.h"
#include "records/Lib_FORMKEY.h"

namespace ctb {

class Lib_UTITAB {
 public:
  // Insert under the next free progressive number, taken under lock (the locks module): given
  // the key group of the record followed by as many "9" as the progressive part is long;
  // answers the status.
  using InsertUnderLockFn = std::function<int16_t(const std::string& upperKey)>;

  Lib_UTITAB(Lib_UTIWIN2& utiwin, Lib_CONFIND& confind, Lib_AREA& area, Lib_FORMKEY& keys,
             Lib_NEWIND& newind, ClsFrm& frm, GETASEC_& derive, int16_t declTable = 1);

  void SetInsertUnderLock(InsertUnderLockFn fn) { insertUnderLock_ = std::move(fn); }

  // Inserts the area of g_iTab and keeps the position of the new record; AreaUpd is cleared
  // whatever the status. Answers the status (0 when nothing was written under BufState 4).
  int16_t TabInsert();
  // Rewrites the record at the area's position (90005 for an unchanged area without position,
  // 90001 when its key group changed since it was read). Answers the status.
  int16_t TabUpdate();
  // Writes the tables of ColTabDb by BufState (1: update the declaration, insert the others;
  // 2: update all), when any of them changed.
  void TabWriteForm();

 private:
  // Runs AreaIsUpd on every table of the list; true when any changed.
  bool AnyChanged();

  Lib_UTIWIN2& utiwin_;
  Lib_CONFIND& confind_;
  Lib_AREA& area_;
  Lib_FORMKEY& keys_;
  Lib_NEWIND& newind_;
  ClsFrm& frm_;
  GETASEC_& derive_;
  int16_t declTable_;
  InsertUnderLockFn insertUnderLock_;
};

}  // namespace ctb
