/*
 * Turns a message-box style into its button results and default answer, and lets the recording
 * sink keep each box it is shown and answer from its queue, falling back on that default answer.
 */
#include "platform/MessageBox.h"

namespace ctb {

std::vector<int> ButtonsOf(int32_t style) {
  switch (style & 0xF) {
    case 1: return {kIdOk, kIdCancel};
    case 2: return {kIdAbort, kIdRetry, kIdIgnore};
    case 3: return {kIdYes, kIdNo, kIdCancel};
    case 4: return {kIdYes, kIdNo};
    case 5: return {kIdRetry, kIdCancel};
    default: return {kIdOk};
  }
}

int DefaultAnswer(int32_t style) {
  std::vector<int> buttons = ButtonsOf(style);
  // Bits 8 to 11 of the style pick the default button by position: style 0x104 gives buttons {6,
  // 7} and index 1, so 7; an index past the last button falls back to the first.
  size_t index = static_cast<size_t>((style >> 8) & 0xF);
  return index < buttons.size() ? buttons[index] : buttons[0];
}

int RecordingMessageBox::Show(std::string_view title, std::string_view text, int32_t style) {
  boxes.push_back({std::string(title), std::string(text), style});
  if (!answers.empty()) {
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  return DefaultAnswer(style);
}

}  // namespace ctb
