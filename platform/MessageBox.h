// The message box: a style (buttons + icon + default button, as Windows numbers them) and a
// result (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No). Boxes go to a sink: the
// terminal in the program, a recorder in tests.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace ctb {

enum MsgBoxResult : int { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };
enum MsgBoxIcon : int32_t { kIconCritical = 16, kIconQuestion = 32, kIconExclamation = 48, kIconInformation = 64 };

// Results of the buttons of a style, in order (style 4 gives {6, 7}).
std::vector<int> ButtonsOf(int32_t style);
// Result of the default button of a style.
int DefaultAnswer(int32_t style);

// Shows one box and returns its result. Title and text are Windows-1252.
class MessageBoxSink {
 public:
  virtual ~MessageBoxSink() = default;
  virtual int Show(std::string_view title, std::string_view text, int32_t style) = 0;
};

// Keeps every box shown; answers from a queue, else with the default button.
class RecordingMessageBox : public MessageBoxSink {
 public:
  struct Box {
    std::string title, text;
    int32_t style;
  };
  int Show(std::string_view title, std::string_view text, int32_t style) override;
  std::vector<Box> boxes;
  std::deque<int> answers;
};

}  // namespace ctb
