// The kit writes a whole installation, deterministically, with a message catalogue that holds
// every message the program shows.
#include <fstream>
#include <regex>
#include <set>

#include "kit/KitWriters.h"
#include "tests/kit/KitTestSupport.h"

namespace ctb::kit::test {
namespace {

namespace fs = std::filesystem;

// Maps each path under root, relative and with forward slashes, to the file's bytes or to "<dir>"
// for a folder, so two trees compare equal only with the same entries and contents; the sorted map
// makes the result independent of the iteration order.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).generic_string();
    files[rel] = e.is_regular_file() ? ReadAll(e.path()) : "<dir>";
  }
  return files;
}

// Fixture giving each test an empty temporary root, removed afterwards without throwing.
class KitTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = MakeTempDir("kit"); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

TEST_F(KitTest, WritesTheInstallationWhereTheProgramLooks) {
  ASSERT_EQ(WriteInstallation(root_), "");
  const InstallPaths p = PathsOf(root_, {});
  // With default options the installation sits under a lower-case drive folder "c", then
  // ZEFIR-STD, 2024 and IMP-2024.
  EXPECT_EQ(p.baseDir, fs::absolute(root_).lexically_normal() / "c" / "ZEFIR-STD" / "2024" / "IMP-2024");
  for (const char* f : {"FIL_IMP.XML", "IND_IMP.XML", "TAB_IMP.XML", "CMB_IMP.XML", "FIL_TCO.XML",
                        "IND_TCO.XML", "TAB_TCO.XML", "CMB_TCO.XML", "VET_IMP.TAB", "ILI_IMP.TAB",
                        "VET_TCO.TAB", "ILI_TCO.TAB", "MESSAGGI.XML", "TABTRAK.XML", "LASTVER.INI"})
    EXPECT_TRUE(fs::is_regular_file(p.baseDir / f)) << f;
  // Working folders the kit must create under the archive folder, among them 00001 for the default
  // company.
  for (const char* d : {"LOG", "ELAB", "TMP", "CFG", "00001"})
    EXPECT_TRUE(fs::is_directory(p.archiviDir / d)) << d;

  const std::string ini = ReadAll(p.machineIni);
  // The machine profile uses CRLF line endings; each check takes in the section header, so a key
  // written under another section fails.
  EXPECT_NE(ini.find("[Drives]\r\nC=" + p.driveDir.generic_string() + "\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[RootPath]\r\nC:=ZEFIR-STD\r\n"), std::string::npos);
  EXPECT_NE(ini.find("[Printer]\r\nDefault=PDF\r\n"), std::string::npos);
  EXPECT_NE(ini.find("[Windows]\r\nFolder=C:\\WINDOWS\r\n"), std::string::npos);
  EXPECT_EQ(ReadAll(p.baseDir / "LASTVER.INI"), "[APPLICATION]\r\nVERSION=2024.1.0.1\r\nBUILD=1\r\n");
  // Only the XML declaration at the start of the catalogue is examined for its encoding.
  const std::string head = ReadAll(p.baseDir / "MESSAGGI.XML").substr(0, 40);
  EXPECT_NE(head.find("encoding=\"UTF-8\""), std::string::npos);
}

TEST_F(KitTest, TwoRunsWriteIdenticalBytes) {
  ASSERT_EQ(WriteInstallation(root_ / "a"), "");
  const auto first = Snapshot(root_ / "a");
  KitOptions replace;
  replace.force = true;
  // Writing over an existing installation is done with force set; the bytes must then equal the
  // first run's.
  ASSERT_EQ(WriteInstallation(root_ / "a", replace), "");
  EXPECT_EQ(Snapshot(root_ / "a"), first);
  ASSERT_EQ(WriteInstallation(root_ / "b"), "");
  auto second = Snapshot(root_ / "b");
  // Only the machine profile names the folder it was written into.
  auto a = first, b = second;
  // The machine profile holds the drive folder path, which differs between a and b.
  a.erase("machine.ini");
  b.erase("machine.ini");
  EXPECT_EQ(a, b);
}

TEST_F(KitTest, OptionsAreCheckedBeforeAnythingIsWritten) {
  struct Case { KitOptions options; bool ok; };
  KitOptions bad;
  std::vector<Case> cases;
  cases.push_back({KitOptions{}, true});
  // Rejected in turn: a drive that is not a letter, a root path climbing out with "..", an empty
  // root path, the all-zero company, a company with a letter, and a printer with a line break.
  bad = {}; bad.drive = '1'; cases.push_back({bad, false});
  bad = {}; bad.rootPath = "../etc"; cases.push_back({bad, false});
  bad = {}; bad.rootPath = ""; cases.push_back({bad, false});
  bad = {}; bad.company = "00000"; cases.push_back({bad, false});
  bad = {}; bad.company = "12a45"; cases.push_back({bad, false});
  bad = {}; bad.printer = "a\nb"; cases.push_back({bad, false});
  // Accepted together: a lower-case drive, another company number and an empty printer.
  bad = {}; bad.drive = 'd'; bad.company = "00012"; bad.printer = ""; cases.push_back({bad, true});
  for (const auto& c : cases) { EXPECT_EQ(CheckOptions(c.options).empty(), c.ok) << c.options.rootPath; }
  bad = {};
  bad.rootPath = "../escape";
  // Bad options must fail before any writing, so not even the target folder is created.
  EXPECT_NE(WriteInstallation(root_ / "x", bad), "");
  EXPECT_FALSE(fs::exists(root_ / "x"));
}

