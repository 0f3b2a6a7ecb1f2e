/*
 * Checks the register of forced values in two ways. The first test drives ForcedRegister through
 * rounds of load, random registrations and save. After each round it compares the saved file byte
 * for byte with TreeRegister, a pugixml model given the same entries in their stored form, and
 * each round's save becomes the next round's load. The second test gives
 * RegisterEntries::ParseSaved a set of byte strings and checks that only the layouts a save writes
 * are accepted, with HasRoot agreeing each time.
 */
#include "report/RegisterEntries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/Lib_UTIWIN2.h"
#include "platform/MessageBox.h"
#include "platform/PathMap.h"
#include "report/ForcedRegister.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

// The register kept as an XML tree from load to save: what the register's file must hold
// after every save, whichever way the program keeps it in between.
class TreeRegister {
 public:
  void Load(const std::string& bytes) {
    // Bytes that fail to parse, such as the unclosed "<ROOT><TAB007>" start or a missing file,
    // leave an empty document, so the next Register starts a fresh ROOT.
    if (!doc_.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto)) doc_.reset();
  }
  void Register(const std::string& t, const std::string& f, const std::string& text) {
    pugi::xml_node root = doc_.document_element();
    // Only an empty document gets a new ROOT; an existing root of another name, like OTHER, is
    // kept and tables are added under it.
    if (!root) root = doc_.append_child("ROOT");
    pugi::xml_node table = root.child(t.c_str());
    // Earlier entries of the same field are dropped only in the first table named t and only under
    // a ROOT; under another root the new field is appended beside the old ones.
    if (table && std::string(root.name()) == "ROOT")
      while (pugi::xml_node old = table.child(f.c_str())) table.remove_child(old);
    if (!table) table = root.append_child(t.c_str());
    // The new field always goes last in its table and carries from="CTB".
    pugi::xml_node field = table.append_child(f.c_str());
    field.text().set(text.c_str());
    field.append_attribute("from").set_value("CTB");
  }
  std::string Saved() const {
    std::ostringstream out;
    // Saves with a two-space indent in UTF-8, the layout the register's own save must match byte
    // for byte.
    doc_.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
  }

 private:
  pugi::xml_document doc_;
};

std::string ReadAll(const fs::path& path) {
  // A missing file reads as an empty string, which Load then treats as no register.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Rounds of load, registrations and save, starting from registers of every shape: each save
// writes the bytes the tree register writes, and the next round starts from them.
TEST(RegisterEntriesTest, EverySaveWritesWhatTheXmlTreeWrites) {
  const fs::path root = fs::temp_directory_path() / ("ctb_entries_" + std::to_string(std::random_device{}()));
  fs::create_directories(root / "ARCHIVI");
  PathMap paths;
  paths.SetDrive('C', root.string());
  RecordingMessageBox box;
  Lib_UTIWIN2 messages{box, paths};
  ForcedRegister reg{paths, messages, box};
  reg.SetCompanyFolder("C:\\ARCHIVI\\");
  // With declaration number 000001 the register's file is COLORDATA000001.XML in the company
  // folder, the file read below.
  reg.SetDeclarationNumber([] { return std::string("000001"); });
  const fs::path file = root / "ARCHIVI" / "COLORDATA000001.XML";

  const std::vector<std::string> starts = {
      "",
      "<?xml version=\"1.0\"?>\n<ROOT />\n",
      "<ROOT/>",
      "<ROOT><TAB007>",
      "<ROOT v=\"1\"><TAB002 x=\"y\"/><TAB007><IP009 from=\"CTB\" n=\"2\">1</IP009></TAB007></ROOT>",
      "<?xml version=\"1.0\"?>\n<ROOT>\n  <TAB007>\n    <IP009 from=\"CTB\"></IP009>\n  </TAB007>\n</ROOT>\n",
      "<?xml version=\"1.0\"?>\n<ROOT>\n  <TAB007>\n  </TAB007>\n  <TAB001>\n    <IP001>   </IP001>\n  "
      "</TAB001>\n</ROOT>\n",
      // Tables no entry goes to, written otherwise than a save writes them.
      "<?xml version=\"1.0\"?>\n<ROOT>\n  <TAB002>\n  </TAB002>\n  <TAB003>\n    <IP001 from=\"CTB\"></IP001>\n"
      "  </TAB003>\n  <TAB004 />\n</ROOT>\n",
      "<ROOT><TAB007><IP009 from=\"CTB\">1</IP009><IP010>5</IP010><IP009>3</IP009></TAB007>"
      "<TAB007><IP009>4</IP009></TAB007></ROOT>",
      "<ROOT><TAB001>t<IP001>1</IP001></TAB001></ROOT>",
      "<ROOT><TAB001><IP001>a &amp; b</IP001><!-- note --></TAB001></ROOT>",
      "<OTHER a='1'><TAB001/></OTHER>",
      "<?xml version=\"1.0\"?>\r\n<ROOT>\r\n  <TAB001 />\r\n</ROOT>\r\n",
  };
  // As entered (Windows-1252, maybe padded) and as the register stores it.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"1250.5", "1250.5"}, {"", ""},         {"  ", ""},           {" padded ", "padded"},
      {"CITT\xC0", "CITT\xC3\x80"}, {"A&B", "A&B"}, {"l'uno", "l'uno"}, {"<x>", "<x>"}};
  // Each pair is the number passed to RegisterValue and the element name it should become, e.g. 7
  // gives TAB007 and 10 gives IP010.
  const std::vector<std::pair<int16_t, std::string>> tables = {{1, "TAB001"}, {7, "TAB007"}, {40, "TAB040"}};
  const std::vector<std::pair<int16_t, std::string>> fields = {{1, "IP001"}, {9, "IP009"}, {10, "IP010"}};

  // The fixed seed picks the same tables, fields and values on every run, so a failure can be
  // repeated.
  std::mt19937 random(12345);
  for (const std::string& start : starts) {
    // An empty start means no file at all, not an empty one.
    fs::remove(file);
    if (!start.empty()) std::ofstream(file, std::ios::binary) << start;
    for (int round = 0; round < 6; ++round) {
      TreeRegister expected;
      expected.Load(ReadAll(file));
      // Both registers read the same bytes before the round, so a difference shows at that round's
      // save.
      reg.LoadForcedRegister(true);
      // Rounds alternate between plain values and any value.
      const size_t valueCount = round % 2 == 0 ? 4 : values.size();
      for (int i = 0; i < 6; ++i) {
        const auto& [tab, t] = tables[random() % tables.size()];
        const auto& [field, f] = fields[random() % fields.size()];
        const auto& [entered, stored] = values[random() % valueCount];
        reg.RegisterValue(tab, field, entered);
        // The expected tree gets the stored form, trimmed and in UTF-8, because that is what the
        // register must write.
        expected.Register(t, f, stored);
      }
      ASSERT_TRUE(reg.SaveForcedRegister());
      // The whole file is compared, so element order, indentation and escaping all count.
      ASSERT_EQ(ReadAll(file), expected.Saved()) << "start: " << start << " round " << round;
    }
  }
  fs::remove_all(root);
}

