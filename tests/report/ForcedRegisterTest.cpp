#include "report/ForcedRegister.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "platform/Lib_UTIWIN2.h"
#include "platform/MessageBox.h"
#include "platform/PathMap.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

class ForcedRegisterTest : public ::testing::Test {
 protected:
  ForcedRegisterTest() {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("ctb_forced_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_ / "ARCHIVI" / "00012");
    paths_.SetDrive('C', root_.string());
    reg_.SetCompanyFolder("C:\\ARCHIVI\\00012\\");
    reg_.SetDeclarationNumber([this] { return number_; });
    reg_.SetFieldText([this](int16_t t, int16_t f) { return values_[{t, f}]; });
  }
  ~ForcedRegisterTest() override {
    std::error_code ec;
    fs::permissions(root_ / "ARCHIVI" / "00012", fs::perms::owner_all, ec);
    fs::remove_all(root_, ec);
  }
  fs::path File() const { return root_ / "ARCHIVI" / "00012" / ("COLORDATA" + number_ + ".XML"); }
  std::string FileText() const {
    std::ifstream in(File());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path root_;
  PathMap paths_;
  RecordingMessageBox box_;
  Lib_UTIWIN2 messages_{box_, paths_};
  ForcedRegister reg_{paths_, messages_, box_};
  std::string number_ = "000123";
  std::map<std::pair<int16_t, int16_t>, std::string> values_;
};

TEST_F(ForcedRegisterTest, PathIsInTheCompanyFolder) {
  EXPECT_EQ(reg_.ForcedRegisterPath(), "C:\\ARCHIVI\\00012\\COLORDATA000123.XML");
}

TEST_F(ForcedRegisterTest, PathNeedsAPlainNumber) {
  for (const std::string bad : {"", "..\\..\\", "12/3", "00 123"}) {
    number_ = bad;
    EXPECT_EQ(reg_.ForcedRegisterPath(), "") << bad;
  }
}

TEST_F(ForcedRegisterTest, MissingFileGivesEmptyDocumentsAndNoSnapshot) {
  EXPECT_FALSE(reg_.LoadForcedRegister(true));
  EXPECT_EQ(reg_.Snapshot(), nullptr);
  EXPECT_FALSE(reg_.Working().document_element());
}

TEST_F(ForcedRegisterTest, SameFieldTwiceKeepsOneElementWithTheLatestValue) {
  reg_.LoadForcedRegister(true);
  values_[{40, 9}] = "1";
  reg_.RegisterForcedField(40, 9);
  values_[{40, 9}] = "2";
  reg_.RegisterForcedField(40, 9);
  values_[{7, 12}] = "1250.5";
  reg_.RegisterForcedField(7, 12);

  const pugi::xml_node root = reg_.Working().child("ROOT");
  ASSERT_TRUE(root);
  int count = 0;
  for (pugi::xml_node n : root.child("TAB040").children("IP009")) {
    ++count;
    EXPECT_STREQ(n.text().get(), "2");
    EXPECT_STREQ(n.attribute("from").value(), "CTB");
  }
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(root.child("TAB007").child("IP012").text().get(), "1250.5");
}

TEST_F(ForcedRegisterTest, SavedRegisterBecomesTheNextSnapshot) {
  reg_.LoadForcedRegister(true);
  reg_.SetSourceProc(" ctb ");
  reg_.RegisterValue(88, 331, "2");
  reg_.RegisterValue(1, 23, "RSSMRA80A01H501U   ");
  reg_.RegisterValue(1, 44, "CITT\xC0");  // Windows-1252 text
  ASSERT_TRUE(reg_.SaveForcedRegister());
  EXPECT_TRUE(box_.boxes.empty());
  EXPECT_NE(FileText().find("<IP331 from=\"CTB\">2</IP331>"), std::string::npos) << FileText();

  ForcedRegister again{paths_, messages_, box_};
  again.SetCompanyFolder("C:\\ARCHIVI\\00012\\");
  again.SetDeclarationNumber([this] { return number_; });
  ASSERT_TRUE(again.LoadForcedRegister(true));
  ASSERT_NE(again.Snapshot(), nullptr);
  const pugi::xml_node root = again.Snapshot()->child("ROOT");
  EXPECT_STREQ(root.child("TAB001").child("IP023").text().get(), "RSSMRA80A01H501U");
  EXPECT_STREQ(root.child("TAB001").child("IP044").text().get(), "CITT\xC3\x80");
  // The working register starts from the same entries and keeps collecting.
  again.RegisterValue(1, 23, "NEW");
  EXPECT_STREQ(again.Working().child("ROOT").child("TAB001").child("IP023").text().get(), "NEW");
  EXPECT_STREQ(again.Snapshot()->child("ROOT").child("TAB001").child("IP023").text().get(), "RSSMRA80A01H501U");
}

// A register written by someone else: copies of a field are all replaced, other tables and
// later elements of a repeated table name stay as they are.
TEST_F(ForcedRegisterTest, RegisteringReplacesEveryCopyInTheFirstTableOfTheName) {
  std::ofstream(File()) << "<?xml version=\"1.0\"?><ROOT><TAB007><IP009 from=\"CTB\">1</IP009>"
                           "<IP010>5</IP010><IP009>3</IP009></TAB007><TAB007><IP009>4</IP009></TAB007>"
                           "</ROOT>";
  ASSERT_TRUE(reg_.LoadForcedRegister(true));
  reg_.RegisterValue(7, 9, "10");
  reg_.RegisterValue(40, 9, "2");
  ASSERT_TRUE(reg_.SaveForcedRegister());
  const std::string expected =
      "<?xml version=\"1.0\"?>\n<ROOT>\n  <TAB007>\n    <IP010>5</IP010>\n    <IP009 from=\"CTB\">10</IP009>\n"
      "  </TAB007>\n  <TAB007>\n    <IP009>4</IP009>\n  </TAB007>\n  <TAB040>\n"
      "    <IP009 from=\"CTB\">2</IP009>\n  </TAB040>\n</ROOT>\n";
  EXPECT_EQ(FileText(), expected);
}

// Successive loads of one declaration see the file as it is on disk, and a save writes what
// a fresh load of it gives (an empty value is written as an empty element the second time).
TEST_F(ForcedRegisterTest, ReloadSeesTheFileAsItIsOnDisk) {
  reg_.LoadForcedRegister(true);
  reg_.RegisterValue(7, 9, "10");
  reg_.RegisterValue(7, 10, "   ");
  ASSERT_TRUE(reg_.SaveForcedRegister());
  EXPECT_NE(FileText().find("<IP010 from=\"CTB\"></IP010>"), std::string::npos) << FileText();
  ASSERT_TRUE(reg_.LoadForcedRegister(true));
  ASSERT_TRUE(reg_.SaveForcedRegister());
  EXPECT_NE(FileText().find("<IP010 from=\"CTB\" />"), std::string::npos) << FileText();

  ASSERT_TRUE(reg_.LoadForcedRegister(true));
  EXPECT_STREQ(reg_.Snapshot()->child("ROOT").child("TAB007").child("IP009").text().get(), "10");
  reg_.RegisterValue(7, 9, "11");
  EXPECT_STREQ(reg_.Snapshot()->child("ROOT").child("TAB007").child("IP009").text().get(), "10");
  ASSERT_TRUE(reg_.SaveForcedRegister());

  std::ofstream(File()) << "<ROOT><TAB008><IP001>X</IP001></TAB008></ROOT>";  // another program
  ASSERT_TRUE(reg_.LoadForcedRegister(true));
  EXPECT_FALSE(reg_.Working().child("ROOT").child("TAB007"));
  EXPECT_STREQ(reg_.Snapshot()->child("ROOT").child("TAB008").child("IP001").text().get(), "X");
  reg_.RegisterValue(8, 1, "Y");
  EXPECT_STREQ(reg_.Working().child("ROOT").child("TAB008").child("IP001").text().get(), "Y");

  std::filesystem::remove(File());
  EXPECT_FALSE(reg_.LoadForcedRegister(true));
  EXPECT_FALSE(reg_.Working().document_element());
  EXPECT_EQ(reg_.Snapshot(), nullptr);
}

// The register is written exactly as pugixml writes the document, whatever the values hold.
TEST_F(ForcedRegisterTest, SavedBytesAreThoseOfTheXmlLibrary) {
  const std::vector<std::string> values = {"1250.5", "", "RSSMRA80A01H501U", "CITT\xC0", "A&B", "<x>",
                                           "say \"hi\"", "l'uno", "tab\there", "a\r\nb", "  padded  "};
  for (const std::string& file : {std::string(), std::string("<ROOT><TAB001>t<IP001>1</IP001></TAB001></ROOT>"),
                                  std::string("<OTHER a='1'><TAB001/></OTHER>")}) {
    for (const std::string& value : values) {
      std::filesystem::remove(File());
      if (!file.empty()) std::ofstream(File()) << file;
      reg_.LoadForcedRegister(true);
      reg_.RegisterValue(1, 2, value);
      reg_.RegisterValue(7, 9, "10");
      reg_.RegisterValue(7, 11, value);
      ASSERT_TRUE(reg_.SaveForcedRegister());
      std::ostringstream expected;
      reg_.Working().save(expected, "  ", pugi::format_default, pugi::encoding_utf8);
      EXPECT_EQ(FileText(), expected.str()) << file << " / " << value;
    }
  }
}

// Saves of several declarations write over the file the previous save replaced, never over
// a file that has another name too, and leave nothing behind.
TEST_F(ForcedRegisterTest, ReplacedFilesAreWrittenOverOnlyWhenTheyAreTheRegistersOwn) {
  const fs::path folder = root_ / "ARCHIVI" / "00012";
  {
    ForcedRegister reg{paths_, messages_, box_};
    reg.SetCompanyFolder("C:\\ARCHIVI\\00012\\");
    reg.SetDeclarationNumber([this] { return number_; });
    auto save = [&](const std::string& number, const std::string& value) {
      number_ = number;
      reg.LoadForcedRegister(true);
      reg.RegisterValue(7, 9, value);
      EXPECT_TRUE(reg.SaveForcedRegister());
    };
    save("000001", "1");
    save("000002", "2");
    fs::create_hard_link(folder / "COLORDATA000001.XML", folder / "copy.xml");
    save("000001", "11");  // the old file of 000001 is also copy.xml: not written over below
    save("000002", "22");
    save("000001", "111");
    save("000002", "222");
    EXPECT_NE(FileText().find(">222<"), std::string::npos) << FileText();
    number_ = "000001";
    EXPECT_NE(FileText().find(">111<"), std::string::npos) << FileText();
    std::ifstream in(folder / "copy.xml");
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_NE(kept.str().find(">1<"), std::string::npos) << kept.str();
  }
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"COLORDATA000001.XML", "COLORDATA000002.XML", "copy.xml"}));
}

