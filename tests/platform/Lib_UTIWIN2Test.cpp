/*
 * Tests the message catalogue, which is loaded from an XML file through the drive map and shows
 * its entries through a box that records text, style and title. Each test gets its own temporary
 * drive C and an exit handler that records exit codes instead of ending the process. The tests
 * cover load failures and reloads, placeholder filling, how a caller's style interacts with the
 * entry's, the single program exit on a critical style, reading UTF-8 into Windows-1252, and
 * suppressed boxes that answer without showing.
 */
#include "platform/Lib_UTIWIN2.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace ctb {
namespace {

// A catalogue in a temporary drive C:, a recording box and an exit handler that records.
class Lib_UTIWIN2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // A char array is used because mkdtemp rewrites the X's in place.
    char templ[] = "/tmp/ctb-msg-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    root_ = templ;
    paths_.SetDrive('C', root_.string());
    // Recording the codes lets the tests check how many times an exit was requested and with which
    // code.
    messages_.SetExitHandler([this](int code) { exits_.push_back(code); });
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Writes MESSAGGI.XML (UTF-8) with the given <Messaggio> elements and loads it.
  void Load(const std::string& entries, const std::string& name = "MESSAGGI.XML") {
    std::ofstream(root_ / name, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Messaggi><Gruppo>" << entries
        << "</Gruppo></Messaggi>\n";
    messages_.LoadMessages("C:\\" + name);
  }

  std::filesystem::path root_;
  PathMap paths_;
  RecordingMessageBox box_;
  // Declared after box_ and paths_ because members are initialised in declaration order and
  // messages_ is built from both.
  Lib_UTIWIN2 messages_{box_, paths_};
  std::vector<int> exits_;
};

// Without any load, every number shows the fixed text with style 0 and returns 0.
TEST_F(Lib_UTIWIN2Test, EmptyCatalogueShowsTheFixedText) {
  EXPECT_EQ(messages_.ShowMessage(95148), 0);
  ASSERT_EQ(box_.boxes.size(), 1u);
  EXPECT_EQ(box_.boxes[0].text, "File Messaggi non aperto");
  EXPECT_EQ(box_.boxes[0].style, 0);
}

// The failed load shows one box itself, and a later ShowMessage shows that same text again.
TEST_F(Lib_UTIWIN2Test, MissingFileShows90028AsTheFixedText) {
  Load(R"(<Messaggio Id="1" Btns="0">uno</Messaggio>)");
  messages_.LoadMessages("C:\\NONE\\MESSAGGI.XML");  // replaces the catalogue with nothing
  ASSERT_EQ(box_.boxes.size(), 1u);
  EXPECT_EQ(box_.boxes[0].text, "File Messaggi non aperto");
  EXPECT_EQ(messages_.Size(), 0u);
  EXPECT_EQ(messages_.ShowMessage(1), 0);
  EXPECT_EQ(box_.boxes[1].text, "File Messaggi non aperto");
}

TEST_F(Lib_UTIWIN2Test, UnreadableXmlLeavesNoCatalogue) {
  std::ofstream(root_ / "BAD.XML") << "<Messaggi><Messaggio Id=\"1\">";
  messages_.LoadMessages("C:\\BAD.XML");
  EXPECT_EQ(messages_.Size(), 0u);
  ASSERT_EQ(box_.boxes.size(), 1u);
  EXPECT_EQ(box_.boxes[0].text, "File Messaggi non aperto");
}

// An unknown Id and an entry with empty text show two different fixed texts, both with style 0 and
// a return of 0.
TEST_F(Lib_UTIWIN2Test, UnknownNumberAndEmptyEntry) {
  Load(R"(<Messaggio Id="5" Btns="0"></Messaggio><Messaggio Id="6" Btns="0">sei</Messaggio>)");
  EXPECT_EQ(messages_.ShowMessage(7), 0);
  EXPECT_EQ(messages_.ShowMessage(5), 0);
  ASSERT_EQ(box_.boxes.size(), 2u);
  EXPECT_EQ(box_.boxes[0].text, "Id 7 del messaggio non trovato");
  EXPECT_EQ(box_.boxes[1].text, "Si sono verificati dei problemi nella lettura del messaggio numero 5");
  EXPECT_EQ(box_.boxes[0].style, 0);
  EXPECT_EQ(box_.boxes[1].style, 0);
}

TEST_F(Lib_UTIWIN2Test, PlaceholdersAreReplacedInOrder) {
  Load(R"(<Messaggio Id="10" Btns="64">Errore %1 in %2</Messaggio>)"
       R"(<Messaggio Id="11" Btns="0">%1|%2|%3|%4|%5|%1|%6</Messaggio>)");
  messages_.ShowMessage(10, "5", "TAB");
  EXPECT_EQ(box_.boxes.back().text, "Errore 5 in TAB");
  EXPECT_EQ(box_.boxes.back().style, 64);
  EXPECT_EQ(box_.boxes.back().title, messages_.Title);

  // A fill that contains "%2" is itself replaced by the next step; %6 is no placeholder.
  messages_.ShowMessage(11, "a%2", "b", "c%1", "", "e");
  EXPECT_EQ(box_.boxes.back().text, "ab|b|c%1||e|ab|%6");
}

TEST_F(Lib_UTIWIN2Test, CallerStyleRules) {
  Load(R"(<Messaggio Id="20" Btns="-2">Continuare?</Messaggio>)"
       R"(<Messaggio Id="21" Btns="0">Fatto %1</Messaggio>)"
       R"(<Messaggio Id="90067" Btns="48">Uso errato dello stile</Messaggio>)");
  // Once the queued answers run out, the box returns the default button, kIdYes here.
  box_.answers = {kIdNo};
  EXPECT_EQ(messages_.ShowMessage(20, "", "", "", "", "", 4), kIdNo);
  EXPECT_EQ(box_.boxes.back().style, 4);
  EXPECT_EQ(messages_.ShowMessage(20, "", "", "", "", "", 4), kIdYes);  // default button

  // Without a style from the caller the catalogue's -2 is passed on.
  messages_.ShowMessage(20);
  EXPECT_EQ(box_.boxes.back().style, -2);

  // A caller style for an entry that has its own: 90067 instead, its own text and style.
  EXPECT_EQ(messages_.ShowMessage(21, "x", "", "", "", "", 4), 0);
  EXPECT_EQ(box_.boxes.back().text, "Uso errato dello stile");
  EXPECT_EQ(box_.boxes.back().style, 48);

  // Zero or a negative caller style takes the catalogue's.
  messages_.ShowMessage(21, "x", "", "", "", "", -1);
  EXPECT_EQ(box_.boxes.back().text, "Fatto x");
  EXPECT_EQ(box_.boxes.back().style, 0);
}

TEST_F(Lib_UTIWIN2Test, WrongStyleWithout90067ShowsNotFound) {
  Load(R"(<Messaggio Id="21" Btns="0">Fatto</Messaggio>)");
  EXPECT_EQ(messages_.ShowMessage(21, "", "", "", "", "", 4), 0);
  EXPECT_EQ(box_.boxes.back().text, "Id 21 del messaggio non trovato");
}

// Style 16 ends the program and 17 does not. Shutdown steps run in the order added, a throwing
// step is skipped, and after the first exit neither a later critical box nor ProgramExit runs the
// steps or exits again.
TEST_F(Lib_UTIWIN2Test, CriticalStyleEndsTheProgramOnce) {
  Load(R"(<Messaggio Id="30" Btns="16">Errore grave</Messaggio>)"
       R"(<Messaggio Id="31" Btns="17">Non esattamente critico</Messaggio>)"
       R"(<Messaggio Id="32" Btns="-2">Scelta</Messaggio>)");
  int steps = 0;
  messages_.AddShutdownStep([&] { ++steps; });
  messages_.AddShutdownStep([] { throw 1; });  // a failing step is skipped
  messages_.AddShutdownStep([&] { ++steps; });

  messages_.ShowMessage(31);
  EXPECT_TRUE(exits_.empty());

  EXPECT_EQ(messages_.ShowMessage(30), kIdOk);
  EXPECT_EQ(box_.boxes.back().text, "Errore grave");
  EXPECT_EQ(exits_, std::vector<int>{3});
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(messages_.Exited());

  messages_.ShowMessage(32, "", "", "", "", "", 16);  // critical chosen by the caller
  messages_.ProgramExit();
  EXPECT_EQ(exits_.size(), 1u);
  EXPECT_EQ(steps, 2);
}

// The second load replaces the whole catalogue, so Id 2 is no longer found.
TEST_F(Lib_UTIWIN2Test, ASecondLoadReplacesTheFirst) {
  Load(R"(<Messaggio Id="1" Btns="0">primo</Messaggio><Messaggio Id="2" Btns="0">due</Messaggio>)");
  Load(R"(<Messaggio Id="1" Btns="0">secondo</Messaggio>)", "ALTRO.XML");
  EXPECT_EQ(messages_.Size(), 1u);
  messages_.ShowMessage(1);
  messages_.ShowMessage(2);
  EXPECT_EQ(box_.boxes[0].text, "secondo");
  EXPECT_EQ(box_.boxes[1].text, "Id 2 del messaggio non trovato");
}

TEST_F(Lib_UTIWIN2Test, EntriesAreReadFromUtf8ToWindows1252) {
  // A leading blank in Id and trailing letters in Btns are ignored; a non-numeric Id reads as 0
  // and an out-of-range Btns as style 0. Entities and CDATA are decoded and the text is converted
  // to single bytes.
  Load("<Messaggio Id=\" 40\" Btns=\"4abc\">Perch\xC3\xA9 l'archivio \xE2\x82\xAC &amp; %1 </Messaggio>"
       "<Messaggio Id=\"41\" Btns=\"0\"><![CDATA[a <b>]]> c</Messaggio>"
       "<Messaggio Id=\"x\" Btns=\"99999999999\">zero</Messaggio>");
  // The fill is already single-byte and goes into the text unchanged.
  messages_.ShowMessage(40, "d\xE8");
  EXPECT_EQ(box_.boxes.back().text, "Perch\xE9 l'archivio \x80 & d\xE8 ");  // blanks kept
  EXPECT_EQ(box_.boxes.back().style, 4);
  messages_.ShowMessage(41);
  EXPECT_EQ(box_.boxes.back().text, "a <b> c");
  messages_.ShowMessage(0);  // "x" reads as 0, an out-of-range style as 0
  EXPECT_EQ(box_.boxes.back().text, "zero");
  EXPECT_EQ(box_.boxes.back().style, 0);
}

// With Suppressed set, no box is recorded and ShowMessage returns the style's default button.
TEST_F(Lib_UTIWIN2Test, SuppressedBoxesShowNothingAndAnswerTheDefault) {
  Load(R"(<Messaggio Id="50" Btns="292">Sovrascrivere?</Messaggio>)");  // Yes/No, default No
  messages_.Suppressed = true;
  EXPECT_EQ(messages_.ShowMessage(50), kIdNo);
  EXPECT_TRUE(box_.boxes.empty());
}

}  // namespace
}  // namespace ctb
