// The message catalogue ("MESSAGGI.XML") and its display: numbered messages with up to five
// fill-in texts, the style rules, and ProgramExit, the orderly end a critical message triggers.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/PathMap.h"

namespace pugi { class xml_node; }

namespace ctb {

// One catalogue entry.
class ClsMsg {
 public:
  int32_t Id = 0;
  std::string Msg;      // Windows-1252
  int32_t Buttons = 0;  // message-box style, or -2: the caller chooses
  void ReadMessage(const pugi::xml_node& element);
};

class Lib_UTIWIN2 {
 public:
  Lib_UTIWIN2(MessageBoxSink& box, const PathMap& paths);

  // Replaces the catalogue with the file at Windows path sPath.
  void LoadMessages(const std::string& sPath);

  // Shows message lId; returns the box's result, or 0 when no box of that message was shown.
  int16_t ShowMessage(int32_t lId, const std::string& s1 = "", const std::string& s2 = "",
                      const std::string& s3 = "", const std::string& s4 = "",
                      const std::string& s5 = "", int32_t lButtons = 0);

  // Shows a fixed text of the program's own (not from the catalogue) with `style`; never ends
  // the program. Returns the box's result (the default button when suppressed).
  int16_t ShowText(const std::string& text, int32_t style);

  // Text of message lId with the placeholders filled, empty when unknown (for tests and logs).
  std::string MessageText(int32_t lId, const std::vector<std::string>& texts = {}) const;

  // Ends the program in order: runs the shutdown steps once, then the exit handler.
  void ProgramExit();
  // A step of the orderly end (end session, release areas, dispose component ...); every
  // failing step is skipped.
  void AddShutdownStep(std::function<void()> step);
  // What ends the process (std::exit(3) unless replaced, for instance by a test).
  void SetExitHandler(std::function<void(int)> handler);
  bool Exited() const { return exited_; }

  // Message boxes suppressed for the whole program: nothing is shown, the default button
  // answers.
  bool Suppressed = false;
  std::string Title = "CTB2IMP";
  size_t Size() const { return catalogue_.size(); }

 private:
  int Box(const std::string& text, int32_t style);

  MessageBoxSink& box_;
  const PathMap& paths_;
  std::map<int32_t, ClsMsg> catalogue_;
  std::vector<std::function<void()>> shutdown_;
  std::function<void(int)> exit_;
  bool exiting_ = false;
  bool exited_ = false;
};

}  // namespace ctb
