/*
 * Turns a report text file into a PDF and shows it. ViewReport maps the report's Windows path to
 * the host and makes the account's private PDF folder level by level. It names the file from the
 * clock and a tick count, then has RenderReportPdf draw it with Cairo on the pages
 * LayoutReportPages cuts. The PDF goes to the viewer through a detached xdg-open, or its path goes
 * to Out. The folder, clock, ticks, viewer test and opener are std::function members set to the
 * real ones, so a test can replace them before calling.
 */
#include "report/ReportService.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "platform/Cp1252.h"

// The process environment, passed to posix_spawnp so the viewer sees the same variables.
extern char** environ;

namespace ctb {
namespace {

// A margin of kMargin is kept on all four sides of this page.
constexpr double kPageWidth = 841.89;   // A4 landscape, points
constexpr double kPageHeight = 595.28;
constexpr double kMargin = 30.0;
constexpr double kMaxFontSize = 10.0;
// The font is shrunk until a line of this many characters fits between the margins.
constexpr size_t kLineColumns = 130;

// The report's lines as UTF-8, line ends dropped, control bytes shown as spaces.
std::vector<std::string> ReadReportLines(const std::string& textPath, bool& ok) {
  std::ifstream in(textPath, std::ios::binary);
  // ok reflects only whether the file opened; a later read error just ends the lines.
  ok = static_cast<bool>(in);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // Drops the carriage return of a CRLF line end; getline has already removed the newline.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    lines.push_back(Cp1252ToUtf8(line));
  }
  return lines;
}

std::string CairoError(cairo_status_t status) {
  return std::string(cairo_status_to_string(status)) + " " + std::to_string(static_cast<int>(status));
}

// Makes `folder` exist as a private folder of this user; refuses one that is a symbolic link
// or belongs to someone else, since the temporary folder is shared.
bool MakePrivateFolder(const std::filesystem::path& folder, std::string& error) {
  // An entry that already exists is accepted here and judged below; any other failure reports
  // errno's text and number.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = folder.string() + ": " + std::strerror(errno) + " " + std::to_string(errno);
    return false;
  }
  struct stat st {};
  // lstat does not follow links, so a symbolic link fails as not a folder, and another user's
  // folder fails on its owner.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    error = folder.string() + ": cartella non utilizzabile 1";
    return false;
  }
  return true;
}

std::string DefaultTempFolder() {
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : temp.string();
}

std::string DefaultRuntimeFolder() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  // Only an absolute path to an existing folder of this user counts. Otherwise the result is
  // empty, which puts the PDF under the temporary folder.
  if (!value || *value != '/' || ::stat(value, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return {};
  return value;
}

uint64_t MonotonicMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Example: 5 s and 250000000 ns give 5250.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

std::tm LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

bool ExecutableOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty PATH entry stands for the current folder.
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return value && *value;
}

}  // namespace

std::string RenderReportPdf(const std::string& textPath, const std::string& pdfPath,
                            const std::string& title, const std::vector<std::string>& extraLines, int* pages) {
  bool readable = false;
  std::vector<std::string> lines = ReadReportLines(textPath, readable);
  if (!readable) return textPath + ": " + std::strerror(errno) + " " + std::to_string(errno);

  cairo_surface_t* surface = cairo_pdf_surface_create(pdfPath.c_str(), kPageWidth, kPageHeight);
  cairo_status_t status = cairo_surface_status(surface);
  // A failed surface is still an object that must be destroyed.
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return pdfPath + ": " + CairoError(status);
  }
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

  // The largest size at which a full report line fits between the margins.
  cairo_set_font_size(cr, kMaxFontSize);
  cairo_text_extents_t full{};
  cairo_text_extents(cr, std::string(kLineColumns, 'M').c_str(), &full);
  double fontSize = kMaxFontSize;
  if (full.x_advance > kPageWidth - 2 * kMargin)
    fontSize = kMaxFontSize * (kPageWidth - 2 * kMargin) / full.x_advance;
  cairo_set_font_size(cr, fontSize);
  cairo_font_extents_t font{};
  cairo_font_extents(cr, &font);
  const double lineHeight = font.height > 0 ? font.height : fontSize * 1.2;
  const size_t linesPerPage =
      std::max<size_t>(1, static_cast<size_t>((kPageHeight - 2 * kMargin) / lineHeight));

  cairo_set_source_rgb(cr, 0, 0, 0);
  int written = 0;
  for (const PdfPage& page : LayoutReportPages(lines, extraLines, linesPerPage)) {
    for (size_t row = 0; row < page.lines.size(); ++row) {
      // Each row's baseline sits one ascent below the line's top, so the first line starts at the
      // margin.
      cairo_move_to(cr, kMargin, kMargin + font.ascent + static_cast<double>(row) * lineHeight);
      cairo_show_text(cr, page.lines[row].c_str());
    }
    cairo_text_extents_t footer{};
    cairo_text_extents(cr, page.footer.c_str(), &footer);
    // The footer goes right-aligned on the page's last row, the one LayoutReportPages leaves free.
    cairo_move_to(cr, kPageWidth - kMargin - footer.x_advance,
                  kMargin + font.ascent + static_cast<double>(linesPerPage - 1) * lineHeight);
    cairo_show_text(cr, page.footer.c_str());
    cairo_show_page(cr);
    ++written;
  }
  if (pages) *pages = written;
  // The context's status is read before it is destroyed. Finishing the surface writes the file, so
  // a write failure shows only in the surface's status afterwards.
  status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) return pdfPath + ": " + CairoError(status);
  return {};
}

