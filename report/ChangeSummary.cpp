/*
 * Reads a change list back into counts per declaration and per section, and formats them as
 * fixed-width text lines. CsvRows splits the text into cells. SummariseChangeList checks the
 * header and tallies rows in maps keyed by declaration number and fiscal code, then by section
 * code. ChangeSummaryLines lays the result out with a total per declaration and a grand total. The
 * order of the maps decides the order of declarations and sections in the output.
 */
#include "report/ChangeSummary.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "report/ChangeList.h"

namespace ctb {
namespace {

// The positions of the declaration, fiscal code, section and "Forza dati" columns in
// kChangeListHeader.
constexpr size_t kDeclarationColumn = 0, kCodFiscColumn = 1, kSectionColumn = 2, kForcedColumn = 9;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Well-formed UTF-8 without control characters: what the PDF can show.
bool PrintableUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t more = 0;
    if (c < 0x20 || c == 0x7F) return false;
    // Lead bytes C2–DF, E0–EF and F0–F4 announce one, two or three continuation bytes. C0, C1, F5
    // upward and stray continuation bytes fall to the last branch and are refused.
    if (c >= 0xC2 && c <= 0xDF) more = 1;
    else if (c >= 0xE0 && c <= 0xEF) more = 2;
    else if (c >= 0xF0 && c <= 0xF4) more = 3;
    else if (c >= 0x80) return false;
    // For a single byte this bound is never reached. For a longer sequence it refuses one that
    // would run past the end of the text.
    if (i + more >= text.size() + (more ? 0 : 1)) return false;
    for (size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    const auto next = more ? static_cast<unsigned char>(text[i + 1]) : 0x80;
    // The second byte's range rules out what the lead byte alone would allow: E0 80 80 is
    // overlong, and ED A0 80 is a surrogate.
    if ((c == 0xE0 && next < 0xA0) || (c == 0xED && next >= 0xA0) || (c == 0xF0 && next < 0x90) ||
        (c == 0xF4 && next >= 0x90))
      return false;  // overlong, surrogate or beyond U+10FFFF
    i += more + 1;
  }
  return true;
}

std::string Padded(const std::string& text, size_t width) {
  // Longer text is not cut, so it pushes the later columns to the right.
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string Line(const std::string& numDich, const std::string& codFisc, const std::string& section,
                 const std::string& fields, const std::string& forced) {
  char counts[48];
  // Counts are right-aligned in 8 and 17 characters, after name columns of 15, 18 and 8.
  std::snprintf(counts, sizeof counts, "%8s  %17s", fields.c_str(), forced.c_str());
  return Padded(numDich, 15) + Padded(codFisc, 18) + Padded(section, 8) + counts;
}

}  // namespace

std::vector<std::vector<std::string>> CsvRows(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Inside quotes every character, separators and line ends included, belongs to the cell. A
    // doubled quote gives one quote, and a lone quote ends the quoting.
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') cell += text[++i];
      else if (c == '"') quoted = false;
      else cell += c;
      continue;
    }
    // Marks that the current line holds something, so a text ending without a line end still
    // yields its last row. An empty text yields no rows.
    any = true;
    if (c == '"') {
      quoted = true;
    } else if (c == ';') {
      row.push_back(std::move(cell));
      cell.clear();
    } else if (c == '\n' || c == '\r') {
      // CRLF counts as one line end, and a lone CR or LF also ends a row. An empty line gives a
      // row of one empty cell.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(std::move(cell));
      cell.clear();
      rows.push_back(std::move(row));
      row.clear();
      any = false;
    } else {
      cell += c;
    }
  }
  if (any || quoted) {
    row.push_back(std::move(cell));
    rows.push_back(std::move(row));
  }
  return rows;
}


