// The reference data that the kit carries with it: the Italian regions and provinces, as the
// CSV texts of the project's data folder (UTF-8), and a reader for such texts.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace ctb::kit {

// "region_number,region_name" and one line per region.
std::string_view RegionsCsv();
// "province_code,region_number,province_name" and one line per province.
std::string_view ProvincesCsv();

using CsvRow = std::vector<std::string>;

// Reads a CSV text of plain fields (no quoting) whose first line is `header`; every row must
// have as many fields as the header. Returns the rows after the header, or nothing with
// `error` set.
std::vector<CsvRow> ReadCsv(std::string_view text, std::string_view header, std::string& error);

}  // namespace ctb::kit
