// The export files of a generated company: one record per declaration in each export file,
// fiscal codes 00010000001 upwards, the year 2023, taxpayer and accounting kind 0 in the identity
// records and a few amounts (drawn from `seed`) in the first columns of every other record.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "driver/ExportFiles.h"
#include "recordengine/Lib_CONFIND.h"

namespace ctb::bench {

// Writes the files into `folder` (replacing any there); answers the records written.
inline int64_t WriteGeneratedExports(const std::filesystem::path& folder, Lib_CONFIND& confind, int declarations,
                                     unsigned seed) {
  std::mt19937 rng(seed);
  int64_t records = 0;
  for (const ExportFile& f : ExportFilesCheckOrder()) {
    const int length = confind.NRTABLEN(f.table);
    std::ofstream out(folder / f.name, std::ios::binary | std::ios::trunc);
    for (int i = 1; i <= declarations; ++i) {
      std::string r(static_cast<size_t>(length), ' ');
      char code[32];
      std::snprintf(code, sizeof code, "%011d", 10000000 + i);
      r.replace(3, 11, code);
      r.replace(20, 8, "01012023");
      r.replace(28, 8, "31122023");
      if (f.table == 801) {
        r[48] = '0';
        r[49] = '0';
      } else {
        for (int a = 0; a < 4 && 37 + 12 * (a + 1) <= length; ++a) {
          const std::string v = std::to_string(rng() % 100000) + ".50";
          r.replace(37 + 12 * a + (12 - v.size()), v.size(), v);
        }
      }
      out << r << "\r\n";
      ++records;
    }
  }
  return records;
}

}  // namespace ctb::bench
