/*
 * Checks how ChangeList turns record writes into CSV rows, one row per field whose value reads
 * differently. The fixture loads the field descriptions and opens the list on a file under the
 * test root. It also supplies a context callback and a label callback. Each test feeds record
 * images through RecordWrite, RecordKept or the UnitBegun/RecordWritten/UnitEnded calls. Rows()
 * then closes the list and reads the rows back. Each row holds number, tax code, section, table,
 * record, field, label, old value, new value, a kept mark and the figure the transfer brought.
 */
#include "report/ChangeList.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/Qpro.h"
#include "tests/fixtures/descr/DescrFixture.h"

namespace ctb {
namespace {

using testfix::Env;
using testfix::IliBytes;
using testfix::VetBytes;

// Every image has this length. The fields the tests set lie at text 0–10, integer 10–12, amount
// 12–20, combo text 20–22, combo integer 22–24, flag 24, date 25–33, long 33–37, and the amount at
// 37, whose 8 bytes end at 45.
constexpr size_t kRecordLength = 45;

// Table 7: one field of every kind the change list shows.
class ChangeListTest : public ::testing::Test {
 protected:
  // An ASSERT failing here stops the test before its body runs, so no test runs against a list
  // that is not open.
  void SetUp() override {
    env.Write("VET_IMP.TAB", VetBytes({{15, 1, 1, 10, 0, 0},      // text
                                       {15, 2, 6, 2, 0, 20},      // integer
                                       {15, 3, 8, 8, 3, 24},      // amount
                                       {15, 4, 101, 2, 0, 40},    // combo text
                                       {15, 5, 106, 2, 0, 44},    // combo integer
                                       {15, 6, 1, 1, 0, 48},      // flag
                                       {15, 7, 11, 8, 0, 50},     // date, year first
                                       {15, 8, 9, 4, 0, 66},      // long
                                       {15, 9, 28, 8, 3, 74}}));  // amount rounded on reading
    env.Write("ILI_IMP.TAB", IliBytes({{7, 0, 9}}));
    ASSERT_TRUE(vet.LoadVectors("IMP", "C:", testfix::kBasePath));
    csv = (env.root / "changes.csv").string();
    // Open reports failure by returning false, with the reason in Error().
    ASSERT_TRUE(list.Open(csv)) << list.Error();
  }