TEST(RegisterEntriesTest, OnlySavedLayoutsAreReadAsEntries) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"<?xml version=\"1.0\"?>\n<ROOT />\n", true},
      {"<?xml version=\"1.0\"?>\n<ROOT>\n  <TAB001>\n    <IP001 from=\"CTB\">1</IP001>\n  </TAB001>\n</ROOT>\n", true},
      {"<?xml version=\"1.0\"?>\n<ROOT>\n  <TAB001 />\n</ROOT>\n", true},
      {"<?xml version=\"1.0\"?>\n<ROOT>\n  <TAB001>\n    <IP001 from=\"CTB\">1</IP001>\n  </TAB001>\n</ROOT>\nx",
       false},
      {"<?xml version=\"1.0\"?>\n<ROOT>\n  <TAB001>\n    <IP001>a&amp;b</IP001>\n  </TAB001>\n</ROOT>\n", false},
      {"<?xml version=\"1.0\"?>\n<ROOT>\n  <TAB001>\n    <IP001> </IP001>\n  </TAB001>\n</ROOT>\n", false},
      {"<?xml version=\"1.0\"?>\n<ROOT>\n  <TAB001>\n    <IP001><X /></IP001>\n  </TAB001>\n</ROOT>\n", false},
      {"<?xml version=\"1.0\"?>\n<ROOT>\n  <TAB001>\n    <IP001 a='1' />\n  </TAB001>\n</ROOT>\n", false},
      {"<?xml version=\"1.0\"?>\n<ROOT>\n <TAB001 />\n</ROOT>\n", false},
      {"<?xml version=\"1.0\"?>\n<OTHER />\n", false},
      {"<?xml version=\"1.0\"?>\n<ROOT>\n  <TAB001>\n    <IP001>1</IP002>\n  </TAB001>\n</ROOT>\n", false},
      {"<?xml version=\"1.0\"?>\n<ROOT>\n  <TAB001>\n", false},
      {"", false},
  };
  for (const auto& [bytes, expected] : cases) {
    RegisterEntries entries;
    // In these cases a one-space indent, trailing text, an entity, a blank value, a child element,
    // an unknown attribute, another root or broken XML each make the bytes unlike a save, and the
    // parse fails.
    EXPECT_EQ(entries.ParseSaved(bytes), expected) << bytes;
    // HasRoot follows the parse result: a rejected layout leaves no root.
    EXPECT_EQ(entries.HasRoot(), expected) << bytes;
  }
}

}  // namespace
}  // namespace ctb
