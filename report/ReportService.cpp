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

extern char** environ;

namespace ctb {
namespace {

constexpr double kPageWidth = 841.89;   // A4 landscape, points
constexpr double kPageHeight = 595.28;
constexpr double kMargin = 30.0;
constexpr double kMaxFontSize = 10.0;
constexpr size_t kLineColumns = 130;

// The report's lines as UTF-8, line ends dropped, control bytes shown as spaces.
std::vector<std::string> ReadReportLines(const std::string& textPath, bool& ok) {
  std::ifstream in(textPath, std::ios::binary);
  ok = static_cast<bool>(in);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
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
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = folder.string() + ": " + std::strerror(errno) + " " + std::to_string(errno);
    return false;
  }
  struct stat st {};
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

uint64_t MonotonicMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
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
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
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
  // One run of pages: the report's lines, then the extra lines from a page of their own.
  auto showPages = [&](const std::vector<std::string>& text) {
    for (size_t i = 0; i < text.size(); ++i) {
      size_t row = i % linesPerPage;
      if (row == 0 && i > 0) {
        cairo_show_page(cr);
        ++written;
      }
      cairo_move_to(cr, kMargin, kMargin + font.ascent + row * lineHeight);
      cairo_show_text(cr, text[i].c_str());
    }
    cairo_show_page(cr);
    ++written;
  };
  showPages(lines);
  if (!extraLines.empty()) showPages(extraLines);
  if (pages) *pages = written;
  status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) return pdfPath + ": " + CairoError(status);
  return {};
}

std::string ReportPdfName(const std::tm& now, uint64_t ticks) {
  char stamp[96];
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
  std::vector<char*> argv = {program.data(), const_cast<char*>(pdfPath.c_str()), nullptr};
  // An intermediate child starts the viewer and ends at once, so the viewer is not our child:
  // no zombie and no waiting for the viewer to close.
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::setsid();
    pid_t viewer = 0;
    int rc = ::posix_spawnp(&viewer, program.c_str(), nullptr, nullptr, argv.data(), environ);
    ::_exit(rc == 0 ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ReportService::ReportService(Lib_UTIWIN2& messages, const PathMap& paths)
    : TempFolder(DefaultTempFolder),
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
  if (reportPath.empty() || !std::filesystem::is_regular_file(reportPath, ec) ||
      std::filesystem::file_size(reportPath, ec) == 0 || ec)
    return {};

  std::filesystem::path folder = TempFolder();
  std::string error;
  for (const char* part : {"Marendo", "Fiscale"}) {
    folder /= part;
    if (!MakePrivateFolder(folder, error)) {
      messages_.ShowMessage(90063, error);
      return {};
    }
  }
  const std::string pdfPath = (folder / ReportPdfName(Now(), Ticks())).string();
  error = RenderReportPdf(reportPath, pdfPath, std::filesystem::path(reportPath).filename().string(), extraLines);
  if (!error.empty()) {
    messages_.ShowMessage(90063, error);
    return {};
  }
  if (CanOpen() && Open(pdfPath)) return pdfPath;
  *Out << pdfPath << std::endl;
  return pdfPath;
}

}  // namespace ctb