std::vector<PdfPage> LayoutReportPages(const std::vector<std::string>& report, const std::vector<std::string>& extra,
                                       size_t linesPerPage) {
  const size_t usable = std::max<size_t>(linesPerPage, 2) - 1;  // the last line is the footer's
  // Each report page keeps at least one body row: with 2 lines per page, usable is 1 and the
  // heading is 0.
  const size_t heading = std::min({kReportHeadingLines, report.size(), usable - 1});
  const std::vector<std::string> head(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(heading));
  std::vector<PdfPage> pages;
  // The report's body under its heading, at least one page even when empty.
  const size_t bodyRows = usable - heading;
  for (size_t at = heading; at < report.size() || pages.empty(); at += bodyRows) {
    PdfPage page{head, {}};
    for (size_t i = at; i < report.size() && i < at + bodyRows; ++i) page.lines.push_back(report[i]);
    pages.push_back(std::move(page));
  }
  // Extra lines get their own pages, without the heading.
  for (size_t at = 0; at < extra.size(); at += usable) {
    PdfPage page;
    for (size_t i = at; i < extra.size() && i < at + usable; ++i) page.lines.push_back(extra[i]);
    pages.push_back(std::move(page));
  }
  for (size_t i = 0; i < pages.size(); ++i)
    pages[i].footer = "Pagina " + std::to_string(i + 1) + " di " + std::to_string(pages.size());
  return pages;
}

std::string ReportPdfName(const std::tm& now, uint64_t ticks) {
  char stamp[96];
  // std::tm counts months from 0 and years from 1900, hence the +1 and +1900; the ticks keep two
  // names made in the same second apart.
  std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d-%02d-%02d-%02d", now.tm_mday, now.tm_mon + 1,
                now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec);
  return std::string("MRTMP LOG ") + stamp + " " + std::to_string(ticks) + ".PDF";
}

bool DesktopViewerAvailable() {
  return (EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY")) &&
         ExecutableOnPath("xdg-open");
}

bool OpenWithXdgOpen(const std::string& pdfPath) {
  std::string program = "xdg-open";
  // Built before fork, so the child only calls setsid, posix_spawnp and _exit.
  std::vector<char*> argv = {program.data(), const_cast<char*>(pdfPath.c_str()), nullptr};
  // An intermediate child starts the viewer and ends at once, so the viewer is not our child:
  // no zombie and no waiting for the viewer to close.
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::setsid();
    pid_t viewer = 0;
    // posix_spawnp searches PATH for xdg-open. Only the start of xdg-open is checked, not how it
    // ends.
    int rc = ::posix_spawnp(&viewer, program.c_str(), nullptr, nullptr, argv.data(), environ);
    ::_exit(rc == 0 ? 0 : 1);
  }
  int status = 0;
  // Retries when a signal interrupts the wait for the intermediate child.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // True only if the intermediate child exited with 0, meaning the spawn succeeded.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> ReportPdfFolders(const std::string& runtimeFolder, const std::string& tempFolder,
                                          unsigned uid) {
  // Outermost first, so making them in order builds the nested path.
  if (!runtimeFolder.empty()) return {runtimeFolder + "/Marendo", runtimeFolder + "/Marendo/Fiscale"};
  // The uid in the name keeps each account's folder apart inside the shared temporary folder.
  const std::string own = tempFolder + "/Marendo-" + std::to_string(uid);
  return {own, own + "/Fiscale"};
}

// messages_ and paths_ are references, so both objects must outlive the service.
ReportService::ReportService(Lib_UTIWIN2& messages, const PathMap& paths)
    : TempFolder(DefaultTempFolder),
      RuntimeFolder(DefaultRuntimeFolder),
      Now(LocalNow),
      Ticks(MonotonicMilliseconds),
      CanOpen(DesktopViewerAvailable),
      Open(OpenWithXdgOpen),
      Out(&std::cout),
      messages_(messages),
      paths_(paths) {}

std::string ReportService::ViewReport(const std::string& reportWinPath, const std::vector<std::string>& extraLines) {
  if (messages_.Suppressed) return {};
  const std::string reportPath = paths_.Host(reportWinPath);
  std::error_code ec;
  // file_size returns -1 cast to its unsigned type on error and sets ec, hence the check of ec
  // after it.
  if (reportPath.empty() || !std::filesystem::is_regular_file(reportPath, ec) ||
      std::filesystem::file_size(reportPath, ec) == 0 || ec)
    return {};

  std::filesystem::path folder;
  std::string error;
  // The folders are made in turn, and folder ends as the innermost one, which receives the PDF.
  for (const std::string& part : ReportPdfFolders(RuntimeFolder(), TempFolder(), ::geteuid())) {
    folder = part;
    if (!MakePrivateFolder(folder, error)) {
      messages_.ShowMessage(90063, error);
      return {};
    }
  }
  const std::string pdfPath = (folder / ReportPdfName(Now(), Ticks())).string();
  // The PDF's title is the report's file name.
  error = RenderReportPdf(reportPath, pdfPath, std::filesystem::path(reportPath).filename().string(), extraLines);
  if (!error.empty()) {
    messages_.ShowMessage(90063, error);
    return {};
  }
  // With no display, or when the viewer fails to start, the path is printed instead; either way
  // the path is returned.
  if (CanOpen() && Open(pdfPath)) return pdfPath;
  *Out << pdfPath << std::endl;
  return pdfPath;
}

}  // namespace ctb
