/*
 * Tests the copying of tables from an installation's SETUP folder into its ARCHIVI folder, which
 * happens when the application build and the archive build differ (12 against 11 here). The
 * fixture builds a temporary drive C. Versions writes both version files with chosen builds, and
 * Setup writes the release list. Run then calls CopyTablesIfNew with a context whose callbacks
 * record shown texts, count lock takes and releases, and give a fixed clock. Each test reads back
 * the copied files, the COPYTAB.LOG text, the archive build and the counters.
 */
#include "services/LIB_COPYTAB.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ctb {
namespace {

namespace fs = std::filesystem;

class CopyTab : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X characters of the template in place and returns the unique folder it
    // made.
    char tmpl[] = "/tmp/copytab-XXXXXX";
    root = mkdtemp(tmpl);
    paths.SetDrive('C', root.string());
    base = root / "ZEFIR-STD" / "2024" / "IMP-2024";
    fs::create_directories(base / "ARCHIVI" / "LOG");
  }
  void TearDown() override {
    // Owner permissions are added back on every entry before removal, since one test makes a file
    // read-only; errors are gathered in ec and ignored.
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(root, ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root);
  }
  static void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The application build goes into LASTVER.INI and the archive build into ArcVer.Ini, both as INI
  // text with CRLF endings.
  void Versions(int appBuild, int arcBuild) {
    Write(base / "LASTVER.INI", "[APPLICATION]\r\nVERSION=24.1.0.0\r\nBUILD=" + std::to_string(appBuild) + "\r\n");
    Write(base / "ARCHIVI" / "ArcVer.Ini",
          "[ARCHIVE]\r\nVERSION=24.0.0.0\r\nBUILD=" + std::to_string(arcBuild) + "\r\n");
  }
  // Wraps the given File elements in a single Release with value 24.1, the version that the log
  // lines then name.
  void Setup(const std::string& files) {
    Write(base / "SETUP" / "Setup.Xml",
          "<Files><Releases><Release value=\"24.1\">" + files + "</Release></Releases></Files>");
  }
  bool Run() {
    // The folders are drive-relative with backslashes, as the copier expects. The lambdas record
    // shown texts, count lock takes and releases so that a balanced run ends at zero, refuse the
    // lock while lockGranted is false, and return a fixed timestamp so the log can be compared
    // exactly.
    CopyTabContext ctx{messages, paths, "\\ZEFIR-STD\\2024\\IMP-2024", "\\ZEFIR-STD\\2024\\IMP-2024\\ARCHIVI", "C:",
                       "C:\\ZEFIR-STD\\2024\\IMP-2024\\ARCHIVI\\LOG\\COPYTAB.LOG",
                       [this](const std::string& text, int32_t) { texts.push_back(text); },
                       [this] { ++locks; return lockGranted; }, [this] { --locks; }, nullptr, nullptr,
                       [] { return std::string("01/02/2024 10:11:12"); }};
    return LIB_COPYTAB(ctx).CopyTablesIfNew("C:");
  }
  std::string Log() const { return Read(base / "ARCHIVI" / "LOG" / "COPYTAB.LOG"); }

  fs::path root;
  fs::path base;
  PathMap paths;
  RecordingMessageBox box;
  Lib_UTIWIN2 messages{box, paths};
  std::vector<std::string> texts;
  // Raised by the lock callback and lowered by the release callback; zero after a run means no
  // take was left unreleased.
  int locks = 0;
  bool lockGranted = true;

};

TEST_F(CopyTab, NothingToDoWithoutSetupOrWhenBuildsAgree) {
  Versions(12, 11);
  EXPECT_TRUE(Run());  // no SETUP folder
  // Without a SETUP folder, not even the log file is written.
  EXPECT_FALSE(fs::exists(base / "ARCHIVI" / "LOG" / "COPYTAB.LOG"));
  // With equal builds, the files in SETUP are ignored and no lock is left held.
  Versions(12, 12);
  Setup("<File value=\"TAB.XML\"/>");
  Write(base / "SETUP" / "TAB.XML", "new");
  EXPECT_TRUE(Run());
  EXPECT_FALSE(fs::exists(base / "ARCHIVI" / "TAB.XML"));
  EXPECT_EQ(locks, 0);
}

