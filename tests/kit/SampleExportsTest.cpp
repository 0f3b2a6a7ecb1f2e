// The demo company's export files: the length rule of every file, the common header of every
// record, every field the maps read inside the record and in the form the transfer reads.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "kit/KitLayout.h"
#include "kit/SampleExports.h"
#include "sections/SectionFields.h"
#include "sections/SectionMap.h"
#include "tests/kit/KitTestSupport.h"

namespace ctb::kit::test {
namespace {

namespace fs = std::filesystem;

// The check character is computed from exactly 15 characters; a 14-character or lower-case input
// gives 0 instead of a character.
TEST(KitSamples, FiscalCodeCheckCharacter) {
  EXPECT_EQ(FiscalCodeCheckChar("RSSMRA80A01H501"), 'U');
  EXPECT_EQ(FiscalCodeCheckChar("MRTMTT91D08F205"), 'J');
  EXPECT_EQ(FiscalCodeCheckChar("MRTMTT91D08F20"), 0);
  EXPECT_EQ(FiscalCodeCheckChar("mrtmtt91d08f205"), 0);
}

// The field form drops the colon and turns the blank into '~'; a lower-case drive letter comes out
// upper-case.
TEST(KitSamples, FolderAndCommandLineField) {
  KitOptions options;
  EXPECT_EQ(SampleExportWinPath(options), "C:\\EXPORT DEMO");
  EXPECT_EQ(SampleExportField(options), "C\\EXPORT~DEMO");
  options.drive = 'e';
  EXPECT_EQ(SampleExportField(options), "E\\EXPORT~DEMO");
}

// Both refusals return an empty list and explain themselves in err: a map reading past the record
// length, and a table with no sample plan.
TEST(KitSamples, ARecordLengthShorterThanTheMapsIsRefused) {
  std::string err;
  EXPECT_TRUE(SampleRecords(802, 100, err).empty());
  EXPECT_NE(err.find("beyond the record length 100"), std::string::npos) << err;
  EXPECT_TRUE(SampleRecords(999, 1000, err).empty());
  EXPECT_EQ(err, "no sample plan for export table 999");
}

// The export files written by a whole installation, read back with the kit's record lengths.
class KitSampleFiles : public ::testing::Test {
 protected:
  // One installation for the whole suite; the TCO set's table lengths are kept by table number so
  // the files can be cut into records.
  static void SetUpTestSuite() {
    root_ = new fs::path(MakeTempDir("samples"));
    ASSERT_EQ(WriteInstallation(*root_), "");
    std::string err;
    for (const TableDef& t : BuildLayouts(err))
      if (t.set == "TCO") lengths_[t.number] = t.length;
    ASSERT_EQ(err, "");
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*root_, ec);
    delete root_;
  }
  // The records of one file without their CR LF.
  static std::vector<std::string> Records(const ExportFile& f) {
    const std::string bytes = ReadAll(SampleExportHostDir(*root_, {}) / std::string(f.name));
    // Each record takes its length plus 2 bytes for CR LF: length 100 steps by 102 and keeps 100
    // bytes. A trailing partial record is dropped, and an unknown table makes lengths_.at throw.
    const size_t size = static_cast<size_t>(lengths_.at(f.table)) + 2;
    std::vector<std::string> out;
    for (size_t at = 0; at + size <= bytes.size(); at += size) out.push_back(bytes.substr(at, size - 2));
    return out;
  }
  static fs::path* root_;
  static std::map<int16_t, int> lengths_;
};
fs::path* KitSampleFiles::root_ = nullptr;
std::map<int16_t, int> KitSampleFiles::lengths_;

// Checks the whole folder: exactly 33 entries, none with an extension, and each listed file
// non-empty, made of whole records ending in CR LF.
TEST_F(KitSampleFiles, EveryFileHoldsWholeRecordsEndingInCrLf) {
  const fs::path dir = SampleExportHostDir(*root_, {});
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    ++files;
    EXPECT_EQ(e.path().extension(), "") << e.path();
  }
  EXPECT_EQ(files, 33u);
  for (const ExportFile& f : ExportFiles()) {
    const std::string bytes = ReadAll(dir / std::string(f.name));
    const size_t size = static_cast<size_t>(lengths_.at(f.table)) + 2;
    ASSERT_FALSE(bytes.empty()) << f.name;
    EXPECT_EQ(bytes.size() % size, 0u) << f.name;
    for (size_t at = 0; at + size <= bytes.size(); at += size) {
      const std::string record = bytes.substr(at, size);
      EXPECT_EQ(record.substr(size - 2), "\r\n") << f.name << " at " << at;
      // The unsigned cast lets bytes from 0x80 upward pass; only control bytes below 0x20 are
      // refused before the CR LF.
      for (size_t i = 0; i + 2 < size; ++i)
        ASSERT_GE(static_cast<unsigned char>(record[i]), 0x20u) << f.name << " byte " << i;
    }
  }
}