TEST_F(ForcedRegisterTest, AShorterRegisterWrittenOverALongerSpareKeepsNoTail) {
  for (const std::string& value : {std::string(400, '9'), std::string("1"), std::string("2"), std::string("3")}) {
    reg_.LoadForcedRegister(true);
    reg_.RegisterValue(7, 9, value);
    ASSERT_TRUE(reg_.SaveForcedRegister());
    const std::string text = FileText();
    EXPECT_NE(text.find(">" + value + "<"), std::string::npos) << text;
    EXPECT_EQ(text.find("</ROOT>"), text.size() - 8) << text;
  }
}

// A run killed before its end leaves its spare; the next run on this machine removes it, and
// leaves the spares of live processes and of other machines alone.
TEST_F(ForcedRegisterTest, SparesOfEndedProcessesGoAtTheFirstSave) {
  const fs::path folder = root_ / "ARCHIVI" / "00012";
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);  // its process id now names no process
  const std::string prefix = ForcedRegister::SparePrefix();
  const std::string ended = prefix + std::to_string(child) + "-0x1.spare";
  const std::string live = prefix + std::to_string(getppid()) + "-0x1.spare";
  const std::string otherMachine = "COLORDATA.elsewhere-host." + std::to_string(child) + "-0x1.spare";
  for (const std::string& name : {ended, live, otherMachine}) std::ofstream(folder / name) << "old";

  reg_.LoadForcedRegister(true);
  reg_.RegisterValue(7, 9, "1");
  ASSERT_TRUE(reg_.SaveForcedRegister());
  EXPECT_FALSE(fs::exists(folder / ended));
  EXPECT_TRUE(fs::exists(folder / live));
  EXPECT_TRUE(fs::exists(folder / otherMachine));
}

