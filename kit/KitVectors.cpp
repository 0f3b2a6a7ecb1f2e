/*
 * Builds the two binary vector files of one table set. VET holds one 8-byte descriptor per field
 * of the set's tables, in table order, after a descriptor 0 of zeros. ILI holds 999 pairs of
 * little-endian 32-bit integers: for table numbers 1 to 999, the index of the table's first
 * descriptor in VET and its field count. WriteVectors writes VET first, and writes ILI only when
 * VET succeeded.
 */
#include <cstdint>

#include "kit/KitWriters.h"

namespace ctb::kit {

namespace {

constexpr int kIndexEntries = 999;
constexpr uint8_t kAllTaxpayerKinds = 0x0F;

void PutI16(std::string& s, int16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void PutI32(std::string& s, int32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// Descriptor 0 of each file belongs to no table, so that no table of a set that is loaded
// after another one starts at index 0 (an index of 0 means "no fields" to the loader).
std::string VetImage(const std::string& set, const std::vector<TableDef>& tables) {
  // These eight zero bytes are descriptor 0, which is why IliImage starts counting at 1.
  std::string vet(8, '\0');
  for (const TableDef& t : tables) {
    if (t.set != set) continue;
    for (const FieldDef& f : t.fields) {
      vet.push_back(static_cast<char>(kAllTaxpayerKinds));
      PutI16(vet, f.number);
      vet.push_back(static_cast<char>(f.type));
      vet.push_back(static_cast<char>(f.len));
      vet.push_back(static_cast<char>(f.dec));
      PutI16(vet, f.pos);
    }
  }
  return vet;
}

std::string IliImage(const std::string& set, const std::vector<TableDef>& tables) {
  std::vector<std::pair<int32_t, int32_t>> index(kIndexEntries, {0, 0});
  int32_t next = 1;
  for (const TableDef& t : tables) {
    if (t.set != set) continue;
    const int32_t count = static_cast<int32_t>(t.fields.size());
    // Example: two tables with 3 and 2 fields get {1,3} and {4,2}. A table without fields, or
    // numbered outside 1..999, gets no entry but still advances next, so later indexes stay
    // aligned with VET.
    if (count > 0 && t.number >= 1 && t.number <= kIndexEntries) index[t.number - 1] = {next, count};
    next += count;
  }
  std::string ili;
  for (const auto& [first, count] : index) {
    PutI32(ili, first);
    PutI32(ili, count);
  }
  return ili;
}

std::string WriteVectors(const std::filesystem::path& dir, const std::string& set,
                         const std::vector<TableDef>& tables) {
  std::string err = WriteBytes(dir / ("VET_" + set + ".TAB"), VetImage(set, tables));
  if (err.empty()) err = WriteBytes(dir / ("ILI_" + set + ".TAB"), IliImage(set, tables));
  return err;
}

}  // namespace ctb::kit
