/*
 * Builds and takes apart key values of the table in g_iTab, reading key layouts from the segment
 * descriptors in confind and key parts from the areas. The constructor registers FormKey as the
 * areas' key callback and the destructor removes it, so AreaNewRecord gets a key 1 only while an
 * instance lives. A key 1 is the table's KeyPadre (refreshed from the parent's full key when there
 * is a parent), then its custom code when DEF bit 2 is set, then its progressive number when bit 4
 * is set; ParentSegCount, KeyGroup and KeyMovPart count segments in that order.
 */
#include "records/Lib_FORMKEY.h"

#include <algorithm>
#include <cstdio>

#include "recordengine/KeySegments.h"

namespace ctb {
namespace {

constexpr int16_t kCustomPart = 2;  // DEF bit: keys carry a table code after the parent part
constexpr int16_t kMovPart = 4;     // DEF bit: keys end in a progressive number

std::string ThreeDigits(int16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", static_cast<int>(value));
  return text;
}

std::string CutFromImage(const std::string& image, int16_t pos, int16_t len) {
  if (pos < 1 || len <= 0 || static_cast<size_t>(pos) > image.size()) return {};
  return image.substr(pos - 1, len);
}

}  // namespace

Lib_FORMKEY::Lib_FORMKEY(Lib_CONFIND& confind, Lib_AREA& area, int16_t declTable)
    : confind_(confind), area_(area), declTable_(declTable) {
  area_.SetFormKey([this](int16_t iKey) { return FormKey(iKey); });
}

Lib_FORMKEY::~Lib_FORMKEY() { area_.SetFormKey(nullptr); }

std::string Lib_FORMKEY::FormKey(int16_t iKey) {
  const int16_t tab = area_.g_iTab;
  switch (confind_.NRTABIDX(tab)) {
    case 1:
      return area_.AreaGetKeyPadre(declTable_);
    case 13:
    case 30:
      return area_.AreaGetKeyPadre(tab);
    case 21:
    case 31:
      // Table 5 here gives "005", whatever iKey is.
      return ThreeDigits(tab);
    case 74:
      return "071";
    default:
      break;
  }
  if (iKey != 1) return {};
  std::string key = FormKeyPrefix(1);
  if (Flags(tab) & kMovPart) key += area_.AreaGetKeyMov(tab);
  return key;
}

std::string Lib_FORMKEY::FormKeyPrefix(int16_t /*iKey*/) {
  const int16_t tab = area_.g_iTab;
  std::string parent = FormKeyParent();
  // Without a parent the KeyPadre already in the area is kept and used.
  if (!parent.empty()) area_.AreaSetKeyPadre(tab, parent);
  std::string result = area_.AreaGetKeyPadre(tab);
  if (Flags(tab) & kCustomPart) {
    std::string custom = CustomCode(tab);
    area_.AreaSetKeyCustom(tab, custom);
    result += custom;
  }
  return result;
}

std::string Lib_FORMKEY::FormKeyParent() {
  const int16_t parent = confind_.GETPADRE(area_.g_iTab);
  if (parent <= 0) return {};
  std::string key = area_.AreaGetKeyPadre(parent);
  const int16_t flags = Flags(parent);
  if (flags & kCustomPart) key += area_.AreaGetKeyCustom(parent);
  if (flags & kMovPart) key += area_.AreaGetKeyMov(parent);
  return key;
}

int16_t Lib_FORMKEY::ParentSegCount(int16_t iTab) {
  const int16_t flags = Flags(iTab);
  // Parent segments are key 1's segments less one for each of the custom and progressive parts: 5
  // segments with both bits set leave 3.
  int16_t count = KeySegmentCount(confind_, confind_.NRTABIDX(iTab), 1);
  if (flags & kCustomPart) --count;
  if (flags & kMovPart) --count;
  return count;
}

std::string Lib_FORMKEY::KeyParentSegs() {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(ParentSegCount(area_.g_iTab)));
  return text;
}

std::string Lib_FORMKEY::KeyFromRecord(int16_t iKey) {
  const int16_t tab = area_.g_iTab;
  const std::string image = area_.AreaGetValue(tab);
  std::string key;
  for (const DesSegRec& seg : KeySegments(confind_, confind_.NRTABIDX(tab), iKey))
    key += CutFromImage(image, seg.POS, seg.LEN);
  return key;
}

std::string Lib_FORMKEY::KeyParentFromRecord() {
  const int16_t tab = area_.g_iTab;
  const int16_t parentSegs = ParentSegCount(tab);
  const std::string image = area_.AreaGetValue(tab);
  std::vector<DesSegRec> segs = KeySegments(confind_, confind_.NRTABIDX(tab), 1);
  std::string key;
  for (int16_t i = 0; i < parentSegs && i < static_cast<int16_t>(segs.size()); ++i)
    key += CutFromImage(image, segs[i].POS, segs[i].LEN);
  return key;
}

std::string Lib_FORMKEY::KeyGroup(const std::string& sKey) {
  const int16_t tab = area_.g_iTab;
  const int16_t parentSegs = ParentSegCount(tab);
  std::vector<DesSegRec> segs = KeySegments(confind_, confind_.NRTABIDX(tab), 1);
  size_t length = 0;
  int16_t i = 0;
  for (; i < parentSegs && i < static_cast<int16_t>(segs.size()); ++i) length += segs[i].LEN;
  // The segment right after the parent ones is the custom part: parent lengths 6 and 3 plus a
  // custom length 3 keep the first 12 characters.
  if ((Flags(tab) & kCustomPart) && i < static_cast<int16_t>(segs.size())) length += segs[i].LEN;
  return sKey.substr(0, std::min(length, sKey.size()));
}

std::string Lib_FORMKEY::KeyMovPart(const std::string& sKey) {
  std::vector<DesSegRec> segs = KeySegments(confind_, confind_.NRTABIDX(area_.g_iTab), 1);
  if (segs.empty()) return {};
  const size_t n = std::max<int16_t>(segs.back().LEN, 0);
  // Taken from the right end; a key no longer than the last segment comes back whole.
  return n >= sKey.size() ? sKey : sKey.substr(sKey.size() - n);
}

void Lib_FORMKEY::KeyMovInfo(int16_t iTab, int16_t& iLen, int16_t& iCount) {
  const int16_t file = confind_.NRTABIDX(iTab);
  std::vector<DesSegRec> segs = KeySegments(confind_, file, 1);
  iLen = segs.empty() ? 0 : segs.back().LEN;
  iCount = KeySegmentCount(confind_, file, 1);
}

std::string Lib_FORMKEY::CustomCode(int16_t iTab) {
  const TreeRec* row = confind_.TreeRow(iTab);
  // No tree row or an empty ID_RACC falls back to the three-digit table number.
  if (row && !row->ID_RACC.empty()) return row->ID_RACC;
  return ThreeDigits(iTab);
}

}  // namespace ctb