TEST_F(ForcedRegisterTest, DamagedFileStartsEmptyAndFirstEntryCreatesRoot) {
  std::ofstream(File()) << "<ROOT><TAB007>";
  EXPECT_FALSE(reg_.LoadForcedRegister(true));
  EXPECT_EQ(reg_.Snapshot(), nullptr);
  reg_.RegisterValue(7, 9, "10");
  EXPECT_STREQ(reg_.Working().child("ROOT").child("TAB007").child("IP009").text().get(), "10");
}

TEST_F(ForcedRegisterTest, UnwritableRegisterWarnsAndGoesOn) {
  reg_.LoadForcedRegister(true);
  reg_.RegisterValue(7, 9, "10");
  // A folder in place of the file cannot be written, whoever runs the test.
  fs::create_directories(File());
  EXPECT_FALSE(reg_.SaveForcedRegister());
  ASSERT_EQ(box_.boxes.size(), 1u);
  EXPECT_EQ(box_.boxes[0].text, ForcedRegister::PermissionWarningText());
  EXPECT_EQ(box_.boxes[0].style, kIconExclamation);
  EXPECT_TRUE(fs::is_directory(File()));
  for (const auto& entry : fs::directory_iterator(File().parent_path()))
    EXPECT_EQ(entry.path(), File()) << "left behind: " << entry.path();
}

