// Sample export files of a demo company: all 33 files that the accounting procedure leaves for
// the transfer, with taxpayers of every kind, so that a demo run shows every route and the
// usual outcomes. Records follow the export layouts of the kit (TCO set): L bytes of Windows-1252
// text and CR LF, L being the table's record length; the data are fixed, so two runs give the
// same bytes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/Kit.h"

namespace ctb::kit {

// Folder of the samples on the kit's drive, and the same as command-line field 3 ("~" for the
// space): "C:\EXPORT DEMO" and "C\EXPORT~DEMO".
std::string SampleExportWinPath(const KitOptions& options);
std::string SampleExportField(const KitOptions& options);
std::filesystem::path SampleExportHostDir(const std::filesystem::path& root, const KitOptions& options);

struct SampleTaxpayer {
  std::string fiscalCode;   // 16 characters
  int kind;                 // taxpayer kind: 0 Redditi SC, 2, 3
  int accounting;           // 0 ordinary, 1 simplified
  std::string start, end;   // ddmmyyyy, blank for the default year
  char flagS;               // 'X' or ' '
  bool hasIdentity;         // has an IMP-ANA record
  std::string name;         // UTF-8
  std::string province;     // of the first address
  std::string what;         // what the demo shows with it
};

// The taxpayers of the demo company, in the order their records appear.
const std::vector<SampleTaxpayer>& SampleTaxpayers();

// Check character of an Italian personal fiscal code from its first 15 characters; 0 when
// they are not a code's characters.
char FiscalCodeCheckChar(const std::string& first15);

// The records of one export file (without CR LF), for a record length `length`. Empty with
// `error` set when the maps read beyond `length`.
std::vector<std::string> SampleRecords(int16_t table, int length, std::string& error);

// Writes the 33 files into a host folder (created when missing; the files are replaced).
// "" or the reason of a failure.
std::string WriteSampleExportFiles(const std::filesystem::path& hostFolder);

// Writes them into the installation's sample folder (SampleExportHostDir).
std::string WriteSampleExports(const std::filesystem::path& root, const KitOptions& options);

}  // namespace ctb::kit
