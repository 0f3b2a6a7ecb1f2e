// Shows the transfer report as a document: the text file is rendered to a PDF (monospace,
// landscape A4, one report line per text line, the heading and "Pagina N di M" on every page)
// in a folder of the running account and opened with the
// desktop's viewer, or its path is printed when there is no display.
#pragma once
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/Lib_UTIWIN2.h"
#include "platform/PathMap.h"

namespace ctb {

// Renders the Windows-1252 text file at host path `textPath` to a PDF at host path `pdfPath`,
// then `extraLines` (UTF-8) from a new page on; the text file is only read. `pages`, when
// given, receives the number of pages written. Empty text on success, else what went wrong.
std::string RenderReportPdf(const std::string& textPath, const std::string& pdfPath,
                            const std::string& title, const std::vector<std::string>& extraLines = {},
                            int* pages = nullptr);

// One page of the report's PDF: its lines, and the footer "Pagina N di M".
struct PdfPage {
  std::vector<std::string> lines;
  std::string footer;
};
// The report's heading: its first lines, repeated at the top of every page of the report.
inline constexpr size_t kReportHeadingLines = 5;
// Lays out the report's lines (the heading repeated on each of its pages) and then the extra
// lines on pages of their own; a page holds `linesPerPage` lines, the footer's line included.
std::vector<PdfPage> LayoutReportPages(const std::vector<std::string>& report, const std::vector<std::string>& extra,
                                       size_t linesPerPage);

// Name of the PDF inside the temporary folder: "MRTMP LOG DD-MM-YYYY-HH-MM-SS TICKS.PDF".
std::string ReportPdfName(const std::tm& now, uint64_t ticks);

// The folders, from the outermost, of the account's PDF folder: `runtimeFolder`/Marendo/Fiscale
// when the account has a runtime folder ($XDG_RUNTIME_DIR, empty when unset), else
// `tempFolder`/Marendo-<uid>/Fiscale; every account has its own, whoever ran first.
std::vector<std::string> ReportPdfFolders(const std::string& runtimeFolder, const std::string& tempFolder,
                                          unsigned uid);

// Opens a document with xdg-open, detached; false when it could not be started.
bool OpenWithXdgOpen(const std::string& pdfPath);
// True when a graphical display is there (DISPLAY or WAYLAND_DISPLAY) and xdg-open is on PATH.
bool DesktopViewerAvailable();

class ReportService {
 public:
  ReportService(Lib_UTIWIN2& messages, const PathMap& paths);

  // Shows the report at Windows path `reportWinPath`: nothing when message boxes are
  // suppressed or the report is missing or empty. Returns the host path of the PDF written,
  // empty when none was. A failure shows message 90063 with its description and number.
  // `extraLines` are pages appended after the report's (the summary of the change list).
  std::string ViewReport(const std::string& reportWinPath, const std::vector<std::string>& extraLines = {});

  // Replaceable for tests: the temporary folder (host path), the clock, the tick count, whether
  // a viewer can be used, the viewer, and where the PDF's path goes when not opened.
  std::function<std::string()> TempFolder;
  // The account's runtime folder ($XDG_RUNTIME_DIR when it is a folder of this account).
  std::function<std::string()> RuntimeFolder;
  std::function<std::tm()> Now;
  std::function<uint64_t()> Ticks;
  std::function<bool()> CanOpen;
  std::function<bool(const std::string&)> Open;
  std::ostream* Out;

 private:
  Lib_UTIWIN2& messages_;
  const PathMap& paths_;
};

}  // namespace ctb
