/*
 * Keeps a progress window's state in plain fields and, on a terminal, draws a single progress line
 * on standard error. Each line is rewritten over the last one with a carriage return. WriteLine
 * remembers the width it drew so that a shorter line can blank out what remains. UnloadFormElabora
 * clears the line and sets Annullato, and from then on DisplayFormElabora and ShowTransferProgress
 * do nothing until LoadFormElabora clears it. When messages are suppressed, every public method
 * except cmdAnnulla_Click returns at once.
 */
#include "report/FrmElab.h"

#include <unistd.h>

#include <iostream>

#include "platform/Cp1252.h"

namespace ctb {
namespace {

constexpr size_t kLabelLength = 40;
constexpr size_t kLineWidth = 79;  // a progress line never wraps on an 80-column terminal

std::string CurrentFolder() {
  char buffer[4096];
  // If the working folder cannot be read, the clip path starts from ".".
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

}  // namespace

FrmElab::FrmElab(Lib_UTIWIN2& messages)
    : FrmElab(messages, std::cerr, ::isatty(STDERR_FILENO) == 1) {}

FrmElab::FrmElab(Lib_UTIWIN2& messages, std::ostream& progress, bool terminal)
    : messages_(messages), progress_(progress), terminal_(terminal) {}

void FrmElab::LoadFormElabora(const std::string& caption, bool showCancel, const std::string& path) {
  if (messages_.Suppressed) return;
  Hourglass = true;
  Annullato = false;
  Loaded = true;
  Visible = false;
  Caption = caption;
  CancelVisible = showCancel;
  ClipPath = (path.empty() ? CurrentFolder() : path) + "\\Loading.avi";
  LblElab.clear();
}

void FrmElab::DisplayFormElabora(const std::string& text) {
  if (messages_.Suppressed || Annullato) return;
  Loaded = true;
  Visible = true;
  LblElab = text.substr(0, kLabelLength);
  WriteLine(LblElab);
}

void FrmElab::ShowTransferProgress(const std::string& fileName, int64_t record, int64_t total) {
  if (messages_.Suppressed || Annullato) return;
  std::string text = fileName + " " + std::to_string(record);
  // Example: "MOV 12/300" when the total is known. With a total of 0 or less, only "MOV 12" is
  // shown.
  if (total > 0) text += "/" + std::to_string(total);
  WriteLine(text);
}

void FrmElab::UnloadFormElabora() {
  if (messages_.Suppressed) return;
  ClearLine();
  Annullato = true;
  Loaded = false;
  Visible = false;
  Hourglass = false;
}

void FrmElab::cmdAnnulla_Click() {
  if (!Loaded || !CancelVisible || Annullato) return;
  // Any answer but Yes leaves the window loaded and the transfer running.
  if (messages_.ShowMessage(95101) == kIdYes) UnloadFormElabora();
}

void FrmElab::WriteLine(const std::string& text) {
  if (!terminal_) return;
  std::string line = Caption.empty() ? text : Caption + ": " + text;
  if (line.size() > kLineWidth) line.resize(kLineWidth);
  size_t width = line.size();
  // Example: after a 30-column line, a 20-column line gets 10 spaces added, so no old characters
  // stay visible.
  if (width < shownWidth_) line.append(shownWidth_ - width, ' ');  // wipe the longer old line
  // Padding is measured on the single-byte Windows-1252 text before conversion, so the widths
  // count characters, not UTF-8 bytes.
  progress_ << '\r' << Cp1252ToUtf8(line) << std::flush;
  shownWidth_ = width;
}

void FrmElab::ClearLine() {
  if (!terminal_ || shownWidth_ == 0) return;
  progress_ << '\r' << std::string(shownWidth_, ' ') << '\r' << std::flush;
  shownWidth_ = 0;
}

}  // namespace ctb
