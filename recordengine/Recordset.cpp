/*
 * Finds a field's position by a case-insensitive linear scan, answering the first match or -1.
 */
#include "recordengine/Recordset.h"

#include <strings.h>

namespace ctb {

int Recordset::FieldIndex(const std::string& name) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (strcasecmp(fields[i].name.c_str(), name.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace ctb
