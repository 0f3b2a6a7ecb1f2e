/*
 * Checks ReportService, which turns a text transfer report into a PDF and then either opens it or
 * prints its path, together with the layout and rendering functions behind it. The fixture maps
 * drive C to a fresh temporary folder and replaces the service's clock, tick count, temporary
 * folder and viewer hooks, so the PDF's name and place are fixed and no real viewer starts. Each
 * service test writes a report through TransferReport, calls ViewReport and checks the file, what
 * went to Out, which paths were opened and which message boxes appeared. The last tests call
 * LayoutReportPages and RenderReportPdf directly.
 */
#include "report/ReportService.h"

#include <cairo.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/MessageBox.h"
#include "report/TransferReport.h"

namespace ctb {
namespace {

// Cairo and fontconfig keep font caches for the life of the process; they are released at the
// end of the test run so that the leak checker sees only real leaks.
class FontCacheRelease : public ::testing::Environment {
 public:
  void TearDown() override {
    cairo_debug_reset_static_data();
    // FcFini is looked up at run time, so it is called only when fontconfig is loaded in the
    // process, and the tests need no link to it.
    if (auto fini = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "FcFini"))) fini();
  }
};
// Registration happens during static initialisation, before any test runs.
const auto* const kFontCacheRelease = ::testing::AddGlobalTestEnvironment(new FontCacheRelease);

class ReportServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so afterwards templ names the new folder.
    char templ[] = "/tmp/ctb-view-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    root_ = templ;
    std::filesystem::create_directories(root_ / "C" / "LOG");
    std::filesystem::create_directories(root_ / "tmp");
    paths_.SetDrive('C', (root_ / "C").string());
    // These hooks capture this, so they hold only while the fixture lives.
    service_.TempFolder = [this] { return (root_ / "tmp").string(); };
    service_.RuntimeFolder = [] { return std::string(); };
    // tm_mon counts from 0 and tm_year from 1900, so this is 31 December 2024 at 23:05:09. With
    // the tick count 123456 it gives the name "MRTMP LOG 31-12-2024-23-05-09 123456.PDF" checked
    // below.
    service_.Now = [] {
      std::tm t{};
      t.tm_mday = 31;
      t.tm_mon = 11;
      t.tm_year = 2024 - 1900;
      t.tm_hour = 23;
      t.tm_min = 5;
      t.tm_sec = 9;
      return t;
    };
    service_.Ticks = [] { return uint64_t{123456}; };
    // With no display by default, ViewReport prints the path to Out instead of opening it.
    service_.CanOpen = [] { return false; };
    // Records each path and reports success, so tests see whether the viewer was called and with
    // what.
    service_.Open = [this](const std::string& path) {
      opened_.push_back(path);
      return true;
    };
    service_.Out = &out_;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  // The account's own PDF folder under the temporary folder.
  static std::string Own() { return "Marendo-" + std::to_string(::geteuid()); }

  void WriteSmallReport() {
    TransferReport report(paths_);
    // kReport maps through drive C to root_/C/LOG/IMPOR007.TXT.
    ASSERT_TRUE(report.Create(kReport));
    report.WriteReportLine(0, kReportHeader, "", "", "", {});
    for (int i = 1; i <= 120; ++i)  // more than one page
      report.WriteReportLine(i, kReportNegative, "UC", "01234567890      ", "Perdit\xE0", {"01012023", "31122023", ""});
    ASSERT_TRUE(report.Close());
  }

  std::string Head(const std::string& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    // A shorter file gives fewer than n bytes, so a truncated PDF fails the comparison instead of
    // matching padding zeros.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
  }

  const std::string kReport = "C:\\LOG\\IMPOR007.TXT";
  std::filesystem::path root_;
  PathMap paths_;
  RecordingMessageBox box_;
  // messages_ and service_ take references to members declared above them; members are built in
  // declaration order, so this order must stay.
  Lib_UTIWIN2 messages_{box_, paths_};
  ReportService service_{messages_, paths_};
  std::ostringstream out_;
  std::vector<std::string> opened_;
};

TEST_F(ReportServiceTest, RendersThePdfAndPrintsItsPathWithoutADisplay) {
  WriteSmallReport();
  std::string pdf = service_.ViewReport(kReport);
  // The PDF goes in Fiscale under the account's folder in the temporary folder, named from the
  // fixed clock and tick count.
  EXPECT_EQ(pdf, (root_ / "tmp" / Own() / "Fiscale" / "MRTMP LOG 31-12-2024-23-05-09 123456.PDF").string());
  EXPECT_EQ(Head(pdf, 5), "%PDF-");
  // Without a display the only output is the path and a newline.
  EXPECT_EQ(out_.str(), pdf + "\n");
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(box_.boxes.empty());
}