// Header layout by 0-based offset: 3..18 the 16-character code, 19 a blank, 20..27 and 28..35 the
// start and end dates, 36 the S flag. A taxpayer without a start date must carry 16 blanks there.
TEST_F(KitSampleFiles, HeadersNameTheDemoTaxpayers) {
  std::map<std::string, const SampleTaxpayer*> byCode;
  for (const SampleTaxpayer& t : SampleTaxpayers()) {
    ASSERT_EQ(t.fiscalCode.size(), 16u);
    EXPECT_EQ(FiscalCodeCheckChar(t.fiscalCode.substr(0, 15)), t.fiscalCode[15]) << t.fiscalCode;
    byCode[t.fiscalCode] = &t;
  }
  // Accepts DDMMYYYY in the 2000s without checking days per month, so 31022024 matches.
  const std::regex date("(0[1-9]|[12][0-9]|3[01])(0[1-9]|1[0-2])20[0-9][0-9]");
  std::set<std::string> withIdentity, inSections;
  for (const ExportFile& f : ExportFiles()) {
    for (const std::string& r : Records(f)) {
      const std::string code = r.substr(3, 16);
      // ASSERT stops the whole test at the first record whose code is not a sample taxpayer.
      ASSERT_TRUE(byCode.count(code)) << f.name << ": " << code;
      const SampleTaxpayer& t = *byCode[code];
      EXPECT_EQ(r[19], ' ') << f.name;
      const std::string start = r.substr(20, 8), end = r.substr(28, 8);
      if (t.start.empty()) {
        EXPECT_EQ(start + end, std::string(16, ' ')) << f.name;
      } else {
        EXPECT_TRUE(std::regex_match(start, date) && std::regex_match(end, date)) << f.name << ": " << start << end;
        EXPECT_EQ(start, t.start);
        EXPECT_EQ(end, t.end);
      }
      EXPECT_EQ(r[36], t.flagS) << f.name;
      (f.table == 801 ? withIdentity : inSections).insert(code);
      if (f.table == 801) {
        EXPECT_EQ(r[48] - '0', t.accounting) << code;  // column 49
        EXPECT_EQ(r[49] - '0', t.kind) << code;        // column 50
        // Columns 38-48: an 11-digit VAT number whose last digit checks the others.
        const std::string vat = r.substr(37, 11);
        ASSERT_TRUE(std::regex_match(vat, std::regex("[0-9]{11}"))) << vat;
        int sum = 0;
        for (int i = 0; i < 11; ++i) {
          const int d = vat[static_cast<size_t>(i)] - '0';
          // Even positions count as they are, odd positions are doubled with 9 taken off above 9:
          // a 7 in position 1 counts 14-9=5. The total must be a multiple of 10.
          sum += i % 2 ? (2 * d > 9 ? 2 * d - 9 : 2 * d) : d;
        }
        EXPECT_EQ(sum % 10, 0) << vat;
      }
    }
  }
  // A taxpayer has a table 801 record exactly when hasIdentity says so.
  for (const SampleTaxpayer& t : SampleTaxpayers())
    EXPECT_EQ(withIdentity.count(t.fiscalCode) == 1, t.hasIdentity) << t.fiscalCode;
  // Every taxpayer kind of the transfer's routes is there, and one code that has no identity.
  std::set<std::tuple<int, int, char>> kinds;
  for (const SampleTaxpayer& t : SampleTaxpayers())
    if (t.hasIdentity) kinds.insert({t.kind, t.accounting, t.flagS});
  // Each listed (kind, accounting, flagS) triple must be carried by at least one taxpayer with an
  // identity.
  for (auto k : {std::tuple{0, 0, ' '}, std::tuple{0, 1, ' '}, std::tuple{2, 0, 'X'}, std::tuple{2, 1, 'X'},
                 std::tuple{3, 1, ' '},
                 std::tuple{3, 0, ' '}, std::tuple{2, 0, ' '}})
    EXPECT_TRUE(kinds.count(k)) << std::get<0>(k) << "/" << std::get<1>(k);
  // At least one code must occur in non-801 records without any 801 record.
  bool orphan = false;
  for (const std::string& code : inSections) orphan = orphan || !withIdentity.count(code);
  EXPECT_TRUE(orphan) << "no section record without an identity record";
}

