// The message box on a terminal: the box is written to an output stream (standard error) as
// one block of UTF-8 text (title, icon word, text, buttons). A box with more than one button
// asks a question: it is answered by the forced answer (--yes/--no) when there is one, else
// from the input when it is a terminal, else with the style's default button; the answer is
// printed under the box.
#pragma once
#include <iosfwd>
#include <string>

#include "platform/MessageBox.h"

namespace ctb {

enum class ForcedAnswer { kNone, kYes, kNo };

class TerminalMessageBox : public MessageBoxSink {
 public:
  TerminalMessageBox(std::ostream& out, std::istream& in, bool inputIsTerminal,
                     ForcedAnswer forced = ForcedAnswer::kNone);
  int Show(std::string_view title, std::string_view text, int32_t style) override;

 private:
  int AskTerminal(int32_t style);

  std::ostream& out_;
  std::istream& in_;
  bool interactive_;
  ForcedAnswer forced_;
};

// The icon word of a style ("ERRORE", "DOMANDA", "ATTENZIONE", "INFORMAZIONE"; empty: none).
std::string IconWord(int32_t style);
// The label of a result as the Italian box shows it, in UTF-8 ("Sì", "Annulla" ...).
std::string ButtonLabel(int result);
// The button a forced answer picks among a style's buttons: Yes, else OK, else Retry for
// --yes; No, else Cancel, else Abort for --no; the default button when none fits.
int ForcedResult(int32_t style, ForcedAnswer forced);
// True when standard input is a terminal.
bool StandardInputIsTerminal();

}  // namespace ctb
