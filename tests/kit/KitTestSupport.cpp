/*
 * Reads back the files the kit writes into a temporary installation, without going through the
 * program's own loaders. ReadSet first parses the two fixed-size binary tables, ILI as a per-table
 * index into VET and VET as packed 8-byte field records, into per-table field lists. It then reads
 * the three XML files into tables, keys per file and combo value lists. Size mismatches and load
 * failures are reported as non-fatal test failures, so a test still sees whatever could be parsed.
 * KitInstallation writes one installation per suite, reads its IMP and TCO sets once into
 * heap-owned SetFiles, and frees both and deletes the folder in TearDownTestSuite.
 */
#include "tests/kit/KitTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ctb::kit::test {

// mkdtemp rewrites the trailing six X's in place, which is why the template lives in a mutable
// std::string; the path is built from the returned pointer before templ goes out of scope.
std::filesystem::path MakeTempDir(const std::string& tag) {
  std::string templ = (std::filesystem::temp_directory_path() / ("ctbkit-" + tag + "-XXXXXX")).string();
  char* made = mkdtemp(templ.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  return made;
}

// A missing or unreadable file yields an empty string rather than an exception, so callers detect
// it through size checks.
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {
// Little-endian signed 16-bit read: bytes 0x34,0x12 give 0x1234. Each byte is cast to uint8_t
// first so a byte above 0x7F is not sign-extended into the high bits.
int16_t I16(const std::string& s, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}
// Little-endian 32-bit read, built from the highest byte down: bytes 01 00 00 00 give 1. The
// caller must guarantee that at+4 does not exceed the string size.
int32_t I32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return static_cast<int32_t>(v);
}
}  // namespace

// Field numbers are 1-based, so number 1 returns element 0; a number of 0, a negative number, a
// number past the end or an unknown table gives nullptr.
const VetField* SetFiles::Field(int table, int number) const {
  auto it = fields.find(table);
  if (it == fields.end() || number < 1 || number > static_cast<int>(it->second.size())) return nullptr;
  return &it->second[number - 1];
}

// Linear search in field order, so if two fields share a position the earlier one is returned.
const VetField* SetFiles::FieldAt(int table, int pos) const {
  auto it = fields.find(table);
  if (it == fields.end()) return nullptr;
  for (const auto& f : it->second)
    if (f.pos == pos) return &f;
  return nullptr;
}