// Every field a map reads lies inside the record and has the form its kind needs.
TEST_F(KitSampleFiles, MappedFieldsAreInsideTheRecordsAndWellFormed) {
  // An amount is an optional minus, digits, a dot and exactly two decimals: "-12.50" matches,
  // while "12.5" and " 12.50" do not.
  const std::regex amount(R"(-?[0-9]+\.[0-9]{2})");
  const std::regex digits("[0-9]+");
  std::map<int16_t, std::vector<std::string>> records;
  for (const ExportFile& f : ExportFiles()) records[f.table] = Records(f);
  size_t checked = 0;
  for (const SectionMap* map : AllSectionMaps()) {
    const int length = lengths_.at(map->sourceTable);
    for (const MapEntry& e : map->entries) {
      if (e.srcLen == 0) continue;
      // srcPos is halved to get the 0-based byte offset (srcPos 74 reads from offset 37); entries
      // with srcLen 0 read nothing and are skipped.
      ASSERT_LE(e.srcPos / 2 + e.srcLen, length) << map->procedure << " reads " << e.srcPos;
      // Offsets below 37 lie in the common header, which the previous test already checks.
      if (e.srcPos / 2 < 37) continue;
      for (const std::string& r : records[map->sourceTable]) {
        const std::string v = r.substr(static_cast<size_t>(e.srcPos / 2), static_cast<size_t>(e.srcLen));
        if (e.kind == MapKind::Amount) {
          EXPECT_TRUE(std::regex_match(v, amount)) << map->procedure << " " << e.srcPos << ": '" << v << "'";
          ++checked;
        } else if ((e.kind == MapKind::Combo || e.kind == MapKind::Integer || e.kind == MapKind::TaxCheck) &&
                   map->sourceTable != 801) {
          EXPECT_TRUE(std::regex_match(v, digits)) << map->procedure << " " << e.srcPos << ": '" << v << "'";
        }
      }
      for (const MapCondition& c : e.when) {
        // Each SourceCodeIs condition must be met by at least one record; std::stoi throws on text
        // without leading digits, ending the test with an exception.
        if (c.code == MapCond::SourceCodeIs) {
          bool some = false;
          for (const std::string& r : records[map->sourceTable])
            some = some || std::stoi(r.substr(static_cast<size_t>(c.pos / 2), static_cast<size_t>(c.len))) == c.value;
          EXPECT_TRUE(some) << map->procedure << ": no record carries code " << c.value << " at " << c.pos;
        }
      }
    }
  }
  // More than 1000 amount checks must have run, so maps that matched few records cannot pass
  // unnoticed.
  EXPECT_GT(checked, 1000u);
}

TEST_F(KitSampleFiles, IdentityTextsAreWindows1252) {
  const std::string ana = ReadAll(SampleExportHostDir(*root_, {}) / "IMP-ANA");
  // The expected text uses a single-byte escape, so it only matches if the file stores that
  // character in one byte.
  EXPECT_NE(ana.find("VIA DELL'UNIT\xC0 D'ITALIA 8"), std::string::npos);
  EXPECT_EQ(ana.find("\xC3"), std::string::npos);  // no UTF-8 sequence slipped through
  EXPECT_NE(ana.find("Alfa Costruzioni S.r.l."), std::string::npos);
}

// The bool adds 0 or 1 per record; a '-' anywhere in a table 832 record counts, text included, and
// exactly one record may have one.
TEST_F(KitSampleFiles, OneIrapRecordCarriesANegativeAmount) {
  size_t negatives = 0;
  for (const ExportFile& f : ExportFiles())
    for (const std::string& r : Records(f)) negatives += r.find('-') != std::string::npos && f.table == 832;
  EXPECT_EQ(negatives, 1u);
}

}  // namespace
}  // namespace ctb::kit::test
