// Key values of the current table built from the key parts kept in its area (KeyPadre,
// KeyCustom, KeyMov), taken apart again, or cut out of the area's record image. Key 1 of
// every table begins with the key of its parent's record, so all records of one declaration
// share the declaration's key prefix.
#pragma once
#include <cstdint>
#include <string>

#include "recordengine/Lib_CONFIND.h"
#include "recordengine/RecordLayerAccess.h"
#include "records/Lib_AREA.h"

namespace ctb {

class Lib_FORMKEY : public RecordKeyBuilder {
 public:
  // Registers FormKey with the areas (AreaNewRecord builds key 1 through it) until destroyed.
  Lib_FORMKEY(Lib_CONFIND& confind, Lib_AREA& area, int16_t declTable = 1);
  ~Lib_FORMKEY();
  Lib_FORMKEY(const Lib_FORMKEY&) = delete;
  Lib_FORMKEY& operator=(const Lib_FORMKEY&) = delete;

  // Key iKey of g_iTab from the area's key parts; the special file indexes 1, 13, 30, 21, 31
  // and 74 have keys of their own. Empty for a key other than 1 of an ordinary file.
  std::string FormKey(int16_t iKey);
  // Parent part & custom part of g_iTab, refreshing KeyPadre and KeyCustom on the way.
  std::string FormKeyPrefix(int16_t iKey);
  // Full key 1 of the parent table's record from the parent's key parts; empty without parent.
  std::string FormKeyParent();
  // Number of parent segments P of key 1 of g_iTab, as two digits.
  std::string KeyParentSegs();
  // Key iKey of g_iTab cut out of the area's record image.
  std::string KeyFromRecord(int16_t iKey) override;
  // The parent part of key 1 cut out of the area's record image.
  std::string KeyParentFromRecord();
  // Parent part and custom part of a key-1 value of g_iTab (its progressive part dropped).
  std::string KeyGroup(const std::string& sKey);
  // The last segment (progressive part) of a key-1 value of g_iTab.
  std::string KeyMovPart(const std::string& sKey);
  // Length of the last segment of key 1 of iTab and the number of segments of key 1.
  void KeyMovInfo(int16_t iTab, int16_t& iLen, int16_t& iCount);

  // Custom code of a table: its ID_RACC, else its number in three digits.
  std::string CustomCode(int16_t iTab);
  // Number of parent segments P of key 1 of iTab.
  int16_t ParentSegCount(int16_t iTab);

 private:
  int16_t Flags(int16_t iTab) { return confind_.GETFLAGKEY(iTab); }

  Lib_CONFIND& confind_;
  Lib_AREA& area_;
  int16_t declTable_;
};

}  // namespace ctb