  // The rows written so far, without the header.
  std::vector<std::string> Rows() {
    // Closing flushes the rows to disk first, so Rows() can be read only once per test, at its
    // end.
    EXPECT_TRUE(list.Close()) << list.Error();
    std::ifstream in(csv, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    // The file opens with the UTF-8 byte order mark; rows are read from byte 3 on.
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    std::vector<std::string> rows;
    size_t at = 3;
    // Only text ended by CRLF becomes a row, so a partial last row would not be counted.
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      rows.push_back(text.substr(at, end - at));
    EXPECT_FALSE(rows.empty());
    if (!rows.empty()) {
      // The first row is always the header and is dropped from what the tests compare.
      EXPECT_EQ(rows.front(), kChangeListHeader);
      rows.erase(rows.begin());
    }
    return rows;
  }

  // The image keeps its length as long as at plus the byte count stays within it, as every use
  // here does.
  static std::string Put(std::string image, size_t at, const std::string& bytes) {
    image.replace(at, bytes.size(), bytes);
    return image;
  }

  Env env;
  Lib_GETVET vet{env.utiwin, env.box, env.paths};
  // The tax code carries a trailing blank, and every expected row shows it trimmed.
  ChangeContext context{"000012", "RSSMRA80A01F205X ", "C"};
  // The context callback reads the member at each write, so a section changed mid-test shows on
  // later rows. Only table 7 field 3 gets a label, given in Windows-1252; rows show it as UTF-8,
  // with \xE8 becoming \xC3\xA8.
  ChangeList list{
      vet, [this] { return context; },
      [](int16_t table, int16_t field) { return table == 7 && field == 3 ? std::string("Plusvalenze \xE8") : ""; }};
  std::string csv;
};

TEST_F(ChangeListTest, AnUpdateListsEveryChangedFieldWithItsValues) {
  std::string before(kRecordLength, '\0');
  before = Put(before, 0, "ROSSI     ");
  before = Put(before, 10, MKI(3));
  before = Put(before, 12, MKD(1234.5));
  before = Put(before, 20, "01");
  before = Put(before, 22, MKI(1));
  before = Put(before, 25, "20231231");
  before = Put(before, 37, MKD(10));
  struct Case {
    const char* name;
    size_t at;
    std::string bytes;
    std::string row;
  } cases[] = {
      {"text", 0, "BIANCHI;  ", "000012;RSSMRA80A01F205X;C;7;41;1;;ROSSI;\"BIANCHI;\";;"},
      {"integer", 10, MKI(-7), "000012;RSSMRA80A01F205X;C;7;41;2;;3;-7;;"},
      {"amount", 12, MKD(99.01), "000012;RSSMRA80A01F205X;C;7;41;3;Plusvalenze \xC3\xA8;1234,5;99,01;;"},
      {"combo text", 20, "02", "000012;RSSMRA80A01F205X;C;7;41;4;;01;02;;"},
      {"combo integer", 22, MKI(2), "000012;RSSMRA80A01F205X;C;7;41;5;;1;2;;"},
      {"flag", 24, "X", "000012;RSSMRA80A01F205X;C;7;41;6;;;X;;"},
      {"date", 25, "20240101", "000012;RSSMRA80A01F205X;C;7;41;7;;31/12/2023;01/01/2024;;"},
      {"long", 33, MKL(70000), "000012;RSSMRA80A01F205X;C;7;41;8;;0;70000;;"},
      {"rounded amount", 37, MKD(0.25), "000012;RSSMRA80A01F205X;C;7;41;9;;10;0,25;;"},
  };
  // Each case changes one field of the same before image, so each adds exactly one row, in call
  // order.
  for (const Case& c : cases) list.RecordWrite(7, RecordWriteKind::kUpdate, 41, before, Put(before, c.at, c.bytes));
  // Nothing that reads the same: a blank over NULs, the same amount, the same image.
  list.RecordWrite(7, RecordWriteKind::kUpdate, 41, before, Put(before, 24, " "));
  list.RecordWrite(7, RecordWriteKind::kUpdate, 41, before, before);
  std::vector<std::string> rows = Rows();
  // Nine rows for nine cases proves that the two unchanged writes added none.
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], cases[i].row) << cases[i].name;
}

// A missing record reads as the empty record: blank texts, zero numbers.
TEST_F(ChangeListTest, InsertsAndDeletesListTheFieldsThatHoldAValue) {
  // The insert passes an empty before image and the delete an empty after image.
  std::string record(kRecordLength, '\0');
  record = Put(record, 0, "NUOVO     ");
  record = Put(record, 12, MKD(5));
  list.RecordWrite(7, RecordWriteKind::kInsert, 41, "", record);
  // The section is changed between the two writes to show the context is read per write.
  context.Section = "IS";
  list.RecordWrite(7, RecordWriteKind::kDelete, 41, record, "");
  // Only the text and the amount hold a value, so each write lists just those two fields, against
  // blank or 0 on the missing side.
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "000012;RSSMRA80A01F205X;C;7;41;1;;;NUOVO;;",
                        "000012;RSSMRA80A01F205X;C;7;41;3;Plusvalenze \xC3\xA8;0;5;;",
                        "000012;RSSMRA80A01F205X;IS;7;41;1;;NUOVO;;;",
                        "000012;RSSMRA80A01F205X;IS;7;41;3;Plusvalenze \xC3\xA8;5;0;;",
                    }));
}