TEST_F(ForcedRegisterTest, MissingCompanyFolderWarns) {
  reg_.SetCompanyFolder("C:\\ARCHIVI\\99999\\");
  reg_.LoadForcedRegister(true);
  reg_.RegisterValue(7, 9, "10");
  EXPECT_FALSE(reg_.SaveForcedRegister());
  EXPECT_EQ(box_.boxes.size(), 1u);
}

// A save whose bytes are those loaded leaves the file alone; one that moves an entry writes.
TEST_F(ForcedRegisterTest, ASaveThatChangesNothingLeavesTheFileAlone) {
  reg_.LoadForcedRegister(true);
  reg_.RegisterValue(7, 9, "10");
  reg_.RegisterValue(7, 10, "20");
  ASSERT_TRUE(reg_.SaveForcedRegister());
  const auto inode = [this] {
    struct stat st {};
    return ::stat(File().c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const auto first = inode();
  const std::string before = FileText();

  ASSERT_TRUE(reg_.LoadForcedRegister(true));
  reg_.RegisterValue(7, 10, "20");  // already the last entry, same value
  ASSERT_TRUE(reg_.SaveForcedRegister());
  EXPECT_EQ(inode(), first);
  EXPECT_EQ(FileText(), before);

  ASSERT_TRUE(reg_.LoadForcedRegister(true));
  reg_.RegisterValue(7, 9, "10");  // same value, moved to the end
  ASSERT_TRUE(reg_.SaveForcedRegister());
  EXPECT_NE(inode(), first);
  EXPECT_LT(FileText().find("IP010"), FileText().find("IP009"));
}

TEST_F(ForcedRegisterTest, NothingRecordedWritesNothing) {
  reg_.LoadForcedRegister(true);
  EXPECT_TRUE(reg_.SaveForcedRegister());
  EXPECT_FALSE(fs::exists(File()));
}

// The registers a unit of work saved are written beside their files before the unit's commit and
// only exchanged after it: the registers stay as they were until the unit is kept, none changes
// when it is undone, and a unit whose registers cannot be written (here a file size limit, as a
// full disk) learns it before its commit, with the warning, so that it can be undone.
TEST_F(ForcedRegisterTest, HeldSavesArePreparedBeforeTheCommitAndExchangedAfterIt) {
  const std::vector<std::string> numbers = {"000123", "000124"};
  const auto save = [this, &numbers](const std::string& value) {
    for (const std::string& n : numbers) {
      number_ = n;
      reg_.LoadForcedRegister(true);
      reg_.RegisterValue(7, 9, value + std::string(200, 'x'));
      ASSERT_TRUE(reg_.SaveForcedRegister());
    }
  };
  const auto texts = [this, &numbers] {
    std::vector<std::string> all;
    for (const std::string& n : numbers) {
      number_ = n;
      all.push_back(FileText());
    }
    return all;
  };
  const auto files = [this] {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_ / "ARCHIVI" / "00012")) ++count;
    return count;
  };
  save("old");
  const std::vector<std::string> before = texts();

  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "kept" : "undone");
    reg_.HoldSaves();
    save(kept ? "new" : "lost");
    ASSERT_TRUE(reg_.PrepareHeld());
    EXPECT_EQ(texts(), before);
    reg_.ReleaseSaves(kept);
    const std::vector<std::string> after = texts();
    for (size_t i = 0; i < numbers.size(); ++i)
      EXPECT_EQ(after[i].find(kept ? ">new" : ">lost") != std::string::npos, kept) << after[i];
    EXPECT_LE(files(), numbers.size() + 1) << "a spare beside the registers and the process's own";
  }

  const std::vector<std::string> kept = texts();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    const rlimit limit{50, 50};
    setrlimit(RLIMIT_FSIZE, &limit);
    reg_.HoldSaves();
    save("full");
    const bool prepared = reg_.PrepareHeld();
    const size_t warnings = box_.boxes.size();
    reg_.ReleaseSaves(false);
    _exit(prepared ? 1 : warnings != 1 ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: prepared past the limit, 2: not one warning";
  EXPECT_EQ(texts(), kept);
  EXPECT_LE(files(), numbers.size() + 1);
}

}  // namespace
}  // namespace ctb
