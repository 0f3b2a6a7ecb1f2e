/*
 * Describes archive fields for the change list and caches every answer. Describe asks the
 * installation first. Only when that gives nothing does it build, once, an index from archive
 * fields to the export fields the section maps copy from. It then names the export file, followed
 * by the export field's installed description when there is one.
 */
#include "startup/ChangeListDescriptions.h"

#include "driver/ExportFiles.h"
#include "records/Lib_GETVET.h"
#include "sections/SectionMap.h"

namespace ctb {
namespace {

// Names the table as listed among the export files, or as "T" plus its number when not listed,
// e.g. 12 gives "T12".
std::string ExportFileName(int16_t table) {
  for (const ExportFile& f : ExportFilesCheckOrder())
    if (f.table == table) return f.name;
  return "T" + std::to_string(table);
}

}  // namespace

ChangeListDescriptions::ChangeListDescriptions(const Lib_GETVET& vectors, InstalledFn installed)
    : vectors_(vectors), installed_(std::move(installed)) {}

void ChangeListDescriptions::IndexSources() {
  indexed_ = true;
  for (const SectionMap* map : AllSectionMaps()) {
    // The export table's field numbers by position.
    std::map<int16_t, int16_t> fieldAt;
    // Maps each export field's position (Prg) to its field number, so that map entries, which give
    // source positions, can find the field.
    for (int16_t n = 1; n <= vectors_.VetNumFields(map->sourceTable); ++n) {
      FieldDesc d;
      if (vectors_.Descriptor(map->sourceTable, n, d)) fieldAt.emplace(d.Prg, n);
    }
    for (const MapEntry& e : map->entries) {
      if (e.field <= 0 || e.srcLen <= 0) continue;  // constants and registrations copy nothing
      // Entries whose source position matches no export field are skipped; when several entries
      // feed the same archive field, emplace keeps the first.
      auto at = fieldAt.find(e.srcPos);
      if (at != fieldAt.end())
        sources_.emplace(std::make_pair(e.table, e.field), std::make_pair(map->sourceTable, at->second));
    }
  }
}

std::string ChangeListDescriptions::Describe(int16_t table, int16_t field) {
  const auto key = std::make_pair(table, field);
  if (auto it = known_.find(key); it != known_.end()) return it->second;
  std::string text = installed_ ? installed_(table, field) : "";
  if (text.empty()) {
    if (!indexed_) IndexSources();
    if (auto source = sources_.find(key); source != sources_.end()) {
      const auto [exportTable, exportField] = source->second;
      const std::string exported = installed_ ? installed_(exportTable, exportField) : "";
      text = ExportFileName(exportTable) + (exported.empty() ? "" : ": " + exported);
    }
  }
  // Empty results are cached too, so a field nothing describes is not looked up again.
  known_.emplace(key, text);
  return text;
}

}  // namespace ctb
