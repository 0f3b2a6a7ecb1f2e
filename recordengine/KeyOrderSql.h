// The SQL text of lookups along a key path in (key, position) order, shared by the stores that
// keep record-manager files as SQL tables: one key column per key ("key0", ...), "pos" the
// record position, each lookup answering (pos, image, version, key) of one row.
#pragma once
#include <string>

#include "recordengine/StoreFile.h"

namespace ctb {

// The engine's KeyQuery in its order, then the seeks beside an anchor (key, position).
enum KeySeek { kqEqual, kqGreater, kqGreaterOrEqual, kqLessThan, kqLessOrEqual, kqFirst, kqLast,
               kqNext, kqPrevious, kqNextSame, kqPreviousSame, kqCount };
static_assert(kqEqual == static_cast<int>(KeyQuery::kEqual) && kqLast == static_cast<int>(KeyQuery::kLast));

inline KeySeek SeekOf(KeyQuery query) { return static_cast<KeySeek>(query); }

// "key0" for key 0.
inline std::string KeyColumn(int keyNo) { return "key" + std::to_string(keyNo); }

// The lookup `kind` on key keyNo: `fromWhere` is the FROM clause and any condition of the
// store's own ("FROM t WHERE " or "FROM t WHERE scope = $1 AND "); keyParam and posParam name
// the parameters of the key value and the anchor's position.
inline std::string KeyOrderSql(KeySeek kind, int keyNo, const std::string& fromWhere, const std::string& keyParam,
                               const std::string& posParam) {
  const std::string k = KeyColumn(keyNo);
  const std::string select = "SELECT pos, image, version, " + k + " " + fromWhere;
  const std::string up = " ORDER BY " + k + ", pos LIMIT 1";
  const std::string down = " ORDER BY " + k + " DESC, pos DESC LIMIT 1";
  const std::string anchor = "(" + keyParam + ", " + posParam + ")";
  switch (kind) {
    case kqEqual: return select + k + " = " + keyParam + up;
    case kqGreater: return select + k + " > " + keyParam + up;
    case kqGreaterOrEqual: return select + k + " >= " + keyParam + up;
    case kqLessThan: return select + k + " < " + keyParam + down;
    case kqLessOrEqual: return select + k + " <= " + keyParam + down;
    case kqFirst: return select + k + " IS NOT NULL" + up;
    case kqLast: return select + k + " IS NOT NULL" + down;
    case kqNext: return select + "(" + k + ", pos) > " + anchor + up;
    case kqPrevious: return select + "(" + k + ", pos) < " + anchor + down;
    case kqNextSame: return select + k + " = " + keyParam + " AND pos > " + posParam + up;
    case kqPreviousSame: return select + k + " = " + keyParam + " AND pos < " + posParam + down;
    case kqCount: break;
  }
  return {};
}

}  // namespace ctb
