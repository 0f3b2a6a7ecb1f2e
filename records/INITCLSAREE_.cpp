// Building and releasing the area set.
#include "records/INITCLSAREE_.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "records/Lib_AREA.h"

namespace ctb {

// Releases any existing areas first, so calling it again rebuilds the set instead of adding
// duplicates.
void Lib_AREA::AreasCreate() {
  AreasRelease();
  areas_.reserve(INITCLSAREE_::kAreaTables.size());
  for (int16_t t : INITCLSAREE_::kAreaTables) {
    auto area = std::make_unique<Area>();
    area->iTab = t;
    // A negative descriptor length is taken as 0, giving an empty store; the field count is
    // clamped into int16_t range for Init.
    const int16_t len = std::max<int16_t>(confind_.NRTABLEN(t), 0);
    const int32_t fields = getvet_.VetNumFields(t);
    area->store.assign(static_cast<size_t>(len), '\0');
    area->rs = std::make_unique<ClsRs>(utiwin_, &confind_, debug_);
    area->rs->Init(&area->store, len, t,
                   static_cast<int16_t>(std::clamp<int32_t>(fields, 0, std::numeric_limits<int16_t>::max())), 0);
    byNumber_[t] = areas_.size();
    areas_.push_back(std::move(area));
  }
  // The cache starts on the first table of the set, slot 1, matching AreaSetBufferAll(1) below.
  cacheArea_ = areas_.front()->rs.get();  // table 1
  cacheTab_ = INITCLSAREE_::kAreaTables.front();
  cacheBuffer_ = 1;
  AreaSetBufferAll(1);
}

void Lib_AREA::AreasRelease() {
  cacheArea_ = nullptr;
  cacheTab_ = 0;
  cacheBuffer_ = 0;
  byNumber_.clear();
  areas_.clear();
}

}  // namespace ctb
