/*
 * Strips the flag value from a field type code: 30 stays 30, 75 gives 25, 152 gives 52 and 200
 * gives 0.
 */
#include "recordengine/RecordLayerAccess.h"

namespace ctb {

int16_t FieldVectors::TypeBase(int16_t iTipo) {
  if (iTipo < 50) return iTipo;
  if (iTipo == 50 || iTipo == 100 || iTipo == 200) return 0;
  if (iTipo < 100) return static_cast<int16_t>(iTipo - 50);
  if (iTipo < 200) return static_cast<int16_t>(iTipo - 100);
  return static_cast<int16_t>(iTipo - 200);
}

}  // namespace ctb
