/*
 * Checks how a transfer report is built and written. ReportLines turns one outcome of a record
 * into fixed-width text lines with these columns, each padded or cut to size: number, start and
 * end of the year, S flag, fiscal code, section text, X mark and message. ReportSectionText
 * supplies the section names and FormatMask the date and number forms. The TransferReportFile
 * fixture maps drive C to a temporary folder and checks that TransferReport creates IMPOR files
 * holding those same lines, each ending in CRLF, with their bytes kept as given.
 */
#include "report/TransferReport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "report/FormatMask.h"

namespace ctb {
namespace {

// Start date, end date and S flag of a record; the dates appear in the line as 01/01/2023 and
// 31/12/2023.
const ReportRecordData kYear2023{"01012023", "31122023", ""};

// A fixed time, 5 March 2024 at 09:07, so the header lines have a known date and time.
std::tm Noon() {
  std::tm t{};
  t.tm_mday = 5;
  t.tm_mon = 2;  // March
  t.tm_year = 2024 - 1900;
  t.tm_hour = 9;
  t.tm_min = 7;
  return t;
}

std::string Line(int32_t number, int outcome, std::string_view section, std::string_view codFisc,
                 std::string_view fieldName = "", const ReportRecordData& record = kYear2023) {
  // Each outcome other than the header should give exactly one line. An empty result yields "", so
  // the comparison fails in the caller instead of indexing an empty vector.
  std::vector<std::string> lines = ReportLines(number, outcome, section, codFisc, fieldName, record, Noon());
  EXPECT_EQ(lines.size(), 1u);
  return lines.empty() ? "" : lines[0];
}

TEST(TransferReportLine, TransferredPlusvalenzeRecord) {
  // Number 12 is right-aligned in six columns, section code C becomes Plusvalenze, and a
  // transferred record gets X with an empty message.
  EXPECT_EQ(Line(12, kReportTransferred, "C", "01234567890      "),
            "| 000012|01/01/2023|31/12/2023| |01234567890      |Plusvalenze     |X|"
            "                                                           |");
}

TEST(TransferReportLine, ExportFileWithExtensionBeforeAnyRecord) {
  // Number 0 shows as dashes, and an empty record leaves both date columns blank.
  EXPECT_EQ(Line(0, kReportFileExtension, "", "", "", ReportRecordData{}),
            "| ------|          |          | |                 |                | |"
            "Nome file sequenziali con estensione                       |");
}

TEST(TransferReportLine, EveryOutcome) {
  struct Case {
    int outcome;
    std::string expected;
  };
  // The columns from the first date to the section text, the same in every case; the S flag "  S "
  // is trimmed to S.
  const std::string head = "|01/01/2023|31/12/2023|S|RSSMRA80A01H501U |Dividendi       ";
  const Case cases[] = {
      {1, "| 000123" + head + "|X|                                                           |"},
      {2, "| 000123" + head + "| |Altro utente attivo                                        |"},
      {4, "| 000123" + head + "| |Dichiarazione chiusa                                       |"},
      {5, "| ------" + head + "| |Dichiarazione inesistente in archivio IMPOSTE              |"},
      {7, "| 000123" + head + "| |Contabilita' ordinaria                                     |"},
      {8, "| 000123" + head + "| |Contabilita' semplificata                                  |"},
      {10, "| ------" + head + "| |Contabilita' semplificata non possibile per Redditi SC     |"},
      {12, "| 000123" + head + "| |Tipo contribuente <> da Redditi SC                         |"},
      {13, "| 000123" + head + "| |Campo 'Ricavi' negativo.                                   |"},
      {90, "| 000123" + head + "|X|Campo/i tassazione <> da quello/i gia' presente/i          |"},
  };
  const ReportRecordData record{"01012023", "31122023", "  S "};
  // Outcomes 1 and 90 get the X mark; outcomes 5 and 10 show dashes in place of the number 123.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    // The field name " Ricavi " is trimmed when it goes into the message, as outcome 13 shows.
    std::string line = Line(123, c.outcome, "P", "RSSMRA80A01H501U ", " Ricavi ", record);
    EXPECT_EQ(line, c.expected);
    // Every outcome line has the full report width, whatever the length of its message.
    EXPECT_EQ(line.size(), kReportWidth);
  }
}

TEST(TransferReportLine, FileLevelLinesShowTheYearOfTheLastRecord) {
  // A file-level line with number 0 still shows the dates of the record passed in.
  EXPECT_EQ(Line(0, kReportConversion, "", "", "", kYear2023),
            "| ------|01/01/2023|31/12/2023| |                 |                | |"
            "E' necessario eseguire la conversione                      |");
}

TEST(TransferReportLine, UnknownOutcomesWriteNothing) {
  // Outcomes without a message, negative ones included, give no lines rather than a blank line.
  for (int outcome : {3, 11, 14, 89, 91, -1})
    EXPECT_TRUE(ReportLines(1, outcome, "C", "X", "", kYear2023, Noon()).empty()) << outcome;
}

TEST(TransferReportLine, NegativeFieldTextIsCutToSixtyColumns) {
  const std::string description(60, 'D');
  // The message column holds 59 characters. "Campo '" takes 7, so a 60-character description keeps
  // 52 and the closing words are lost.
  std::string line = Line(7, kReportNegative, "UC", "01234567890      ", description);
  ASSERT_EQ(line.size(), kReportWidth);
  // Offset 67 is the bar before the X column.
  EXPECT_EQ(line.substr(67), "| |Campo '" + std::string(52, 'D') + "|");
  EXPECT_EQ(line.find("negativo"), std::string::npos);

  // A description of 50 keeps "' n" of the closing words, 49 keeps "' ne".
  EXPECT_EQ(Line(7, 13, "UC", "", std::string(50, 'D')).substr(69),
            "|Campo '" + std::string(50, 'D') + "' |");
}

TEST(TransferReportLine, ColumnsAreFittedToTheirWidth) {
  std::string line = Line(1, kReportTransferred, "ZZ-UNKNOWN-SECTION-CODE", "TOO-LONG-FISCAL-CODE-XYZ");
  EXPECT_EQ(line.size(), kReportWidth);
  // The fiscal code column is 17 wide from offset 33 and keeps the first 17 characters.
  EXPECT_EQ(line.substr(33, 17), "TOO-LONG-FISCAL-C");
  // A section missing from the table shows its code, cut to the 16-character column.
  EXPECT_EQ(line.substr(51, 16), "ZZ-UNKNOWN-SECTI");
  // Blank dates, an S flag of spaces, a number that six digits cannot hold.
  line = Line(1234567, kReportClosed, "A", "X", "", ReportRecordData{"", "        ", "   "});
  // A number above 999999 shows as stars; empty or space-only dates and a space-only S flag show
  // as blanks.
  EXPECT_EQ(line.substr(0, 33), "| ******|          |          | |");
}

TEST(TransferReportLine, HeaderLines) {
  std::vector<std::string> lines = ReportLines(0, kReportHeader, "", "", "", kYear2023, Noon());
  ASSERT_EQ(lines.size(), 5u);
  // The first header line holds the date and time from Noon and is 128 characters long, shorter
  // than the lines below it.
  EXPECT_EQ(lines[0], " RECUPERO DEI DATI DA CONTABILITA'/PAGHE" + std::string(61, ' ') +
                          "DATA: 05/03/2024 ORA: 09:07");
  EXPECT_EQ(lines[0].size(), 128u);
  EXPECT_EQ(lines[1], " * = DATI RECUPERATI  X = RECUPERO DATI ESEGUITO  S = SIMULAZIONE" +
                          std::string(65, ' '));
  const std::string rule =
      "+-------+----------+----------+-+-----------------+----------------+-+"
      "-----------------------------------------------------------+";
  EXPECT_EQ(lines[2], rule);
  EXPECT_EQ(lines[3],
            "| DICH. | INI. ES. | FIN. ES. |S|CODICE FISCALE   |*               |X|"
            "MANCATO RECUPERO: QUADRI NON INSERITI/NON AGGIORNATI       |");
  EXPECT_EQ(lines[4], rule);
  // The other four header lines, both rules included, have the full width.
  for (size_t i = 1; i < 5; ++i) EXPECT_EQ(lines[i].size(), kReportWidth);
}

TEST(TransferReportSections, CodesAreCaseSensitive) {
  const std::pair<const char*, const char*> cases[] = {
      {"A", "Anagrafica"},       {"C", "Plusvalenze"},      {"c", "Lease-back"},
      {"D", "Sopravvenienze"},   {"F", "Spese piu' es."},   {"G", "Spese pubbl."},
      {"I", "Spese studi/ric."}, {"J", "Spese Man./rip."},  {"K", "Contributi"},
      {"L", "Comp.amm no cor."}, {"l", "Comp. amm. corr."}, {"M", "Oneri non pag."},
      {"m", "Oneri pagati"},     {"N", "Amm./Acc.ti imp."}, {"O", "Sp. comp. neg."},
      {"o", "Erog. liberali"},   {"P", "Dividendi"},        {"p", "U/P su cambi"},
      {"Q", "Ex quadro EC"},     {"S", "Rivalutazioni"},    {"s", "Verifica operat."},
      {"r", "Autotr. art. 95"},  {"TC", "Redditi SC"},      {"UC", "IRAP SC"},
      {"UP", "IRAP SP"},         {"V", "Riepilogo"},        {"VF", "Conf./Rinunzie"},
      {"AO", "Quadro RS"},       {"IS", "IS Sez. X"},       {"ER", "Erog. lib."},
      {"AD", "Altri dati"},      {"AC", "ACE"},             {"SO", "SP ordinario"},
      {"SS", "SP semplificato"},
      // Not in the table: the code itself.
      {"a", "a"},                {"tc", "tc"},              {"", ""},
  };
  // Lookup is exact. Lower-case c, l, m, o, p, s and r have texts of their own, and a code missing
  // from the table, even the empty one, comes back unchanged.
  for (const auto& [code, text] : cases) EXPECT_EQ(ReportSectionText(code), text) << code;
}

TEST(FormatMaskTest, DateAndNumberForms) {
  struct Case {
    const char* value;
    const char* mask;
    const char* expected;
  };
  const Case cases[] = {
      {"01012023", "##/##/####", "01/01/2023"},
      {"  1012023", "##/##/####", " 1/01/2023"},  // left-trimmed, filled from the right
      {"2023", "##/##/####", "  /  /2023"},
      {"123456789012", "##/##/####", "56/78/9012"},
      {"", "##/##/####", "          "},
      {"   ", "##/##/####", "          "},
      {"1234.5", "#######,##", "   1234,50"},
      {"1234,5", "#######,##", "   1234,50"},
      {"-12,346", "#######,##", "    -12,35"},
      {"-0,001", "#####,##", "    0,00"},
      {"42", "#####", "   42"},
      {"123456", "###", "***"},
      {"ABC", "#####", "     "},
      {"", "#####,##", "        "},
  };
  // Each # takes a digit counted from the right. A date mask keeps only the rightmost digits that
  // fit, so 123456789012 gives 56/78/9012, while a number that overflows its mask shows stars, so
  // 123456 in ### gives ***. Either '.' or ',' is read as the decimal point, and decimals are
  // rounded to the mask, so -12,346 gives -12,35. A value that rounds to zero loses its sign, and
  // text or blanks give blanks.
  for (const Case& c : cases)
    EXPECT_EQ(FormatMask(c.value, c.mask), c.expected) << c.value << " in " << c.mask;
}

class TransferReportFile : public ::testing::Test {
 protected:
  // Each test gets its own folder, with LOG created and drive C mapped to it, so paths like
  // C:\LOG\IMPOR007.TXT resolve there.
  void SetUp() override {
    char templ[] = "/tmp/ctb-report-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    root_ = templ;
    std::filesystem::create_directories(root_ / "LOG");
    paths_.SetDrive('C', root_.string());
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string Bytes(const std::string& name) {
    std::ifstream in(root_ / "LOG" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path root_;
  PathMap paths_;
};

TEST_F(TransferReportFile, WritesCp1252LinesEndingInCrLf) {
  TransferReport report(paths_);
  // Now is set to Noon so the header written here matches the lines ReportLines builds with Noon
  // below.
  report.Now = Noon;
  ASSERT_TRUE(report.Create("C:\\LOG\\IMPOR007.TXT"));
  report.WriteReportLine(0, kReportHeader, "", "", "", ReportRecordData{});
  report.WriteReportLine(3, kReportNegative, "UP", "01234567890      ", "Perdit\xE0 esercizio", kYear2023);
  report.WriteReportLine(3, 77, "UP", "01234567890      ", "", kYear2023);  // nothing
  EXPECT_TRUE(report.Close());

  std::string bytes = Bytes("IMPOR007.TXT");
  // Passing 0 as the outcome builds the same header lines that WriteReportLine wrote for
  // kReportHeader.
  std::vector<std::string> lines = ReportLines(0, 0, "", "", "", ReportRecordData{}, Noon());
  std::string expected;
  for (const std::string& l : lines) expected += l + "\r\n";
  expected += "| 000003|01/01/2023|31/12/2023| |01234567890      |IRAP SP         | |"
              "Campo 'Perdit\xE0 esercizio' negativo.                        |\r\n";
  // The byte \xE0 is written as the single byte given, not turned into UTF-8, and every line ends
  // in CR LF.
  EXPECT_EQ(bytes, expected);
}

TEST_F(TransferReportFile, CreateReplacesAPreviousReport) {
  // The old file is longer than the new content, so any bytes left over after the new line would
  // show.
  std::ofstream(root_ / "LOG" / "IMPOR001.TXT") << "old report that is longer than the new one";
  TransferReport report(paths_);
  ASSERT_TRUE(report.Create("C:\\LOG\\IMPOR001.TXT"));
  report.WriteReportLine(1, kReportTransferred, "A", "X", "", kYear2023);
  report.Close();
  // Create truncates the file, so it holds only the one new line.
  EXPECT_EQ(Bytes("IMPOR001.TXT"), Line(1, 1, "A", "X") + "\r\n");
}

TEST_F(TransferReportFile, CreateFailsWhereNoFileCanBeMade) {
  TransferReport report(paths_);
  EXPECT_FALSE(report.Create("Q:\\LOG\\IMPOR001.TXT"));         // drive not mapped
  EXPECT_FALSE(report.Create("C:\\NOFOLDER\\IMPOR001.TXT"));    // folder missing
  // After two failed Create calls no file is open.
  EXPECT_FALSE(report.IsOpen());
  report.WriteReportLine(1, kReportTransferred, "A", "X", "", kYear2023);  // harmless
}

}  // namespace
}  // namespace ctb