// RecordKept takes the image the transfer brought and the kept image. The row shows the kept 100
// as both old and new, marks it X, and ends with the brought 250,5.
TEST_F(ChangeListTest, AValueKeptByForcedDataIsMarkedWithTheFigureTheTransferBrought) {
  std::string kept(kRecordLength, '\0');
  kept = Put(kept, 12, MKD(100));
  list.RecordKept(7, 41, 3, Put(kept, 12, MKD(250.5)), kept);
  list.RecordKept(7, 41, 3, kept, kept);  // the same figure: nothing was kept against it
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"000012;RSSMRA80A01F205X;C;7;41;3;Plusvalenze \xC3\xA8;100;100;X;250,5"}));
}

// The first unit ends undone, so its flag row is discarded; only the kept unit's integer row
// reaches the file.
TEST_F(ChangeListTest, TheRowsOfAnUndoneUnitOfWorkAreDropped) {
  const std::string empty(kRecordLength, '\0');
  list.UnitBegun();
  list.RecordWritten(7, RecordWriteKind::kUpdate, 41, empty, Put(empty, 24, "X"));
  list.UnitEnded(false);
  list.UnitBegun();
  list.RecordWritten(7, RecordWriteKind::kUpdate, 41, empty, Put(empty, 10, MKI(9)));
  list.UnitEnded(true);
  // list.Rows() counts the rows kept so far, apart from the fixture's Rows() that reads the file.
  EXPECT_EQ(list.Rows(), 1);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"000012;RSSMRA80A01F205X;C;7;41;2;;0;9;;"}));
}

// The directory "missing" does not exist, so Open fails and the error names the path.
TEST_F(ChangeListTest, AnUnwritableListSaysWhy) {
  ChangeList other(vet, nullptr);
  EXPECT_FALSE(other.Open((env.root / "missing" / "x.csv").string()));
  EXPECT_NE(other.Error().find("missing"), std::string::npos);
  other.RecordWrite(7, RecordWriteKind::kInsert, 1, "", std::string(kRecordLength, 'A'));  // dropped, no crash
}

// A list the disk cannot hold (here a file size limit) keeps whole rows only, and none after the
// first write that failed: it stops there, without a gap, and says why.
TEST_F(ChangeListTest, AListTheDiskCannotHoldEndsWithWholeRowsBeforeTheFirstFailure) {
  constexpr rlim_t kLimit = 100000;  // room for one flush of rows, not for two
  // The file size limit is set in a child process so that the test process itself keeps no limit.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    const rlimit limit{kLimit, kLimit};
    // RLIMIT_FSIZE makes writes past kLimit bytes fail for this process.
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string empty(kRecordLength, '\0');
    // Each unit adds one row whose new value is its loop count, 1 to 5000.
    for (int16_t value = 1; value <= 5000; ++value) {
      list.UnitBegun();
      list.RecordWritten(7, RecordWriteKind::kUpdate, 41, empty, Put(empty, 10, MKI(value)));
      list.UnitEnded(true);
    }
    // The child exits 0 only if Close fails and its error mentions "write"; 1 and 2 name the other
    // outcomes.
    _exit(list.Close() ? 1 : list.Error().find("write") == std::string::npos ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no failure said, 2: the failure without its reason";
  std::ifstream in(csv, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  ASSERT_GT(text.size(), 2u);
  // The file must end on a row boundary: no half row after the failure.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // The rows kept are the first ones, values 1, 2, 3, ... (the value after is the 9th cell).
  int rows = 0;
  // Scanning starts after the first CRLF, skipping the BOM and header line.
  for (size_t at = text.find("\r\n") + 2, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string row = text.substr(at, end - at);
    size_t cell = 0;
    // Skipping eight semicolons lands on the ninth cell, the new value.
    for (int semicolons = 0; semicolons < 8 && cell != std::string::npos; ++semicolons) cell = row.find(';', cell) + 1;
    // Comparing with a running count proves the kept rows are 1, 2, 3 and so on with no gap.
    ASSERT_EQ(row.substr(cell, row.find(';', cell) - cell), std::to_string(++rows)) << row;
  }
  EXPECT_GT(rows, 0);
  // Fewer than 5000 rows shows the limit did cut the list short.
  EXPECT_LT(rows, 5000);
}

}  // namespace
}  // namespace ctb
