/*
 * Builds the lines of the 130-column transfer report and appends them to a file. ReportLines
 * chooses a layout by outcome. The header gives five lines: the title with date and time, the
 * legend, a rule, the column heads and a rule. Outcomes 6 and 9 give one file-level line, and
 * every other outcome is looked up in kRecordOutcomes. TransferReport maps the Windows path to a
 * host path through PathMap and appends each line with CR LF through WholeLineFile. It remembers
 * any failed append until Close reports it, so the calls go Create, then WriteReportLine as often
 * as needed, then Close.
 */
#include "report/TransferReport.h"

#include <array>
#include <cstdio>

#include "platform/TextTrim.h"
#include "report/FormatMask.h"

namespace ctb {
namespace {

struct SectionEntry {
  std::string_view code;
  std::string_view text;
};

// Section codes of the driver and the text of the section column.
constexpr std::array<SectionEntry, 34> kSections{{
    {"A", "Anagrafica"},        {"C", "Plusvalenze"},       {"D", "Sopravvenienze"},
    {"F", "Spese piu' es."},    {"G", "Spese pubbl."},      {"I", "Spese studi/ric."},
    {"J", "Spese Man./rip."},   {"K", "Contributi"},        {"L", "Comp.amm no cor."},
    {"M", "Oneri non pag."},    {"N", "Amm./Acc.ti imp."},  {"O", "Sp. comp. neg."},
    {"P", "Dividendi"},         {"Q", "Ex quadro EC"},      {"S", "Rivalutazioni"},
    {"TC", "Redditi SC"},       {"UC", "IRAP SC"},          {"UP", "IRAP SP"},
    {"V", "Riepilogo"},         {"c", "Lease-back"},        {"l", "Comp. amm. corr."},
    {"m", "Oneri pagati"},      {"p", "U/P su cambi"},      {"s", "Verifica operat."},
    {"r", "Autotr. art. 95"},   {"o", "Erog. liberali"},    {"VF", "Conf./Rinunzie"},
    {"AO", "Quadro RS"},        {"IS", "IS Sez. X"},        {"ER", "Erog. lib."},
    {"AD", "Altri dati"},       {"AC", "ACE"},              {"SO", "SP ordinario"},
    {"SS", "SP semplificato"},
}};

struct OutcomeEntry {
  int outcome;
  bool transferred;    // "X" in the X column
  bool numbered;       // declaration number shown, else "------"
  std::string_view text;  // 61 columns
};

// The reason column of a transferred record: a bar, 59 blanks and a bar, so even a line without a
// reason reaches 130 columns.
constexpr std::string_view kBlankOutcome =
    "|                                                           |";

// Searched by outcome, and the first match is used; `transferred` fills the X column and
// `numbered` chooses between the six-digit number and dashes. Outcomes 0, 6 and 9 are absent
// because ReportLines handles them before reaching this table.
constexpr std::array<OutcomeEntry, 12> kRecordOutcomes{{
    {kReportTransferred, true, true, kBlankOutcome},
    {kReportUserActive, false, true, "|Altro utente attivo                                        |"},
    {kReportClosed, false, true, "|Dichiarazione chiusa                                       |"},
    {kReportNoDeclaration, false, false, "|Dichiarazione inesistente in archivio IMPOSTE              |"},
    {kReportOrdinary, false, true, "|Contabilita' ordinaria                                     |"},
    {kReportSimplified, false, true, "|Contabilita' semplificata                                  |"},
    {kReportSimplifiedSc, false, false, "|Contabilita' semplificata non possibile per Redditi SC     |"},
    {kReportTaxpayerKind, false, true, "|Tipo contribuente <> da Redditi SC                         |"},
    {kReportTaxationDiffers, true, true, "|Campo/i tassazione <> da quello/i gia' presente/i          |"},
    {kReportNegative, false, true, ""},  // text built from the field description
    {kReportArchiveError, false, true, "|Errore in archivio: record non trasferito                  |"},
    {kReportListFull, false, true, "|Elenco pieno: riga oltre il massimo, non trasferita        |"},
}};

constexpr std::string_view kFileExtensionText =
    "|Nome file sequenziali con estensione                       |";
constexpr std::string_view kConversionText =
    "|E' necessario eseguire la conversione                      |";

// Column bounds shared by every line: 67 columns of record data, the X column between bars, then
// 61 columns of text, 130 in all.
constexpr std::string_view kRule =
    "+-------+----------+----------+-+-----------------+----------------+-+"
    "-----------------------------------------------------------+";
constexpr std::string_view kColumnHeads =
    "| DICH. | INI. ES. | FIN. ES. |S|CODICE FISCALE   |*               |X|"
    "MANCATO RECUPERO: QUADRI NON INSERITI/NON AGGIORNATI       |";
constexpr std::string_view kLegend =
    " * = DATI RECUPERATI  X = RECUPERO DATI ESEGUITO  S = SIMULAZIONE";

// Left-justified in exactly `width` columns: padded with spaces or cut.
std::string Fit(std::string_view text, size_t width) {
  // Example: Fit("ABC", 5) gives "ABC  " and Fit("ABCDEFG", 5) gives "ABCDE", so the separators
  // around the result never move.
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// Six digits with leading zeros; a number that six digits cannot hold shows as "******"
// rather than breaking the columns.
std::string DeclarationNumber(int32_t number) {
  // Example: 42 gives "000042", while -1 and 1000000 give "******"; eight bytes hold six digits
  // and the terminator.
  if (number < 0 || number > 999999) return "******";
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%06d", static_cast<int>(number));
  return buffer;
}

std::string SColumn(std::string_view flagS) {
  // Only the first character of the trimmed flag is kept, and a blank flag gives one space, so the
  // S column is always one wide.
  std::string trimmed = TrimBlanks(flagS);
  return trimmed.empty() ? " " : trimmed.substr(0, 1);
}

// Columns 1 to 67: number, fiscal year, S flag, fiscal code and section.
std::string RecordColumns(std::string_view number, const ReportRecordData& record,
                          std::string_view codFisc, std::string_view sectionText) {
  // Widths 2 + 6 + 1 + 10 + 1 + 10 + 1 + 1 + 1 + 17 + 1 + 16 = 67; ReportLines then adds 2 for the
  // X column and 61 for the text, giving 130.
  std::string line = "| ";
  line += number;
  line += '|';
  line += ReportDate(record.InizioEs);
  line += '|';
  line += ReportDate(record.FineEs);
  line += '|';
  line += SColumn(record.FlagS);
  line += '|';
  line += Fit(codFisc, 17);
  line += '|';
  line += Fit(sectionText, 16);
  return line;
}

std::string FileLevelLine(std::string_view text, const ReportRecordData& record) {
  // The same 67 columns as RecordColumns, with dashes for the number and blank S, fiscal code and
  // section columns; the "| " leaves the X column empty before the 61-column text.
  std::string line = "| ------|";
  line += ReportDate(record.InizioEs);
  line += '|';
  line += ReportDate(record.FineEs);
  line += "| |";
  line += std::string(17, ' ');
  line += '|';
  line += std::string(16, ' ');
  line += "| ";
  line += text;
  return line;
}

std::string NegativeFieldText(std::string_view fieldName) {
  // Cut to 60 and closed with a bar, giving the 61 columns of the reason, so a long field name
  // loses its end but never the bar. Example: " IMPORTO " gives "|Campo 'IMPORTO' negativo."
  // padded to 60, then "|".
  return Fit("|Campo '" + TrimBlanks(fieldName) + "' negativo.", 60) + "|";
}

std::vector<std::string> HeaderLines(const std::tm& now) {
  char date[48], time[32];
  std::snprintf(date, sizeof date, "%02d/%02d/%04d", now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
  std::snprintf(time, sizeof time, "%02d:%02d", now.tm_hour, now.tm_min);
  // The 40-character title is followed by 61 blanks, which SimulationTitle partly overwrites, and
  // then the date and time of `now`.
  std::string title = " RECUPERO DEI DATI DA CONTABILITA'/PAGHE" + std::string(61, ' ') + "DATA: " +
                      date + " ORA: " + time;
  return {title, Fit(kLegend, kReportWidth), std::string(kRule), std::string(kColumnHeads),
          std::string(kRule)};
}

std::tm LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the local struct rather than the shared buffer of localtime.
  localtime_r(&t, &local);
  return local;
}

}  // namespace

std::string SimulationTitle(const std::string& title) {
  constexpr std::string_view kTitle = " RECUPERO DEI DATI DA CONTABILITA'/PAGHE";
  constexpr std::string_view kMark = "  S = SIMULAZIONE: ARCHIVI NON MODIFICATI";
  // Titles shorter than 81 characters come back unchanged. Otherwise the 41-character mark
  // replaces the first 41 of the 61 blanks after the 40-character title, so the date and time keep
  // their columns.
  if (title.size() < kTitle.size() + kMark.size()) return title;
  return std::string(kTitle) + std::string(kMark) + title.substr(kTitle.size() + kMark.size());
}

std::string ReportSectionText(std::string_view sectionCode) {
  // Linear search with exact, case-sensitive comparison; an unknown code comes back as it is and
  // is later cut to the 16 columns of the section column.
  for (const SectionEntry& entry : kSections)
    if (entry.code == sectionCode) return std::string(entry.text);
  return std::string(sectionCode);
}

std::string ReportDate(std::string_view ddmmyyyy) { return FormatMask(ddmmyyyy, "##/##/####"); }

std::vector<std::string> ReportLines(int32_t number, int outcome, std::string_view sectionCode,
                                     std::string_view codFisc, std::string_view fieldName,
                                     const ReportRecordData& record, const std::tm& now) {
  // Header and file-level outcomes are not in kRecordOutcomes, so they are tested first; an
  // outcome found nowhere gives no lines, and WriteReportLine then writes nothing.
  if (outcome == kReportHeader) return HeaderLines(now);
  if (outcome == kReportFileExtension) return {FileLevelLine(kFileExtensionText, record)};
  if (outcome == kReportConversion) return {FileLevelLine(kConversionText, record)};
  for (const OutcomeEntry& entry : kRecordOutcomes) {
    if (entry.outcome != outcome) continue;
    std::string line = RecordColumns(entry.numbered ? DeclarationNumber(number) : "------", record,
                                     codFisc, ReportSectionText(sectionCode));
    line += entry.transferred ? "|X" : "| ";
    // Outcome 13 has empty text in the table, and its reason is built from the field name instead.
    line += outcome == kReportNegative ? NegativeFieldText(fieldName) : std::string(entry.text);
    return {line};
  }
  return {};
}

// Now defaults to the local clock, and paths_ is held by reference, so the PathMap must outlive
// the report.
TransferReport::TransferReport(const PathMap& paths) : Now(LocalNow), paths_(paths) {}

bool TransferReport::Create(const std::string& winPath) {
  // A report that is still open is closed first, its result is dropped and failed_ is reset, so
  // failures of an earlier report never affect this one.
  Close();
  failed_ = false;
  winPath_ = winPath;
  hostPath_ = paths_.Host(winPath);
  // A Windows path the map cannot translate leaves the file closed, so later WriteReportLine calls
  // do nothing.
  if (hostPath_.empty()) return false;
  return file_.Create(hostPath_);
}

void TransferReport::WriteReportLine(int32_t number, int outcome, const std::string& sectionCode,
                                     const std::string& codFisc, const std::string& fieldName,
                                     const ReportRecordData& record) {
  if (!file_.IsOpen()) return;
  std::vector<std::string> lines = ReportLines(number, outcome, sectionCode, codFisc, fieldName, record, Now());
  // Only the first header line is replaced, and only in a simulated run.
  if (outcome == kReportHeader && Simulation && !lines.empty()) lines[0] = SimulationTitle(lines[0]);
  // Line by line, each written whole or not at all.
  for (const std::string& line : lines)
    if (!file_.Append(line + "\r\n")) failed_ = true;
}

bool TransferReport::Close() {
  // A failed close also counts as a failure; closing a file that was never opened succeeds, so the
  // result then reflects only earlier writes.
  if (!file_.Close()) failed_ = true;
  return !failed_;
}

}  // namespace ctb
