/*
 * Checks FrmElab, the processing window kept as state fields. Load, Display and Unload set fields
 * such as Loaded, Visible, Hourglass and LblElab. When the constructor's third argument is true, a
 * progress line is written to the given stream using carriage returns and padding. Message boxes
 * being suppressed turns every call into a no-op, and the cancel button asks through a loaded
 * message. FrmRidotto's host form is checked last.
 */
#include "report/FrmElab.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/MessageBox.h"
#include "report/FrmRidotto.h"

namespace ctb {
namespace {

// box_ records each message box and answers from a queue; terminal_ captures the progress output.
class FrmElabTest : public ::testing::Test {
 protected:
  PathMap paths_;
  RecordingMessageBox box_;
  Lib_UTIWIN2 messages_{box_, paths_};
  std::ostringstream terminal_;
};

TEST_F(FrmElabTest, LoadKeepsTheWindowHiddenWithItsState) {
  // The third argument true makes the stream count as a terminal, so progress lines may be
  // written.
  FrmElab form(messages_, terminal_, true);
  form.LoadFormElabora("Trasf. Dati da Contabilita' a CALCOLO IMPOSTE 2024", false, "C:\\ZEFIR-STD\\2024\\IMP-2024");
  EXPECT_TRUE(form.Loaded);
  EXPECT_FALSE(form.Visible);
  EXPECT_TRUE(form.Hourglass);
  // AnnullaFormElabora reports whether the window was closed or cancelled: false right after
  // loading.
  EXPECT_FALSE(form.AnnullaFormElabora());
  EXPECT_FALSE(form.CancelVisible);
  // The clip path is the given folder followed by \Loading.avi.
  EXPECT_EQ(form.ClipPath, "C:\\ZEFIR-STD\\2024\\IMP-2024\\Loading.avi");
  EXPECT_EQ(terminal_.str(), "");  // loading alone draws nothing

  form.UnloadFormElabora();
  // Unloading sets the closed state that AnnullaFormElabora reports.
  EXPECT_TRUE(form.AnnullaFormElabora());
  EXPECT_FALSE(form.Hourglass);
  EXPECT_FALSE(form.Loaded);

  // Loading again clears the closed state.
  form.LoadFormElabora("T", true, "");
  EXPECT_FALSE(form.AnnullaFormElabora());
  EXPECT_TRUE(form.CancelVisible);
  // Even with an empty folder the clip path still ends in \Loading.avi.
  EXPECT_NE(form.ClipPath.find("\\Loading.avi"), std::string::npos);
}

TEST_F(FrmElabTest, DisplayShowsFortyCharactersUntilUnloaded) {
  FrmElab form(messages_, terminal_, false);
  form.LoadFormElabora("T", false, "X:");
  // The label keeps only the first 40 characters of the text.
  form.DisplayFormElabora(std::string(40, 'a') + std::string(20, 'b'));
  EXPECT_TRUE(form.Visible);
  EXPECT_EQ(form.LblElab, std::string(40, 'a'));
  form.UnloadFormElabora();
  // Once unloaded, display changes neither visibility nor the label.
  form.DisplayFormElabora("later");
  EXPECT_FALSE(form.Visible);
  EXPECT_EQ(form.LblElab, std::string(40, 'a'));
  EXPECT_EQ(terminal_.str(), "");  // not a terminal: no progress line
}

TEST_F(FrmElabTest, ProgressLineOnATerminalIsWipedAtUnload) {
  FrmElab form(messages_, terminal_, true);
  form.LoadFormElabora("Trasf.", false, "X:");
  // A line is \r, title, ": ", name, count and "/total". With a total of 0, "/total" is dropped
  // and blanks pad the line: "Trasf.: IMP-D 3" is 15 characters, so 7 blanks cover the 22 of the
  // line before. Unload then writes 15 blanks to wipe the last line.
  form.ShowTransferProgress("IMP-QUAC", 12, 40);
  form.ShowTransferProgress("IMP-D", 3, 0);
  form.UnloadFormElabora();
  form.ShowTransferProgress("IMP-QUAC", 13, 40);  // closed: nothing
  EXPECT_EQ(terminal_.str(),
            "\rTrasf.: IMP-QUAC 12/40"
            "\rTrasf.: IMP-D 3       "
            "\r" + std::string(15, ' ') + "\r");
}

// Before the PDF's path is printed the line is taken off, while the window stays loaded.
TEST_F(FrmElabTest, ProgressLineCanBeClearedBeforeOtherOutput) {
  FrmElab form(messages_, terminal_, true);
  form.LoadFormElabora("Trasf.", false, "X:");
  form.ShowTransferProgress("IMP-QUAC", 12, 40);
  form.ClearProgressLine();
  form.ClearProgressLine();  // nothing left to clear
  // Clearing writes as many blanks as the line is long (22) and returns the cursor; a second clear
  // writes nothing.
  EXPECT_EQ(terminal_.str(), "\rTrasf.: IMP-QUAC 12/40\r" + std::string(22, ' ') + "\r");
  EXPECT_TRUE(form.Loaded);
}

TEST_F(FrmElabTest, ProgressLineIsUtf8AndFitsTheTerminal) {
  FrmElab form(messages_, terminal_, true);
  // The Windows-1252 title comes out as UTF-8, and displayed text is cut to 40 characters.
  form.LoadFormElabora("Contabilit\xE0", false, "X:");
  form.DisplayFormElabora(std::string(100, 'x'));
  EXPECT_EQ(terminal_.str(), "\rContabilit\xC3\xA0: " + std::string(40, 'x'));
  form.ShowTransferProgress(std::string(200, 'F'), 1, 0);
  // The line is cut to 79 characters after the \r. The à takes two bytes, hence 81 bytes counted
  // from the last \r.
  EXPECT_EQ(terminal_.str().size() - terminal_.str().rfind('\r'), 1u + 79u + 1u);  // UTF-8 adds one byte
}

TEST_F(FrmElabTest, SuppressedMessageBoxesLeaveEverythingUntouched) {
  // With boxes suppressed, loading does not happen, so every later call finds nothing to change.
  messages_.Suppressed = true;
  FrmElab form(messages_, terminal_, true);
  form.LoadFormElabora("T", true, "X:");
  form.DisplayFormElabora("text");
  form.ShowTransferProgress("IMP-ANA", 1, 1);
  EXPECT_FALSE(form.Loaded);
  EXPECT_FALSE(form.Hourglass);
  form.UnloadFormElabora();
  EXPECT_FALSE(form.AnnullaFormElabora());
  EXPECT_EQ(terminal_.str(), "");
}

TEST_F(FrmElabTest, CancelAsksAndClosesOnYes) {
  // The message file goes in a fresh temporary folder, mapped as drive C.
  char templ[] = "/tmp/ctb-elab-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  const std::filesystem::path dir = templ;
  std::ofstream(dir / "MESSAGGI.XML")
      << "<Messaggi><Messaggio Id=\"95101\" Btns=\"36\">Annullare?</Messaggio></Messaggi>";
  paths_.SetDrive('C', dir.string());
  messages_.LoadMessages("C:\\MESSAGGI.XML");

  FrmElab form(messages_, terminal_, false);
  form.LoadFormElabora("T", false, "X:");
  // While the cancel button is hidden, a click asks nothing.
  form.cmdAnnulla_Click();  // label hidden: nothing asked
  EXPECT_TRUE(box_.boxes.empty());

  form.LoadFormElabora("T", true, "X:");
  // Answers are taken in order: No leaves the window open, and Yes closes it.
  box_.answers = {kIdNo, kIdYes};
  form.cmdAnnulla_Click();
  EXPECT_FALSE(form.AnnullaFormElabora());
  form.cmdAnnulla_Click();
  EXPECT_TRUE(form.AnnullaFormElabora());
  ASSERT_EQ(box_.boxes.size(), 2u);
  EXPECT_EQ(box_.boxes[1].text, "Annullare?");
  std::filesystem::remove_all(dir);
}

// Load creates MyForm and Unload resets it; Loaded() follows whether MyForm holds a value.
TEST(FrmRidottoTest, LoadAndUnloadTheHostForm) {
  FrmRidotto host;
  EXPECT_FALSE(host.Loaded());
  host.Load();
  ASSERT_TRUE(host.MyForm.has_value());
  EXPECT_EQ(host.MyForm->TxtBase0, "Text1");
  EXPECT_TRUE(host.Loaded());
  EXPECT_FALSE(host.Visible());
  host.Unload();
  EXPECT_FALSE(host.MyForm.has_value());
  EXPECT_FALSE(host.Loaded());
  host.Unload();  // twice is harmless
}

}  // namespace
}  // namespace ctb