TEST_F(CopyTab, CopiesNewFilesKeepsExistingOnesAndAdvancesTheBuild) {
  Versions(12, 11);
  // Attribute names match in any case (value, VALUE, Overwrite), and a path with a backslash lands
  // in a subfolder.
  Setup(
      "<File value=\"OLD.XML\"/><File VALUE=\"SUB\\TAB.XML\" readonly=\"y\"/><File value=\"REP.XML\" "
      "Overwrite=\"Y\"/>");
  Write(base / "SETUP" / "OLD.XML", "new");
  Write(base / "SETUP" / "SUB" / "TAB.XML", "tab");
  Write(base / "SETUP" / "REP.XML", "replaced");
  // OLD.XML already exists and has no overwrite flag, so it is kept and gets no log line; REP.XML
  // has Overwrite=Y.
  Write(base / "ARCHIVI" / "OLD.XML", "kept");
  Write(base / "ARCHIVI" / "REP.XML", "old");
  fs::permissions(base / "ARCHIVI" / "REP.XML", fs::perms::owner_read);  // a read-only copy is replaced too
  EXPECT_TRUE(Run());
  EXPECT_EQ(Read(base / "ARCHIVI" / "OLD.XML"), "kept");
  EXPECT_EQ(Read(base / "ARCHIVI" / "SUB" / "TAB.XML"), "tab");
  EXPECT_EQ(Read(base / "ARCHIVI" / "REP.XML"), "replaced");
  // readonly="y" leaves the copied file without owner write permission.
  EXPECT_EQ(fs::status(base / "ARCHIVI" / "SUB" / "TAB.XML").permissions() & fs::perms::owner_write, fs::perms::none);
  // Only the files actually copied are logged between the start and end lines, each line ending in
  // CRLF.
  EXPECT_EQ(Log(),
            "--- 01/02/2024 10:11:12 - Inizio Aggiornamento versione: 24.1 -----------------------------\r\n"
            "OK: copia del file SUB\\TAB.XML avvenuta correttamente\r\n"
            "OK: copia del file REP.XML avvenuta correttamente\r\n"
            "--- 01/02/2024 10:11:12 - Fine   Aggiornamento versione: 24.1 -----------------------------\r\n");
  // After a full copy, ArcVer.Ini takes the application's build and version, so a later run finds
  // the builds equal and copies nothing.
  std::string arc = Read(base / "ARCHIVI" / "ArcVer.Ini");
  EXPECT_NE(arc.find("BUILD=12"), std::string::npos) << arc;
  EXPECT_NE(arc.find("VERSION=24.1.0.0"), std::string::npos) << arc;
  EXPECT_EQ(locks, 0);  // taken and released
  EXPECT_TRUE(texts.empty());
}

TEST_F(CopyTab, AMissingSourceFailsAndLeavesTheVersionForTheNextStart) {
  Versions(12, 11);
  Setup("<File value=\"GONE.XML\"/>");
  EXPECT_FALSE(Run());
  // The missing source is logged, the copy-failed text is shown once, and ArcVer.Ini keeps build
  // 11, so the next start tries again.
  EXPECT_NE(Log().find("* Errore: il file GONE.XML non \xE8 presente nella cartella setup\r\n"), std::string::npos);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], kCopyFailedText);
  EXPECT_NE(Read(base / "ARCHIVI" / "ArcVer.Ini").find("BUILD=11"), std::string::npos);
}

TEST_F(CopyTab, RefusedLockOrUnreadableSetupStopsTheTransfer) {
  Versions(12, 11);
  Setup("<File value=\"A.XML\"/>");
  Write(base / "SETUP" / "A.XML", "a");
  // With the lock refused, nothing is copied.
  lockGranted = false;
  EXPECT_FALSE(Run());
  EXPECT_FALSE(fs::exists(base / "ARCHIVI" / "A.XML"));
  lockGranted = true;
  // A truncated Setup.Xml cannot be read; the single shown text is the unreadable-setup one, which
  // shows that the refused lock before it showed nothing.
  Write(base / "SETUP" / "Setup.Xml", "<Files><Releases>");
  EXPECT_FALSE(Run());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], kSetupUnreadableText);
}

}  // namespace
}  // namespace ctb
