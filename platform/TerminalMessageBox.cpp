/*
 * Shows a message box as a text block on a stream and, for a question, takes the answer from a
 * forced choice, a typed reply or the style's default. Show builds the block with IconWord, Lines
 * and ButtonLabel, then picks the answer source. AskTerminal loops over input lines until Parse
 * matches a button by a unique prefix of its lower-case name.
 */
#include "platform/TerminalMessageBox.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>
#include <vector>

#include "platform/Cp1252.h"
#include "platform/TextTrim.h"

namespace ctb {
namespace {

// What a user may type for a button: its label in lower case, without the accent.
std::string TypedName(int result) {
  switch (result) {
    case kIdOk: return "ok";
    case kIdCancel: return "annulla";
    case kIdAbort: return "interrompi";
    case kIdRetry: return "riprova";
    case kIdIgnore: return "ignora";
    case kIdYes: return "si";
    case kIdNo: return "no";
    default: return "";
  }
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The button the typed text names (a unique prefix of a button's name); 0 when none.
int Parse(const std::string& typed, const std::vector<int>& buttons) {
  std::string t = Lower(TrimBlanks(typed, kWhiteSpace));
  if (t == "s\xC3\xAC") t = "si";  // "sì" typed with its accent
  int found = 0;
  for (int b : buttons) {
    // The typed text must be a prefix of the name: with Abort/Retry/Ignore, "r" gives Retry, but
    // "i" fits both "interrompi" and "ignora" and so gives 0.
    if (TypedName(b).rfind(t, 0) != 0) continue;
    if (found != 0) return 0;  // ambiguous
    found = b;
  }
  return found;
}

// Windows line breaks of the text become terminal line breaks.
std::string Lines(std::string_view cp1252) {
  std::string text = Cp1252ToUtf8(cp1252);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR alone and a CR LF pair both become one '\n'; a lone LF is copied as it is.
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string IconWord(int32_t style) {
  // Only the icon bits 0xF0 of the style count; button and default bits are ignored here.
  switch (style & 0xF0) {
    case kIconCritical: return "ERRORE";
    case kIconQuestion: return "DOMANDA";
    case kIconExclamation: return "ATTENZIONE";
    case kIconInformation: return "INFORMAZIONE";
    default: return "";
  }
}

std::string ButtonLabel(int result) {
  switch (result) {
    case kIdOk: return "OK";
    case kIdCancel: return "Annulla";
    case kIdAbort: return "Interrompi";
    case kIdRetry: return "Riprova";
    case kIdIgnore: return "Ignora";
    case kIdYes: return "S\xC3\xAC";
    case kIdNo: return "No";
    default: return "?";
  }
}

int ForcedResult(int32_t style, ForcedAnswer forced) {
  std::vector<int> buttons = ButtonsOf(style);
  auto has = [&](int b) { return std::find(buttons.begin(), buttons.end(), b) != buttons.end(); };
  const std::vector<int> yes = {kIdYes, kIdOk, kIdRetry};
  const std::vector<int> no = {kIdNo, kIdCancel, kIdAbort};
  // Candidates are tried in list order and the first button the style has wins: Yes/No/Cancel with
  // --no gives No.
  if (forced != ForcedAnswer::kNone)
    for (int b : forced == ForcedAnswer::kYes ? yes : no)
      if (has(b)) return b;
  return DefaultAnswer(style);
}

bool StandardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

TerminalMessageBox::TerminalMessageBox(std::ostream& out, std::istream& in, bool inputIsTerminal,
                                       ForcedAnswer forced)
    : out_(out), in_(in), interactive_(inputIsTerminal), forced_(forced) {}

int TerminalMessageBox::Show(std::string_view title, std::string_view text, int32_t style) {
  std::vector<int> buttons = ButtonsOf(style);
  const int preset = DefaultAnswer(style);
  std::string block = "=== " + Cp1252ToUtf8(title);
  std::string icon = IconWord(style);
  if (!icon.empty()) block += ": " + icon;
  block += " ===\n" + Lines(text) + "\n";
  for (size_t i = 0; i < buttons.size(); ++i)
    block += (i ? " [" : "[") + ButtonLabel(buttons[i]) + "]";
  if (buttons.size() > 1) block += "  (predefinito: " + ButtonLabel(preset) + ")";
  block += "\n";
  out_ << block << std::flush;
  // A one-button box is only a notice: it asks nothing and prints no answer line.
  if (buttons.size() == 1) return buttons[0];

  // A forced answer beats the terminal, and input that is not a terminal gets the default without
  // being read.
  int answer = forced_ != ForcedAnswer::kNone ? ForcedResult(style, forced_)
               : interactive_                 ? AskTerminal(style)
                                              : preset;
  out_ << "Risposta: " << ButtonLabel(answer) << "\n" << std::flush;
  return answer;
}

int TerminalMessageBox::AskTerminal(int32_t style) {
  std::vector<int> buttons = ButtonsOf(style);
  std::string choices;
  for (int b : buttons) choices += (choices.empty() ? "" : "/") + ButtonLabel(b);
  for (;;) {
    out_ << "Scelta [" << choices << "], Invio = " << ButtonLabel(DefaultAnswer(style)) << ": "
         << std::flush;
    std::string line;
    // At end of input the default is taken; the newline ends the unanswered prompt line.
    if (!std::getline(in_, line)) {
      out_ << "\n";
      return DefaultAnswer(style);
    }
    // An empty or blank line is the Enter key and takes the default.
    if (TrimBlanks(line, kWhiteSpace).empty()) return DefaultAnswer(style);
    if (int b = Parse(line, buttons)) return b;
    // An unknown or ambiguous reply repeats the prompt.
    out_ << "Risposta non valida.\n";
  }
}

}  // namespace ctb
