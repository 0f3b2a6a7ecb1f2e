// The progress window, headless: it keeps the window's state (caption, cancel label, clip,
// text, `Annullato`) without drawing anything; on a terminal it keeps one progress line on
// standard error with the file and record being transferred.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>

#include "platform/Lib_UTIWIN2.h"

namespace ctb {

class FrmElab {
 public:
  // `progress` receives the progress line when `terminal` is true (standard error and
  // whether it is a terminal, unless a test gives its own).
  explicit FrmElab(Lib_UTIWIN2& messages);
  FrmElab(Lib_UTIWIN2& messages, std::ostream& progress, bool terminal);

  // Loads the window without showing it: hourglass on, `Annullato` cleared, caption set, the
  // cancel label shown or hidden, the clip path + "\Loading.avi" (the current folder's when
  // path is empty). Nothing when message boxes are suppressed.
  void LoadFormElabora(const std::string& caption, bool showCancel, const std::string& path);
  // Shows the window with the first 40 characters of text. Nothing when suppressed or closed.
  void DisplayFormElabora(const std::string& text);
  // Progress of the transfer: export file and record number (of `total` when known, else 0).
  // Nothing when suppressed or closed.
  void ShowTransferProgress(const std::string& fileName, int64_t record, int64_t total);
  // Closes the window: `Annullato` set, hourglass off. Nothing when suppressed.
  void UnloadFormElabora();
  // Takes the progress line off the terminal, so that what follows starts a line of its own.
  void ClearProgressLine() { ClearLine(); }
  // True once the window has been closed (or cancelled).
  bool AnnullaFormElabora() const { return Annullato; }
  // The cancel label: asks message 95101; Yes closes the window. Only while the label shows.
  void cmdAnnulla_Click();

  bool Annullato = false;
  bool Loaded = false;
  bool Visible = false;
  bool Hourglass = false;
  std::string Caption;
  bool CancelVisible = false;  // cmdAnnulla
  std::string ClipPath;        // AniProgress
  std::string LblElab;

 private:
  void WriteLine(const std::string& text);
  void ClearLine();

  Lib_UTIWIN2& messages_;
  std::ostream& progress_;
  bool terminal_;
  size_t shownWidth_ = 0;  // columns of the progress line on the terminal
};

}  // namespace ctb