// ILI must hold 999 eight-byte entries, one per table 1..999, each a 32-bit first VET record index
// followed by a 32-bit count. Each VET record is mask, 16-bit number, type, len, dec and 16-bit
// pos.
SetFiles ReadSet(const std::filesystem::path& dir, const std::string& set) {
  SetFiles out;
  const std::string vet = ReadAll(dir / ("VET_" + set + ".TAB"));
  const std::string ili = ReadAll(dir / ("ILI_" + set + ".TAB"));
  EXPECT_EQ(ili.size(), 999u * 8);
  EXPECT_EQ(vet.size() % 8, 0u);
  // The size guard stops every ILI read when the size check above has failed, because EXPECT_EQ
  // lets execution continue.
  for (int t = 1; t <= 999 && ili.size() >= 999u * 8; ++t) {
    const int32_t first = I32(ili, (t - 1) * 8), count = I32(ili, (t - 1) * 8 + 4);
    // A zero first index marks an absent table, whose count must also be zero; no entry is created
    // in fields, so Field returns nullptr for it.
    if (first == 0) {
      EXPECT_EQ(count, 0) << "table " << t;
      continue;
    }
    auto& v = out.fields[t];
    for (int32_t i = 0; i < count; ++i) {
      // Record index times 8 gives the byte offset: first 10 and i 2 give byte 96.
      const size_t at = static_cast<size_t>(first + i) * 8;
      // Stops reading this table but keeps the fields already read, then goes on to the next
      // table.
      if (at + 8 > vet.size()) { ADD_FAILURE() << "VET too short for table " << t; break; }
      v.push_back(VetField{static_cast<uint8_t>(vet[at]), I16(vet, at + 1), static_cast<uint8_t>(vet[at + 3]),
                           static_cast<uint8_t>(vet[at + 4]), static_cast<uint8_t>(vet[at + 5]), I16(vet, at + 6)});
    }
  }
  // A failed load is reported but parsing goes on with an empty document, which selects no nodes.
  pugi::xml_document tab, ind, cmb;
  EXPECT_TRUE(tab.load_file((dir / ("TAB_" + set + ".XML")).c_str()));
  EXPECT_TRUE(ind.load_file((dir / ("IND_" + set + ".XML")).c_str()));
  EXPECT_TRUE(cmb.load_file((dir / ("CMB_" + set + ".XML")).c_str()));
  for (auto n : tab.select_nodes("//TAB")) {
    auto e = n.node();
    Tab t{e.attribute("ID").as_int(), e.attribute("FILE").as_int(), e.attribute("PADRE").as_int(),
          e.attribute("LEN").as_int(), e.attribute("DEF").as_int()};
    // A later TAB with the same ID overwrites the earlier one.
    out.tabs[t.id] = t;
  }
  for (auto n : ind.select_nodes("//FILE")) {
    // operator[] creates an entry even for a FILE without KEY children, and a repeated FILE ID
    // appends to the same list; keys stay in document order.
    auto& keys = out.keysByFile[n.node().attribute("ID").as_int()];
    for (auto k : n.node().children("KEY")) {
      Key key;
      for (auto s : k.children("SEG"))
        key.segs.push_back(Seg{s.attribute("POS").as_int(), s.attribute("LEN").as_int(),
                               s.attribute("ATTR").as_int(), s.attribute("TYPE").as_int()});
      keys.push_back(key);
    }
  }
  for (auto n : cmb.select_nodes("//Combo")) {
    auto e = n.node();
    std::pair<int, int> k{e.attribute("Ilin").as_int(), e.attribute("Ip").as_int()};
    std::vector<std::string> values;
    std::string all = e.attribute("Values").as_string();
    size_t start = 0;
    // Splits on '|': "A|B" gives {"A","B"}, an empty attribute gives one empty string, and a
    // trailing bar adds a trailing empty string.
    for (;;) {
      size_t bar = all.find('|', start);
      values.push_back(all.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    // Keyed by (Ilin, Ip); a repeated pair overwrites both the values and the DisableCheck text.
    out.combos[k] = values;
    out.comboCheck[k] = e.attribute("DisableCheck").as_string();
  }
  return out;
}

// Static storage shared by every test of a suite derived from KitInstallation, set up once per
// suite rather than per test.
std::filesystem::path KitInstallation::root_;
InstallPaths KitInstallation::paths_;
SetFiles* KitInstallation::imp_ = nullptr;
SetFiles* KitInstallation::tco_ = nullptr;

void KitInstallation::SetUpTestSuite() {
  root_ = MakeTempDir("suite");
  const std::string err = WriteInstallation(root_);
  // ASSERT_EQ in a void function returns from setup on failure, leaving imp_ and tco_ null for the
  // tests that follow.
  ASSERT_EQ(err, "");
  paths_ = PathsOf(root_, {});
  // Both sets are read from paths_.baseDir, which is why PathsOf must run first.
  imp_ = new SetFiles(ReadSet(paths_.baseDir, "IMP"));
  tco_ = new SetFiles(ReadSet(paths_.baseDir, "TCO"));
}

// delete on a null pointer does nothing, so teardown also works after setup stopped early; the
// error_code overload keeps a failed removal from throwing.
void KitInstallation::TearDownTestSuite() {
  delete imp_;
  delete tco_;
  imp_ = tco_ = nullptr;
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

}  // namespace ctb::kit::test
