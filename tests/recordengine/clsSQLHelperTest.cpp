// The SQL statement builder: the archive and history conditions a table adds by itself, the
// first-condition rule, the counts of CountTableRows and the silent error path.
#include "recordengine/clsSQLHelper.h"

#include <gtest/gtest.h>

#include "tests/fixtures/recops/RecordOpsFixture.h"

namespace ctb {
namespace {

using recops::RecordEngine;

// Each test gets a fresh RecordEngine; Context hands its SQL helper context to the builder
// functions.
class SqlHelperTest : public ::testing::Test {
 protected:
  SqlHelperContext& Context() { return t.engine.SqlHelpers; }
  RecordEngine t;
};

// Table 17: no automatic condition; 18: archive (DB 1, ARC); 19: archive and history (F24);
// 20: history only.
TEST_F(SqlHelperTest, AutomaticConditionsFollowTheTable) {
  struct Case {
    int16_t table;
    bool userCondition;
    std::string where;
  } cases[] = {
      {19, true, " WHERE ( T019.A = 'x' ) AND T019.Sys_NumArc = '00001' AND T019.Sys_Storico = 0"},
      {18, true, " WHERE ( T018.A = 'x' ) AND T018.Sys_NumArc = '00001'"},
      {20, true, " WHERE ( T020.A = 'x' ) AND T020.Sys_Storico = 0"},
      {19, false, " WHERE ( T019.Sys_NumArc = '00001' ) AND T019.Sys_Storico = 0"},
      {18, false, " WHERE T018.Sys_NumArc = '00001'"},
      {20, false, " WHERE T020.Sys_Storico = 0"},
      {17, true, " WHERE T017.A = 'x'"},
      {17, false, ""},
  };
  // Each case counts rows, so the statement starts SELECT COUNT(*). The user condition is wrapped
  // in parentheses only when an automatic condition follows it. With no user condition, the first
  // automatic condition is wrapped when another follows, as table 19 shows.
  for (const auto& c : cases) {
    auto helper = NewSQLHelper(Context(), c.table);
    ASSERT_NE(helper, nullptr);
    helper->Count(true);
    if (c.userCondition) helper->AddConfCampoValore("AND", 0, 0, DbValue(std::string("x")), "A");
    // Gives T017 to T020 for the two-digit table numbers of these cases.
    const std::string table = "T0" + std::to_string(c.table);
    EXPECT_EQ(helper->CreateSQL(), "SELECT COUNT(*) FROM " + table + c.where) << c.table << " " << c.userCondition;
  }
}

TEST_F(SqlHelperTest, FirstOperatorIsDroppedUnlessNot) {
  auto helper = NewSQLHelper(Context(), 17);
  // The NOT of the first condition stays in front of it, while the AND of the second joins it to
  // the first; without Count the statement selects *.
  helper->AddConfCampoValore("NOT", 0, 0, DbValue(std::string("x")), "A");
  helper->AddConfCampoValore("AND", 0, 0, DbValue(int64_t{3}), "B");
  EXPECT_EQ(helper->CreateSQL(), "SELECT * FROM T017 WHERE NOT T017.A = 'x' AND T017.B = 3");
}

TEST_F(SqlHelperTest, FieldNumbersNameTheirColumns) {
  auto helper = NewSQLHelper(Context(), 7);
  // Field 2 of table 7 becomes column T007_F002; the empty operator is the first condition's.
  helper->AddConfCampoValore("", 2, 0, DbValue(int64_t{5}));
  EXPECT_EQ(helper->CreateSQL(), "SELECT * FROM T007 WHERE T007.T007_F002 = 5");
}

TEST_F(SqlHelperTest, CountTableRowsAnswersTrueOnlyWhenTheTableCannotBeCounted) {
  // g_iTab is set to 42 here and checked afterwards, so counting leaves it unchanged; table 999
  // answers true without showing message 90016.
  t.area.g_iTab = 42;
  EXPECT_FALSE(CountTableRows(Context(), 18, "TAB", false));  // countable, even empty
  EXPECT_TRUE(CountTableRows(Context(), 18, "TAB", true));    // empty fails when asked
  EXPECT_FALSE(CountTableRows(Context(), 18, "00001", false));
  EXPECT_EQ(t.area.g_iTab, 42);
  EXPECT_TRUE(CountTableRows(Context(), 999, "TAB", false));  // no such table: no message
  EXPECT_EQ(t.Shown(90016), 0);
}

TEST_F(SqlHelperTest, ErrorsAreShownOnlyWhenAskedAndNotSilent) {
  // The helper has built no statement, so every count returns -1. Only the call that asks to show
  // and is not silent raises message 90016, once, with the function name between bars in its text.
  auto helper = NewSQLHelper(Context(), 17);
  EXPECT_EQ(SQLHelperCount(Context(), *helper, true, "SELECT 1"), -1);  // not built here
  EXPECT_EQ(t.Shown(90016), 1);
  EXPECT_NE(t.LastText().find("|SQLHelperCount|\n"), std::string::npos) << t.LastText();
  EXPECT_EQ(SQLHelperCount(Context(), *helper, false, "SELECT 1"), -1);
  t.env.Silent = true;
  EXPECT_EQ(SQLHelperCount(Context(), *helper, true, "SELECT 1"), -1);
  EXPECT_EQ(t.Shown(90016), 1);
}

}  // namespace
}  // namespace ctb