TEST_F(ReportServiceTest, OpensThePdfWhenADisplayIsThere) {
  WriteSmallReport();
  service_.CanOpen = [] { return true; };
  std::string pdf = service_.ViewReport(kReport);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], pdf);
  // When the viewer opens the file nothing is printed.
  EXPECT_EQ(out_.str(), "");
}

TEST_F(ReportServiceTest, PrintsThePathWhenTheViewerCannotStart) {
  WriteSmallReport();
  service_.CanOpen = [] { return true; };
  service_.Open = [](const std::string&) { return false; };
  std::string pdf = service_.ViewReport(kReport);
  // A viewer that fails to start falls back to printing the path, as when there is no display.
  EXPECT_EQ(out_.str(), pdf + "\n");
}

TEST_F(ReportServiceTest, NothingIsViewedWhenSuppressedMissingOrEmpty) {
  WriteSmallReport();
  messages_.Suppressed = true;
  // Suppressed messages stop the view before anything is rendered.
  EXPECT_EQ(service_.ViewReport(kReport), "");
  messages_.Suppressed = false;
  EXPECT_EQ(service_.ViewReport("C:\\LOG\\IMPOR999.TXT"), "");
  // Creates an empty IMPOR008.TXT, because an empty report is not rendered either.
  std::ofstream(root_ / "C" / "LOG" / "IMPOR008.TXT");
  EXPECT_EQ(service_.ViewReport("C:\\LOG\\IMPOR008.TXT"), "");
  // Q is not mapped, so this path resolves nowhere.
  EXPECT_EQ(service_.ViewReport("Q:\\LOG\\IMPOR007.TXT"), "");
  // None of these cases got far enough to create the account's PDF folder.
  EXPECT_FALSE(std::filesystem::exists(root_ / "tmp" / Own()));
  EXPECT_EQ(out_.str(), "");
  EXPECT_TRUE(opened_.empty());
}

TEST_F(ReportServiceTest, AFailureShowsMessage90063) {
  WriteSmallReport();
  // The account's "Marendo-<uid>" is a file: no PDF can be written.
  std::ofstream(root_ / "tmp" / Own()) << "x";
  // The failure returns an empty path, shows exactly one message box and never calls the viewer.
  EXPECT_EQ(service_.ViewReport(kReport), "");
  ASSERT_EQ(box_.boxes.size(), 1u);
  EXPECT_EQ(box_.boxes[0].text, "File Messaggi non aperto");  // no catalogue loaded in this test
  EXPECT_TRUE(opened_.empty());
}

// Pages of a PDF written by cairo: its page objects.
int PdfPageCount(const std::string& pdf) {
  int pages = 0;
  // "/Type /Page" is 11 characters long. The character after it is checked so the "/Type /Pages"
  // tree node is not counted: "/Type /Pages" has 's' at at+11 and is skipped, while "/Type /Page
  // >>" counts. A match at the very end of the string is skipped too.
  for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
    if (at + 11 < pdf.size() && pdf[at + 11] != 's') ++pages;
  return pages;
}

std::string Bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file; a missing file gives an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ReportServiceTest, TheSummaryOfTheChangesFollowsTheReportOnPagesOfItsOwn) {
  WriteSmallReport();
  const std::filesystem::path text = root_ / "C" / "LOG" / "IMPOR007.TXT";
  const std::string report = Bytes(text);
  int plainPages = 0, summaryPages = 0;
  // RenderReportPdf returns an empty string on success and writes the page count through its last
  // argument.
  ASSERT_EQ(RenderReportPdf(text.string(), (root_ / "plain.pdf").string(), "t", {}, &plainPages), "");
  std::vector<std::string> summary = {"RIEPILOGO DELLE MODIFICHE PER DICHIARAZIONE",
                                      "000001  RSSMRA80A01H501U  RA  3  1"};
  // Sixty lines plus the two above do not fit on one page, so the summary takes two pages of its
  // own.
  for (int i = 0; i < 60; ++i) summary.push_back("Quadro n\xC2\xB0 " + std::to_string(i));  // more than a page
  ASSERT_EQ(RenderReportPdf(text.string(), (root_ / "summary.pdf").string(), "t", summary, &summaryPages), "");
  EXPECT_EQ(Bytes(text), report) << "the text report must stay as it was";

  const std::string plain = Bytes(root_ / "plain.pdf"), withSummary = Bytes(root_ / "summary.pdf");
  EXPECT_EQ(plainPages, 3);  // 121 lines
  EXPECT_EQ(summaryPages, plainPages + 2);
  EXPECT_EQ(PdfPageCount(plain), plainPages);
  EXPECT_EQ(PdfPageCount(withSummary), summaryPages);
  EXPECT_EQ(withSummary.substr(0, 5), "%PDF-");
  // The trailer marker must lie within the last 16 bytes, which shows the file was written to its
  // end.
  EXPECT_NE(withSummary.find("%%EOF", withSummary.size() - 16), std::string::npos);
  EXPECT_GT(withSummary.size(), plain.size());

  // Through the service: the same pages, the report left alone.
  const std::string pdf = service_.ViewReport(kReport, summary);
  // Going through ViewReport with the summary gives as many pages as rendering it directly.
  EXPECT_EQ(PdfPageCount(Bytes(pdf)), summaryPages);
  EXPECT_EQ(Bytes(text), report);
  EXPECT_TRUE(box_.boxes.empty());
}

