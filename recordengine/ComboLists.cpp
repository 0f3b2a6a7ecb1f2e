/*
 * Binary search by Key with std::lower_bound, so lists must be sorted by Key in byte order; no
 * exact match gives nullptr.
 */
#include "recordengine/ComboLists.h"

#include <algorithm>

namespace ctb {

const ComboList* FindComboList(const std::vector<ComboList>& lists, const std::string& sKey) {
  auto it = std::lower_bound(lists.begin(), lists.end(), sKey,
                             [](const ComboList& l, const std::string& k) { return l.Key < k; });
  return it != lists.end() && it->Key == sKey ? &*it : nullptr;
}

}  // namespace ctb