bool SummariseChangeList(std::string_view csv, ChangeSummary& summary, std::string& error) {
  summary.clear();
  if (csv.substr(0, kBom.size()) == kBom) csv.remove_prefix(kBom.size());
  std::vector<std::vector<std::string>> rows = CsvRows(csv);
  std::string header;
  // The header is rebuilt by joining its cells with semicolons, so it matches whether or not its
  // cells were quoted.
  for (size_t i = 0; !rows.empty() && i < rows[0].size(); ++i) header += (i ? ";" : "") + rows[0][i];
  if (header != kChangeListHeader) {
    error = "the file does not begin with the header of a change list";
    return false;
  }
  std::map<std::pair<std::string, std::string>, std::map<std::string, SectionChanges>> byDeclaration;
  for (size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    if (row.size() == 1 && row[0].empty()) continue;  // a blank line
    if (row.size() <= kForcedColumn) {
      // The row number counts the header as row 1. It equals the file's line number only while no
      // cell spans lines.
      error = "row " + std::to_string(r + 1) + " has " + std::to_string(row.size()) + " cells";
      return false;
    }
    // Only the three columns the summary prints are checked.
    for (size_t column : {kDeclarationColumn, kCodFiscColumn, kSectionColumn})
      if (!PrintableUtf8(row[column])) {
        error = "row " + std::to_string(r + 1) + " holds text that is not UTF-8";
        return false;
      }
    // Keys compare as strings, so declaration "10" sorts before "9". A section seen again adds to
    // the same counts.
    SectionChanges& s = byDeclaration[{row[kDeclarationColumn], row[kCodFiscColumn]}][row[kSectionColumn]];
    s.Section = row[kSectionColumn];
    ++s.Fields;
    // Only a cell of exactly "X" counts as forced, as RecordKept writes it.
    if (row[kForcedColumn] == "X") ++s.Forced;
  }
  for (auto& [key, sections] : byDeclaration) {
    DeclarationChanges d{key.first, key.second, {}};
    for (auto& [code, changes] : sections) d.Sections.push_back(std::move(changes));
    summary.push_back(std::move(d));
  }
  return true;
}

bool ReadChangeSummary(const std::string& csvPath, ChangeSummary& summary, std::string& error) {
  // Read in binary mode, so CRLF reaches CsvRows unchanged.
  std::ifstream in(csvPath, std::ios::binary);
  if (!in) {
    error = csvPath + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (!SummariseChangeList(text.str(), summary, error)) {
    error = csvPath + ": " + error;
    return false;
  }
  return true;
}

std::vector<std::string> ChangeSummaryLines(const ChangeSummary& summary) {
  std::vector<std::string> lines = {
      "RIEPILOGO DELLE MODIFICHE PER DICHIARAZIONE",
      "Campi scritti dal trasferimento per quadro (dall'elenco delle modifiche); Forza dati: valori "
      "dell'utente mantenuti",
      "",
      Line("Dichiarazione", "Codice fiscale", "Quadro", "Campi", "di cui Forza dati"),
      Line(std::string(13, '-'), std::string(16, '-'), std::string(6, '-'), std::string(8, '-'), std::string(17, '-'))};
  int64_t allFields = 0, allForced = 0;
  for (const DeclarationChanges& d : summary) {
    int64_t fields = 0, forced = 0;
    bool first = true;
    for (const SectionChanges& s : d.Sections) {
      // The declaration number and fiscal code appear only on the declaration's first section
      // line.
      lines.push_back(Line(first ? d.NumDich : "", first ? d.CodFisc : "", s.Section, std::to_string(s.Fields),
                           std::to_string(s.Forced)));
      first = false;
      fields += s.Fields;
      forced += s.Forced;
    }
    // A total line is added only when the declaration has more than one section.
    if (d.Sections.size() > 1) lines.push_back(Line("", "", "Totale", std::to_string(fields), std::to_string(forced)));
    allFields += fields;
    allForced += forced;
  }
  lines.push_back("");
  if (summary.empty()) {
    lines.push_back("Nessun campo modificato.");
  } else {
    lines.push_back("Dichiarazioni: " + std::to_string(summary.size()) + "   Campi: " + std::to_string(allFields) +
                    "   di cui Forza dati: " + std::to_string(allForced));
  }
  return lines;
}

}  // namespace ctb