// Every page of the report repeats its heading and ends with "Pagina N di M"; the extra lines
// follow on pages of their own.
TEST(ReportPdf, EveryPageHasTheHeadingAndItsNumber) {
  // Five heading lines, H1 to H5, then nine rows, R1 to R9.
  std::vector<std::string> report;
  for (int i = 1; i <= 5; ++i) report.push_back("H" + std::to_string(i));
  for (int i = 1; i <= 9; ++i) report.push_back("R" + std::to_string(i));
  using Lines = std::vector<std::string>;
  struct Case {
    Lines report, extra;
    size_t perPage;
    std::vector<Lines> pages;
  } cases[] = {
      {report, {}, 10, {{"H1", "H2", "H3", "H4", "H5", "R1", "R2", "R3", "R4"},
                        {"H1", "H2", "H3", "H4", "H5", "R5", "R6", "R7", "R8"},
                        {"H1", "H2", "H3", "H4", "H5", "R9"}}},
      {report, {"S1", "S2", "S3"}, 20, {{"H1", "H2", "H3", "H4", "H5", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8",
                                         "R9"},
                                        {"S1", "S2", "S3"}}},
      {report, {"S1", "S2", "S3"}, 3, {}},  // a page of two lines: one of the heading, one of the rest
      {Lines(report.begin(), report.begin() + 5), {}, 10, {{"H1", "H2", "H3", "H4", "H5"}}},
      {{}, {}, 10, {{}}},
  };
  for (const Case& c : cases) {
    const std::vector<PdfPage> pages = LayoutReportPages(c.report, c.extra, c.perPage);
    for (size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(pages[i].footer, "Pagina " + std::to_string(i + 1) + " di " + std::to_string(pages.size()));
      // Lines per page stay below perPage. With 10, the five heading lines leave room for four
      // rows, so nine rows take pages of 4, 4 and 1.
      EXPECT_LT(pages[i].lines.size(), c.perPage);
    }
    if (c.pages.empty()) {
      // With perPage 3 only two lines fit on a page. H1 is repeated, and each of the other 13
      // lines, H2 to R9, takes a page, so page two holds H1 and H3.
      EXPECT_EQ(pages.size(), 15u);  // 13 for the report, 2 for the extra lines
      EXPECT_EQ(pages[1].lines, (Lines{"H1", "H3"}));
      continue;
    }
    // An empty report still gives one page, with no lines but with its footer.
    ASSERT_EQ(pages.size(), c.pages.size());
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i].lines, c.pages[i]) << "page " << i + 1;
  }
}

TEST(ReportPdf, RenderFailsCleanlyOnAnUnwritablePath) {
  // A missing input gives a non-empty error text instead of a PDF.
  EXPECT_NE(RenderReportPdf("/nonexistent-ctb/report.txt", "/nonexistent-ctb/x.pdf", "t"), "");
  char templ[] = "/tmp/ctb-pdf-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  std::filesystem::path dir = templ;
  // Input with a byte above 0x7F and CRLF endings, the form in which TransferReport writes its
  // files.
  std::ofstream(dir / "r.txt", std::ios::binary) << "line \x80 one\r\nline two\r\n";
  // Writing into a missing folder fails, while the same input into an existing folder succeeds and
  // leaves a non-empty file.
  EXPECT_NE(RenderReportPdf((dir / "r.txt").string(), (dir / "no" / "x.pdf").string(), "t"), "");
  EXPECT_EQ(RenderReportPdf((dir / "r.txt").string(), (dir / "x.pdf").string(), "t"), "");
  EXPECT_GT(std::filesystem::file_size(dir / "x.pdf"), 0u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ctb
