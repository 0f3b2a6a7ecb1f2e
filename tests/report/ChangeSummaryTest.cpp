/*
 * Checks that SummariseChangeList parses change list text into a summary per declaration. Each
 * declaration holds one entry per section, counting changed fields and fields marked as kept by
 * forced data. ChangeSummaryLines turns that summary into report lines. Malformed text and an
 * unreadable file are refused with an error, and the file's error names its path.
 */
#include "report/ChangeSummary.h"

#include <gtest/gtest.h>

#include "report/ChangeList.h"

namespace ctb {
namespace {

// Builds the text the way the change list file is written: BOM, header, then each row ended by
// CRLF.
std::string ChangeListText(const std::vector<std::string>& rows) {
  std::string text = std::string("\xEF\xBB\xBF") + kChangeListHeader + "\r\n";
  for (const std::string& row : rows) text += row + "\r\n";
  return text;
}

// Rows arrive out of order, yet the summary comes out with 000001 before 000002 and RA before RB.
// A quoted cell may hold semicolons, doubled quotes and even CRLF and still counts as one field.
TEST(ChangeSummary, CountsTheFieldsPerSectionOfEachDeclaration) {
  const std::string csv = ChangeListText({
      "000002;BNCLRA80A41F205X;RA;40;7;12;Reddito;1234;1300;;",
      "000001;RSSMRA80A01H501U;RB;41;3;5;\"Canone; locazione\";0;500;;",
      "000001;RSSMRA80A01H501U;RA;40;1;12;Reddito;1234;1234;X;1500",
      "000001;RSSMRA80A01H501U;RA;40;1;13;\"Nota \"\"a capo\"\"\r\nseconda\";;testo;;",
      "000001;RSSMRA80A01H501U;RA;40;1;14;;0;1;;",
      "000002;BNCLRA80A41F205X;RA;40;7;13;;;S;;",
  });
  ChangeSummary summary;
  std::string error;
  ASSERT_TRUE(SummariseChangeList(csv, summary, error)) << error;
  ASSERT_EQ(summary.size(), 2u);
  EXPECT_EQ(summary[0].NumDich, "000001");
  EXPECT_EQ(summary[0].CodFisc, "RSSMRA80A01H501U");
  ASSERT_EQ(summary[0].Sections.size(), 2u);
  EXPECT_EQ(summary[0].Sections[0].Section, "RA");
  // Fields 12, 13 (the multi-line quoted note) and 14 give three; only field 12 has the X mark, so
  // Forced is 1.
  EXPECT_EQ(summary[0].Sections[0].Fields, 3);
  EXPECT_EQ(summary[0].Sections[0].Forced, 1);
  EXPECT_EQ(summary[0].Sections[1].Section, "RB");
  EXPECT_EQ(summary[0].Sections[1].Fields, 1);
  EXPECT_EQ(summary[0].Sections[1].Forced, 0);
  EXPECT_EQ(summary[1].NumDich, "000002");
  ASSERT_EQ(summary[1].Sections.size(), 1u);
  EXPECT_EQ(summary[1].Sections[0].Fields, 2);

  const std::vector<std::string> lines = ChangeSummaryLines(summary);
  auto has = [&](const std::string& text) {
    for (const std::string& line : lines)
      if (line == text) return true;
    return false;
  };
  EXPECT_EQ(lines[0], "RIEPILOGO DELLE MODIFICHE PER DICHIARAZIONE");
  // Columns are fixed width. Number and tax code appear only on a declaration's first section
  // line, and a Totale line sums its sections: 3 + 1 = 4.
  EXPECT_TRUE(has("000001         RSSMRA80A01H501U  RA             3                  1"));
  EXPECT_TRUE(has("                                 RB             1                  0"));
  EXPECT_TRUE(has("                                 Totale         4                  1"));
  EXPECT_TRUE(has("000002         BNCLRA80A41F205X  RA             2                  0"));
  // The last line totals all declarations: 4 + 2 = 6 fields, one of them forced.
  EXPECT_EQ(lines.back(), "Dichiarazioni: 2   Campi: 6   di cui Forza dati: 1");
}

// An empty list parses without error to an empty summary, and the report ends with a line saying
// so.
TEST(ChangeSummary, AnEmptyListSaysSo) {
  ChangeSummary summary;
  std::string error;
  ASSERT_TRUE(SummariseChangeList(ChangeListText({}), summary, error)) << error;
  EXPECT_TRUE(summary.empty());
  EXPECT_EQ(ChangeSummaryLines(summary).back(), "Nessun campo modificato.");
}

// Each case must fail and leave a non-empty error. The short row has fewer cells than the header,
// the lone \xE0 byte is not UTF-8, and \x01 is a control character.
TEST(ChangeSummary, RefusesWhatIsNotAChangeList) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"another header", "Dichiarazione;Quadro\r\n000001;RA\r\n"},
      {"a short row", ChangeListText({"000001;RSSMRA80A01H501U;RA;40;1"})},
      {"not UTF-8", ChangeListText({"000001;RSS\xE0;RA;40;1;12;;1;2;;"})},
      {"a control character", ChangeListText({"000001;RSS\x01;RA;40;1;12;;1;2;;"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ChangeSummary summary;
    std::string error;
    EXPECT_FALSE(SummariseChangeList(c.text, summary, error));
    EXPECT_FALSE(error.empty());
  }
  ChangeSummary summary;
  std::string error;
  // A file that cannot be read fails, and the message must name the path.
  EXPECT_FALSE(ReadChangeSummary("/nonexistent-ctb/IMPOR001.CSV", summary, error));
  EXPECT_NE(error.find("/nonexistent-ctb/IMPOR001.CSV"), std::string::npos) << error;
}

}  // namespace
}  // namespace ctb
