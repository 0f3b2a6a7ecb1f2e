// The "Descrizione" of a field of the archives in the change list: the installation's own
// description when its field descriptions (TABTRAK.XML) list the field, else the description
// of the export field that the section maps copy into it, with its export file
// ("IMP-QUAC: Importo (colonne 45-59)").
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace ctb {

class Lib_GETVET;

class ChangeListDescriptions {
 public:
  // `installed` answers the installation's description of a field ("" when it has none).
  using InstalledFn = std::function<std::string(int16_t table, int16_t field)>;
  ChangeListDescriptions(const Lib_GETVET& vectors, InstalledFn installed);

  // Windows-1252, as the installation's texts; "" when nothing describes the field.
  std::string Describe(int16_t table, int16_t field);

 private:
  // Archive field -> the export table and field number that a map copies into it.
  void IndexSources();

  const Lib_GETVET& vectors_;
  InstalledFn installed_;
  bool indexed_ = false;
  std::map<std::pair<int16_t, int16_t>, std::pair<int16_t, int16_t>> sources_;
  std::map<std::pair<int16_t, int16_t>, std::string> known_;
};

}  // namespace ctb