TEST_F(KitTest, OtherDriveRootAndCompany) {
  KitOptions o;
  o.drive = 'd';
  o.rootPath = "SUITE";
  o.company = "00012";
  o.printer = "";
  ASSERT_EQ(WriteInstallation(root_, o), "");
  const InstallPaths p = PathsOf(root_, o);
  // The lower-case drive 'd' gives folder "d", and the company number names its archive folder.
  EXPECT_TRUE(fs::is_directory(root_ / "d" / "SUITE" / "2024" / "IMP-2024" / "ARCHIVI" / "00012"));
  const std::string ini = ReadAll(p.machineIni);
  // In the profile the drive is written upper-case with a colon, "D:", before the root path.
  EXPECT_NE(ini.find("D:=SUITE"), std::string::npos);
  // An empty printer still writes its key, with nothing after the equals sign.
  EXPECT_NE(ini.find("Default=\r\n"), std::string::npos);
}

// Message numbers named by the program's sources, found by their calls.
std::set<int> MessagesUsedBySources() {
  std::set<int> ids;
  // The source folders are looked for next to the data folder, under its parent.
  const fs::path src = fs::path(CTB_DATA_DIR).parent_path();
  // Captures only a literal first argument of two to five digits; ids passed through a variable or
  // expression are not found this way.
  const std::regex call(R"(ShowMessage\(\s*(\d{2,5})\b)");
  for (const char* dir :
       {"platform", "startup", "driver", "report", "recordengine", "records", "sections", "services"}) {
    // A folder that is not there is skipped, not treated as an error.
    if (!fs::is_directory(src / dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(src / dir)) {
      if (!e.is_regular_file()) continue;
      const std::string text = ReadAll(e.path());
      for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
        ids.insert(std::stoi((*it)[1]));
    }
  }
  return ids;
}

TEST_F(KitTest, CatalogueHoldsEveryMessageTheProgramShows) {
  ASSERT_EQ(WriteInstallation(root_), "");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file((PathsOf(root_, {}).baseDir / "MESSAGGI.XML").c_str()));
  // Message id mapped to its Btns value and its text.
  std::map<int, std::pair<int, std::string>> catalogue;
  for (auto n : doc.select_nodes("//Messaggio")) {
    const int id = n.node().attribute("Id").as_int();
    // emplace gives false for an id already present, so each duplicate id in the catalogue fails.
    EXPECT_TRUE(catalogue.emplace(id, std::make_pair(n.node().attribute("Btns").as_int(),
                                                     std::string(n.node().text().get()))).second)
        << "message " << id << " twice";
  }
  std::set<int> required = {89,    162,   90001, 90004, 90005, 90008, 90010, 90012, 90013, 90016,
                            90019, 90028, 90034, 90042, 90043, 90044, 90045, 90055, 90063, 90067,
                            90072, 90073, 95052, 95101, 95129, 95147, 95148, 95149, 95158, 95179,
                            95180, 95183, 95184, 95185, 95187, 95190, 95193, 95197, 95199, 95201,
                            95202, 95205, 95213, 95223, 95226, 95255, 95256};
  const std::set<int> used = MessagesUsedBySources();
  required.insert(used.begin(), used.end());
  for (int id : required) {
    // Fatal, so catalogue[id] below never adds an empty entry for a missing id.
    ASSERT_TRUE(catalogue.count(id)) << "message " << id << " missing";
    EXPECT_FALSE(catalogue[id].second.empty()) << id;
  }
  // Placeholders the callers fill.
  struct Filled { int id; int placeholders; };
  for (Filled f : {Filled{90016, 3}, Filled{90073, 4}, Filled{95149, 2}, Filled{95147, 1}, Filled{89, 1},
                   Filled{95158, 2}, Filled{95193, 4}, Filled{95202, 3}, Filled{90042, 2}}) {
    // Each placeholder from %1 up to the count must appear; 90073, for example, needs %1, %2, %3
    // and %4.
    for (int i = 1; i <= f.placeholders; ++i)
      EXPECT_NE(catalogue[f.id].second.find("%" + std::to_string(i)), std::string::npos) << f.id << " %" << i;
  }
  // Styles: the user-management errors end the program, the questions ask Yes/No.
  for (int id : {95158, 95184, 95185}) { EXPECT_EQ(catalogue[id].first, 16) << id; }
  // Only the low four bits are compared, so other flags may be set above them.
  for (int id : {90034, 95101}) { EXPECT_EQ(catalogue[id].first & 0xF, 4) << id; }
  // These messages must not use the same Btns value as the errors that end the program.
  for (int id : {95147, 95148, 95149, 90016}) { EXPECT_NE(catalogue[id].first, 16) << id; }
}

TEST_F(KitTest, CommandWritesAnInstallationAndExplainsItself) {
  const std::string exe = std::string(CTB_BIN_DIR) + "/ctb2imp-kit";
  // Skipped, not failed, when the command is not among the built binaries.
  if (!fs::exists(exe)) GTEST_SKIP() << "ctb2imp-kit not built";
  EXPECT_EQ(std::system((exe + " --help > /dev/null").c_str()), 0);
  // An unknown option and a run without arguments must both end with a nonzero status.
  EXPECT_NE(std::system((exe + " --bogus > /dev/null 2>&1").c_str()), 0);
  EXPECT_NE(std::system((exe + " > /dev/null 2>&1").c_str()), 0);
  const fs::path dir = root_ / "cmd";
  // The root is quoted for the shell, so a temporary path with spaces stays one argument; the
  // machine profile lands directly in that root.
  EXPECT_EQ(std::system((exe + " --root '" + dir.string() + "' --company 00007 > /dev/null").c_str()), 0);
  EXPECT_TRUE(fs::is_regular_file(dir / "machine.ini"));
  EXPECT_TRUE(fs::is_directory(dir / "c" / "ZEFIR-STD" / "2024" / "IMP-2024" / "ARCHIVI" / "00007"));
}

}  // namespace
}  // namespace ctb::kit::test
