// The summary per declaration that the PDF of the report can append: how many fields the run's
// change list names in each section of each declaration, and how many of them a "Forza dati"
// mark kept. Read back from the change list file, so the run itself pays nothing for it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ctb {

struct SectionChanges {
  std::string Section;
  int64_t Fields = 0;  // rows of the change list
  int64_t Forced = 0;  // of which kept by a "Forza dati" mark
};

struct DeclarationChanges {
  std::string NumDich;
  std::string CodFisc;
  std::vector<SectionChanges> Sections;  // by section code
};

// Declarations by number, then fiscal code.
using ChangeSummary = std::vector<DeclarationChanges>;

// Splits the text of a change list into rows of cells: semicolons, double quotes around cells
// that hold a separator, a quote or a line end, CRLF or LF between rows.
std::vector<std::vector<std::string>> CsvRows(std::string_view text);

// The summary of a change list's text (UTF-8, header line first). False, with `error`, when the
// text is not a change list.
bool SummariseChangeList(std::string_view csv, ChangeSummary& summary, std::string& error);
// The same for the change list file at host path `csvPath`.
bool ReadChangeSummary(const std::string& csvPath, ChangeSummary& summary, std::string& error);

// The summary as lines of text (UTF-8) for the pages after the report's.
std::vector<std::string> ChangeSummaryLines(const ChangeSummary& summary);

}  // namespace ctb
