#include "records/Lib_GETKEY.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recordengine/KeySegments.h"

namespace ctb {
namespace {

constexpr int16_t kCustomPart = 2;
constexpr int16_t kMovPart = 4;

int32_t AllNines(int16_t digits) {
  int32_t value = 0;
  for (int16_t i = 0; i < std::min<int16_t>(digits, 9); ++i) value = value * 10 + 9;
  return value;
}

// The number written in a text of digits; 0 when it holds none.
int32_t DigitsValue(const std::string& text) { return std::atoi(text.c_str()); }

}  // namespace

Lib_GETKEY::Lib_GETKEY(Lib_CONFIND& confind, Lib_AREA& area, Lib_FORMKEY& keys, Lib_NEWIND& newind)
    : confind_(confind), area_(area), keys_(keys), newind_(newind) {}

void Lib_GETKEY::GetKeyEqual(int16_t iKey, int16_t& bNotFound) {
  bNotFound = 0;
  const int16_t tab = area_.g_iTab;
  if (area_.AreaHasPos(tab)) return;
  const std::string key = keys_.FormKey(iKey);
  std::string pos, keyRead;
  const int16_t status = newind_.GetEqual(pos, iKey, key, keyRead);
  // The key as it was sent: cut, or padded with NULs, to the key's length.
  std::string asked = key;
  asked.resize(std::max<int16_t>(confind_.KeyLength(confind_.NRTABIDX(tab), iKey), 0), '\0');
  if (status != 0 || keyRead != asked) {
    bNotFound = 1;
    area_.AreaResetUpd(tab);
    area_.AreaResetPos(tab);
    area_.AreaNewRecord(tab);
    return;
  }
  area_.AreaResetUpd(tab);
  area_.AreaSetPos(tab, pos);
}

bool Lib_GETKEY::NextKeyMov(int16_t iTab) {
  const int16_t flags = confind_.GETFLAGKEY(iTab);
  const std::vector<DesSegRec> segs = KeySegments(confind_, confind_.NRTABIDX(iTab), 1);
  const int16_t parentSegs = std::max<int16_t>(keys_.ParentSegCount(iTab), 0);
  size_t start = 1;  // 1-based start of the progressive part in key 1
  size_t index = 0;
  for (; index < static_cast<size_t>(parentSegs) && index < segs.size(); ++index)
    start += segs[index].LEN;
  if ((flags & kCustomPart) && index < segs.size()) start += segs[index++].LEN;
  const int16_t digits = ((flags & kMovPart) && index < segs.size()) ? segs[index].LEN : 0;

  std::string pos, keyRead;
  if (newind_.GetFirst(pos, 1, keyRead) != 0) {
    area_.AreaSetKeyMov(iTab, 1);
    return true;
  }
  area_.AreaSetKeyMov(iTab, AllNines(digits));
  const std::string key = keys_.FormKey(1);
  std::string found;
  const int16_t status = newind_.GetLessOrEqualKey(1, key, found);
  if (status == 0 && !found.empty() && keys_.KeyGroup(found) == keys_.KeyGroup(key)) {
    const std::string part = start - 1 < found.size() ? found.substr(start - 1, digits) : "";
    const int32_t last = DigitsValue(part);
    // The highest number is taken: the next one does not fit in the key's digits.
    if (digits > 0 && last >= AllNines(digits)) return false;
    area_.AreaSetKeyMov(iTab, last + 1);
  } else {
    area_.AreaSetKeyMov(iTab, 1);
  }
  return true;
}

}  // namespace ctb
