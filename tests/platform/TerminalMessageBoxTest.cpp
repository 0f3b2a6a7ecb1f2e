#include "platform/TerminalMessageBox.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ctb {
namespace {

struct Shown {
  int result;
  std::string output;
};

Shown ShowOn(const std::string& typed, bool terminal, ForcedAnswer forced, int32_t style,
             std::string_view text = "Vuoi continuare?") {
  std::ostringstream out;
  std::istringstream in(typed);
  TerminalMessageBox box(out, in, terminal, forced);
  int result = box.Show("CTB2IMP", text, style);
  return {result, out.str()};
}

TEST(TerminalMessageBox, WritesOneBlockInUtf8) {
  Shown s = ShowOn("", false, ForcedAnswer::kNone, kIconExclamation,
                   "Nel drive C: non \xE8 stata eseguita\r\nnessuna installazione");
  EXPECT_EQ(s.result, kIdOk);
  EXPECT_EQ(s.output,
            "=== CTB2IMP: ATTENZIONE ===\n"
            "Nel drive C: non \xC3\xA8 stata eseguita\nnessuna installazione\n"
            "[OK]\n");
}

TEST(TerminalMessageBox, AnswersQuestions) {
  const int32_t yesNo = 4 + kIconQuestion, yesNoDefaultNo = 4 + kIconQuestion + 256;
  struct Case {
    const char* name;
    std::string typed;
    bool terminal;
    ForcedAnswer forced;
    int32_t style;
    int expected;
  } cases[] = {
      {"no terminal: the default button", "no\n", false, ForcedAnswer::kNone, yesNo, kIdYes},
      {"no terminal, second button default", "", false, ForcedAnswer::kNone, yesNoDefaultNo, kIdNo},
      {"forced yes wins over the terminal", "no\n", true, ForcedAnswer::kYes, yesNoDefaultNo, kIdYes},
      {"forced no", "", false, ForcedAnswer::kNo, yesNo, kIdNo},
      {"forced no on OK/Cancel picks Cancel", "", false, ForcedAnswer::kNo, 1, kIdCancel},
      {"forced yes on Abort/Retry/Ignore picks Retry", "", false, ForcedAnswer::kYes, 2, kIdRetry},
      {"forced no on Retry/Cancel picks Cancel", "", false, ForcedAnswer::kNo, 5, kIdCancel},
      {"typed no", "n\n", true, ForcedAnswer::kNone, yesNo, kIdNo},
      {"typed si with accent", "S\xC3\xAC\n", true, ForcedAnswer::kNone, yesNoDefaultNo, kIdYes},
      {"empty line: default", "\n", true, ForcedAnswer::kNone, yesNoDefaultNo, kIdNo},
      {"end of input: default", "", true, ForcedAnswer::kNone, yesNoDefaultNo, kIdNo},
      {"wrong answer asked again", "forse\nannulla\n", true, ForcedAnswer::kNone, 3, kIdCancel},
      {"ambiguous prefix asked again", "i\nignora\n", true, ForcedAnswer::kNone, 2, kIdIgnore},
  };
  for (const Case& c : cases) {
    Shown s = ShowOn(c.typed, c.terminal, c.forced, c.style);
    EXPECT_EQ(s.result, c.expected) << c.name;
    EXPECT_NE(s.output.find("Risposta: "), std::string::npos) << c.name;
  }
}

TEST(TerminalMessageBox, QuestionBlockShowsButtonsDefaultAndAnswer) {
  Shown s = ShowOn("", false, ForcedAnswer::kNone, 4 + kIconQuestion + 256);
  EXPECT_EQ(s.output,
            "=== CTB2IMP: DOMANDA ===\n"
            "Vuoi continuare?\n"
            "[S\xC3\xAC] [No]  (predefinito: No)\n"
            "Risposta: No\n");
}

}  // namespace
}  // namespace ctb
