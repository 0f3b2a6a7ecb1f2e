/*
 * Parses one ColTabDb item as a 16-bit table number; leading blanks are skipped, and anything
 * after the digits is ignored ("12x" gives 12).
 */
#include "records/ClsFrm.h"

#include <charconv>

namespace ctb {

int16_t ClsFrm::ColTabDbTable(size_t i) const {
  if (i >= colTabDb_.size()) return 0;
  const std::string& text = colTabDb_[i];
  size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return 0;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value);
  if (ec != std::errc() || value < -32768 || value > 32767) return 0;
  return static_cast<int16_t>(value);
}

}  // namespace ctb
