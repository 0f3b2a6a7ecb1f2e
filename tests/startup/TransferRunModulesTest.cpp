// The modules of a real run, wired on a kit installation inside the test process: what the
// start-up steps hand to the progress window and to the record areas.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kit/Kit.h"
#include "platform/Lib_UTIWIN2.h"
#include "platform/MachineProfile.h"
#include "platform/MessageBox.h"
#include "records/ClsRs.h"
#include "startup/QUORVA_.h"
#include "startup/TransferRun.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

class TransferRunModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ctb-modules-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ASSERT_EQ(kit::WriteInstallation(root_), "");
    install_ = kit::PathsOf(root_, {});
    std::string error;
    ASSERT_TRUE(machine_.Load(install_.machineIni.string(), error)) << error;
    machine_.Paths().SetCurrentDrive('C');
    // The command line must be accepted and the root path set before TransferRun is built, because
    // the context it takes refers to run_. The expected paths in the tests below start from this
    // ZEFIR-STD program folder.
    ASSERT_TRUE(run_.TakeCommandLine("C C C\\EXPORT~DEMO 1 1 1 0 0 0"));
    run_.SetRootPath("ZEFIR-STD");
    transfer_ = std::make_unique<TransferRun>(context_);
  }
  void TearDown() override {
    // The run is destroyed before the installation folder it was built on is removed.
    transfer_.reset();
    fs::remove_all(root_);
  }
  // Texts of the boxes shown so far that contain `part`.
  size_t Shown(const std::string& part) const {
    size_t n = 0;
    // Adds one for each box whose text contains part, so a text repeated inside one box still
    // counts once.
    for (const auto& b : box_.boxes) n += b.text.find(part) != std::string::npos;
    return n;
  }
  // A value that table 10's list of field 8 rejects, and a field of table 10 without a list.
  void WriteRejectedAndUnlistedCombos() {
    Lib_AREA& area = transfer_->Area();
    // g_iTab selects table 10 before its record area is taken.
    area.g_iTab = 10;
    ClsRs* rs = area.AreaOf(10);
    ASSERT_NE(rs, nullptr);
    int16_t rejected = 7;
    rs->CampoComboInteger(8, 44, rejected);
    EXPECT_EQ(rejected, 0) << "the first value of the list replaces a rejected one";
    int16_t unlisted = 3;
    // Field 999 is the field without a list, and the tests check only the message this may raise.
    rs->CampoComboInteger(999, 44, unlisted);
  }

  fs::path root_;
  kit::InstallPaths install_;
  MachineProfile machine_;
  RecordingMessageBox box_;
  // messages_ and context_ take references to members declared above them, and members are
  // initialised in declaration order, so this order must be kept.
  Lib_UTIWIN2 messages_{box_, machine_.Paths()};
  QUORVA_ run_;
  ProgramContext context_{machine_, machine_.Paths(), box_, messages_, run_};
  std::unique_ptr<TransferRun> transfer_;
};

TEST_F(TransferRunModulesTest, TheProgressClipLiesInTheProgramFolder) {
  transfer_->LoadProgressWindow(run_);
  EXPECT_EQ(transfer_->Progress().ClipPath, "C:\\ZEFIR-STD\\2024\\IMP-2024\\Loading.avi");
}

TEST_F(TransferRunModulesTest, ComboMessagesAppearOnlyWithTheDebugSwitch) {
  transfer_->LoadTables(run_);
  // The streamed front() is evaluated only when the assertion fails, that is, only when at least
  // one box exists.
  ASSERT_TRUE(box_.boxes.empty()) << box_.boxes.front().text;
  WriteRejectedAndUnlistedCombos();
  // Without a debug switch, neither the replaced value nor the missing list shows a box.
  EXPECT_EQ(Shown("sostituito con il primo valore"), 0u);
  EXPECT_EQ(Shown("lista dei valori non presente"), 0u);

  // A capture ini naming this program in its environment section turns the switch on, so the
  // second pass shows exactly one box for each case.
  std::ofstream(install_.driveDir / "WINDOWS" / "cvzcapture.ini") << "[Ambiente]\r\nprogramma=CTB2IMP\r\n";
  WriteRejectedAndUnlistedCombos();
  EXPECT_EQ(Shown("il valore 7 non "), 1u);
  EXPECT_EQ(Shown("Tabella 10, campo 999"), 1u);
}

TEST_F(TransferRunModulesTest, TheOptionsFileOfTheUserManagementFolderTurnsTheSwitchOn) {
  // The session component is initialised on the ZEFIR-STD folder so that the Options.ini written
  // there is the one consulted.
  ASSERT_TRUE(transfer_->Session().InitComponent("C:\\ZEFIR-STD"));
  transfer_->LoadTables(run_);
  std::ofstream(install_.driveDir / "ZEFIR-STD" / "Options.ini") << "[OPTIONS]\r\nAbilitaMessaggiDebug=1\r\n";
  WriteRejectedAndUnlistedCombos();
  EXPECT_EQ(Shown("il valore 7 non "), 1u);
  EXPECT_EQ(Shown("Tabella 10, campo 999"), 1u);
}

// A stand-alone start gives the database component the studio code of a shared database.
TEST_F(TransferRunModulesTest, TheDatabaseNamesFollowTheStudioOfTheServerConfiguration) {
  const fs::path config = install_.driveDir / "ZEFIR-STD" / "ServerConfig.ini";
  std::ifstream in(config, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const size_t at = text.find("DbUnico=N");
  ASSERT_NE(at, std::string::npos);
  // 9 is the length of "DbUnico=N". The flag becomes Y and a studio code line is inserted right
  // after it, keeping the CRLF line ends of the file.
  text.replace(at, 9, "DbUnico=Y\r\nCodiceStudio=ST01");
  std::ofstream(config, std::ios::binary | std::ios::trunc) << text;
  run_.SetRootPath("ZEFIR-STD");
  ASSERT_TRUE(transfer_->OpenSession(run_));
  // A user number still at zero means no user was taken; the first box, if any, says why.
  ASSERT_NE(run_.UserEnv.Number, 0) << (box_.boxes.empty() ? "" : box_.boxes.front().text);
  ASSERT_NE(transfer_->Sql().Component(), nullptr);
  // The expected database name ends with the studio code ST01 written above.
  EXPECT_EQ(transfer_->Sql().Component()->PartialNameDB(), "mrstudio-ST01");
}

}  // namespace
}  // namespace ctb
