/*
 * Tests SqlRunState, which builds a DatabaseComponent through the factory given to its
 * constructor. It pushes its run values into the component in a fixed order, keeps the archive
 * numbers so that a new component receives them again, and forwards field-description lookups. The
 * fixture's factory counts creations and keeps a raw pointer to the FakeComponent it made. That
 * pointer is usable only while the state still holds the component.
 */
#include "recordengine/SqlRunState.h"

#include <gtest/gtest.h>

#include "tests/fixtures/recops/FakeComponent.h"

namespace ctb {
namespace {

using recops::FakeComponent;

class SqlRunStateTest : public ::testing::Test {
 protected:
  SqlRunStateTest()
      : state([this] {
          ++made;
          auto c = std::make_unique<FakeComponent>();
          fake = c.get();
          return c;
        }) {
    // These Values are what DbSqlCreate pushes into the component.
    state.Values.PartialNameDB = "mrstudio-ST01";
    state.Values.UserNumber = 7;
    state.Values.ProcessId = 4242;
    state.Values.BasePath = "\\ZEFIR-STD\\2024\\IMP-2024";
    state.Values.InitializeRoot = "C:\\ZEFIR-STD";
  }
  FakeComponent* fake = nullptr;
  int made = 0;
  SqlRunState state;
};

// A shared database appends the studio code, otherwise the studio prefix; when the chosen one is
// empty only "mrstudio" is left.
TEST(SqlRunStatePartialName, StudioCodeOfASharedDatabaseElseStudioPrefix) {
  struct Case { bool shared; const char* code; const char* prefix; const char* name; } cases[] = {
      {true, "ST01", "PX", "mrstudio-ST01"},
      {false, "ST01", "PX", "mrstudio-PX"},
      {false, "ST01", "", "mrstudio"},
      {true, "", "PX", "mrstudio"},
      {false, "", "", "mrstudio"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SqlRunState::PartialNameFor(c.shared, c.code, c.prefix), c.name) << c.code << "/" << c.prefix;
}

TEST_F(SqlRunStateTest, CreatePushesTheRunMembersInOrder) {
  state.SetNumArc("00012");
  state.SetPathProgramma("D:");
  ASSERT_TRUE(state.DbSqlCreate());
  EXPECT_EQ(fake->order, (std::vector<std::string>{"PartialNameDB", "Sys_NumArc", "Sys_UserNumber",
                                                   "Sys_ProcessId", "PathProgramma", "Initialize"}));
  EXPECT_EQ(fake->partial, "mrstudio-ST01");
  EXPECT_EQ(fake->numArc, "00012");
  EXPECT_EQ(fake->user, 7);
  EXPECT_EQ(fake->pid, 4242);
  // PathProgramma joins the drive from SetPathProgramma, "D:", with BasePath.
  EXPECT_EQ(fake->pathProgramma, "D:\\ZEFIR-STD\\2024\\IMP-2024");
  EXPECT_EQ(fake->initialize, "C:\\ZEFIR-STD|IMP|TCO");
  // A second create keeps the existing component and still reports success.
  EXPECT_TRUE(state.DbSqlCreate());
  EXPECT_EQ(made, 1) << "created once";
}

TEST_F(SqlRunStateTest, SetNumArcWithTheCurrentValueDoesNotTouchTheComponent) {
  state.SetNumArc("00001");
  state.DbSqlCreate();
  fake->order.clear();
  // Setting the current value again calls nothing; a new value is pushed at once and kept.
  state.SetNumArc("00001");
  EXPECT_TRUE(fake->order.empty());
  state.SetNumArc("00002");
  EXPECT_EQ(fake->numArc, "00002");
  EXPECT_EQ(state.GetNumArc(), "00002");
}

TEST_F(SqlRunStateTest, ExternalProcedureIsSetOnlyOnce) {
  // Before create there is no component to receive the value. After create the first value sticks
  // and later ones are ignored.
  state.SetExternalProcedure("IMO;T60;IRA");  // no component yet: nothing
  state.DbSqlCreate();
  state.SetExternalProcedure("IMO;T60;IRA");
  state.SetExternalProcedure("OTHER");
  EXPECT_EQ(fake->externalProcedure, "IMO;T60;IRA");
  state.SetExternalNumArc("00007");
  EXPECT_EQ(fake->externalNumArc, "00007");
}

TEST_F(SqlRunStateTest, ArchiveNumbersSurviveARecreation) {
  state.DbSqlCreate();
  state.SetNumArc("00003");
  state.SetExternalNumArc("00009");
  state.DbSqlDispose();
  EXPECT_EQ(state.Component(), nullptr);
  // The new component receives the archive numbers that were set on the old one.
  ASSERT_TRUE(state.DbSqlCreate());
  EXPECT_EQ(made, 2);
  EXPECT_EQ(fake->numArc, "00003");
  EXPECT_EQ(fake->externalNumArc, "00009");
}

TEST_F(SqlRunStateTest, FieldDescriptionAsksTheTabtrakMap) {
  state.SetPathProgramma("C:");
  state.DbSqlCreate();
  EXPECT_TRUE(state.LoadCodCampiAlternativo("\\ZEFIR-STD\\2024\\IMP-2024\\TABTRAK.XML", "TABTRAK"));
  // The file path is prefixed with the drive from SetPathProgramma and the map name is passed
  // along.
  EXPECT_EQ(fake->loadedAlt, "C:\\ZEFIR-STD\\2024\\IMP-2024\\TABTRAK.XML|TABTRAK");
  fake->descriptions[{"TABTRAK", "T802.012"}] = "Plusvalenze";
  fake->descriptions[{"", "T001.005"}] = "Codice fiscale";
  // FieldDescription builds the ID with FieldId, so 802 and 12 give "T802.012", and looks it up in
  // the TABTRAK map.
  EXPECT_EQ(state.FieldDescription(802, 12), "Plusvalenze");
  EXPECT_EQ(state.FieldDescription(802, 13), "") << "a field TABTRAK does not describe";
  rs255 info;
  EXPECT_TRUE(state.ReadInfoCampo(info, "T001.005"));
  EXPECT_EQ(info.Descr, "Codice fiscale");
  // Asked in the TABTRAK map, the entry stored under the default map is not found.
  EXPECT_FALSE(state.ReadInfoCampo(info, "T001.005", "TABTRAK"));
}

TEST_F(SqlRunStateTest, WithoutAComponentNothingIsAsked) {
  EXPECT_EQ(state.FieldDescription(1, 1), "");
  EXPECT_FALSE(state.LoadCodCampiAlternativo("x", "TABTRAK"));
  // A factory that returns null makes DbSqlCreate fail and leaves no component.
  SqlRunState none{[] { return std::unique_ptr<DatabaseComponent>(); }};
  EXPECT_FALSE(none.DbSqlCreate());
  EXPECT_EQ(none.Component(), nullptr);
}

TEST_F(SqlRunStateTest, DisposeCallsTheComponentsDisposeAndDropsIt) {
  state.DbSqlCreate();
  int disposed = 0;
  fake->disposedOut = &disposed;
  state.DbSqlDispose();
  EXPECT_EQ(disposed, 1);
  EXPECT_EQ(state.Component(), nullptr);
  // With no component left, a second dispose calls nothing, so the count stays 1.
  state.DbSqlDispose();
  EXPECT_EQ(disposed, 1);
}

TEST(SqlRunStateFieldId, FormatsTableAndField) {
  // Table and field are each written with three digits.
  EXPECT_EQ(SqlRunState::FieldId(1, 5), "T001.005");
  EXPECT_EQ(SqlRunState::FieldId(802, 123), "T802.123");
}

}  // namespace
}  // namespace ctb
