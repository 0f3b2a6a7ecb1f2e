// A record area bound to no table, large enough for any record: what a lookup of an area
// outside the area set falls back on, so that a fault in the set is reported, never a crash.
#pragma once
#include <string>

#include "records/ClsRs.h"

namespace ctb {

class SpareArea {
 public:
  explicit SpareArea(Lib_UTIWIN2& messages) : rs_(messages) { rs_.Init(&store_, kLength, 0, 0, 0); }
  SpareArea(const SpareArea&) = delete;
  SpareArea& operator=(const SpareArea&) = delete;
  ClsRs& Area() { return rs_; }

 private:
  static constexpr int16_t kLength = 8192;
  std::string store_ = std::string(kLength * ClsRs::kBuffers, '\0');
  ClsRs rs_;
};

}  // namespace ctb
