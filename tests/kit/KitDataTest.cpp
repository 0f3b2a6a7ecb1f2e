// The suite data the kit writes beside the program's files: the embedded reference data, the
// table database reached through ServerConfig.ini, and the user catalogue with its INI files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "kit/KitData.h"
#include "kit/ReferenceData.h"
#include "recordengine/ClsAccessoAdo.h"
#include "services/UserCatalogue.h"
#include "services/UserSession.h"
#include "tests/kit/KitTestSupport.h"

namespace ctb::kit::test {
namespace {

namespace fs = std::filesystem;

TEST(KitReferenceData, EmbeddedCopiesEqualTheDataFolder) {
  EXPECT_EQ(std::string(RegionsCsv()), ReadAll(fs::path(CTB_DATA_DIR) / "regions.csv"))
      << "kit/ReferenceData.cpp must be regenerated from data/regions.csv";
  EXPECT_EQ(std::string(ProvincesCsv()), ReadAll(fs::path(CTB_DATA_DIR) / "provinces.csv"))
      << "kit/ReferenceData.cpp must be regenerated from data/provinces.csv";
}

TEST(KitReferenceData, ReadCsvAcceptsPlainRowsAndRefusesTheRest) {
  std::string err;
  auto rows = ReadCsv("a,b\r\n1,x\n\n2,\n", "a,b", err);
  EXPECT_EQ(err, "");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (CsvRow{"1", "x"}));
  EXPECT_EQ(rows[1], (CsvRow{"2", ""}));

  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "the text is empty"},
      {"b,a\n1,2\n", "the first line is not \"a,b\""},
      {"a,b\n1,2,3\n", "line 2: 3 fields instead of 2"},
      {"a,b\n1\n", "line 2: 1 fields instead of 2"},
      {"a,b\n\"1,2\",3\n", "line 2: quoted fields are not expected"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(ReadCsv(c.text, "a,b", err).empty()) << c.text;
    EXPECT_EQ(err, c.error) << c.text;
  }
}

// One installation for the suite, with a path map and the services a lookup needs.
class KitDataTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new fs::path(MakeTempDir("kitdata"));
    ASSERT_EQ(WriteInstallation(*root_), "");
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(*root_, ec);
    delete root_;
  }
  void SetUp() override {
    paths.SetDrive('C', PathsOf(*root_, {}).driveDir.string());
    msg.SetExitHandler([this](int code) { exitCodes.push_back(code); });
  }
  fs::path ProductRoot() const { return ProductRootDir(*root_, {}); }

  static fs::path* root_;
  PathMap paths;
  RecordingMessageBox box;
  Lib_UTIWIN2 msg{box, paths};
  std::vector<int> exitCodes;
};
fs::path* KitDataTest::root_ = nullptr;

TEST_F(KitDataTest, ServerConfigPointsAtTheTableDatabase) {
  EXPECT_EQ(ReadAll(ProductRoot() / "ServerConfig.ini"),
            "[Instance]\r\nName=LOCALE\r\n\r\n[LOCALE]\r\nTipoSql=SQLITE\r\n"
            "Database=C:\\ZEFIR-STD\\DATABASE\\CVBD2004TAB.db\r\nDbUnico=N\r\n");
  EXPECT_EQ(paths.Host(TableDatabaseWinPath({})), TableDatabaseHostPath(*root_, {}).string());
  EXPECT_TRUE(fs::is_regular_file(TableDatabaseHostPath(*root_, {})));
}

TEST_F(KitDataTest, TheProgramsLookupsAnswerFromTheKitsDatabase) {
  AdoEnvironment env{msg, paths, [](int32_t, int32_t) {
                       return ProcedureInfo{"Tabelle", "C:", "\\ZEFIR-STD\\2024\\IMP-2024"};
                     }};
  ClsAccessoAdo ado(env);
  ado.SetApplication(37, 0);
  const std::string provinces = "SELECT * FROM " + ado.PrepareTable("CVBD2004TAB", "T181Province") +
                                " WHERE PK_CodiceProvincia = ?";
  const std::string regions = "SELECT * FROM " + ado.PrepareTable("CVBD2004TAB", "T130Regioni") +
                              " WHERE T130_NumeroRegione = ?";
  EXPECT_EQ(LookupTableValue(env, provinces, "T181_CodRegNum", {"MI"}), "03");
  EXPECT_EQ(LookupTableValue(env, regions, "T130_Descrizione", {"03"}), "Lombardia");
  EXPECT_EQ(LookupTableValue(env, provinces, "T181_CodRegNum", {"SU"}), "20");
  EXPECT_EQ(LookupTableValue(env, regions, "T130_Descrizione", {"02"}), "Valle d'Aosta");
  EXPECT_EQ(LookupTableValue(env, provinces, "T181_CodRegNum", {"XX"}), "");
  EXPECT_TRUE(box.boxes.empty()) << box.boxes.front().text;
}

// Runs one query on the table database and answers its rows, columns joined by "|".
std::vector<std::string> Rows(const fs::path& file, const char* sql) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, sql,
        [](void* rows, int n, char** values, char**) {
          std::string row;
          for (int i = 0; i < n; ++i) row += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
          static_cast<std::vector<std::string>*>(rows)->push_back(row);
          return 0;
        },
        &out, nullptr);
  }
  sqlite3_close(db);
  return out;
}

TEST_F(KitDataTest, TheDatabaseHoldsEveryRegionAndProvinceInUtf8) {
  const fs::path db = TableDatabaseHostPath(*root_, {});
  EXPECT_EQ(Rows(db, "SELECT count(*) FROM T130Regioni"), std::vector<std::string>{"20"});
  EXPECT_EQ(Rows(db, "SELECT count(*) FROM T181Province"), std::vector<std::string>{"111"});
  EXPECT_EQ(Rows(db, "SELECT count(*) FROM T181Province WHERE T181_CodRegNum NOT IN "
                     "(SELECT T130_NumeroRegione FROM T130Regioni)"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(Rows(db, "SELECT * FROM T181Province WHERE PK_CodiceProvincia = 'FC'"),
            std::vector<std::string>{"FC|08|Forl\xC3\xAC-Cesena"});
  EXPECT_EQ(Rows(db, "SELECT * FROM T130Regioni WHERE T130_NumeroRegione = '20'"),
            std::vector<std::string>{"20|Sardegna"});
}

TEST_F(KitDataTest, TheCatalogueHoldsTheProgramsAndTheUsers) {
  EXPECT_EQ(ReadAll(ProductRoot() / "DrvUte.ini"), "[Drive]\r\nDbUtenti=C:\r\n");
  EXPECT_EQ(ReadAll(ProductRoot() / "drvArc.ini"), "[Drive]\r\nArchiviUNC=C:\r\n");
  EXPECT_TRUE(fs::is_directory(ProductRoot() / "Utenti" / "Lock"));

  UserCatalogue cat(paths);
  ASSERT_TRUE(cat.Initialize("C:\\ZEFIR-STD")) << cat.LastError();
  auto programs = cat.GetAllPrograms();
  ASSERT_TRUE(programs.has_value());
  std::set<std::string> titles;
  for (const CatalogueProgram& p : *programs) titles.insert(p.Title());
  EXPECT_EQ(titles, (std::set<std::string>{"VAR2024", "VAR2023", "T602023", "DBC", "IRA"}));
  const CatalogueProgram transfer = cat.GetUnknownProgram("VAR2024");
  EXPECT_EQ(transfer.ArchiveDrive, "C:");
  EXPECT_EQ(transfer.CompletePath, "\\ZEFIR-STD\\2024\\IMP-2024");

  auto admin = cat.GetUserByNumber(kAdminUser);
  auto operatore = cat.GetUserByNumber(kOperatorUser);
  ASSERT_TRUE(admin && operatore);
  EXPECT_EQ(admin->name, "ADMIN");
  EXPECT_TRUE(cat.HasRight(*admin, "VAR2024"));
  EXPECT_FALSE(cat.HasRight(*operatore, "VAR2024"));
  EXPECT_TRUE(cat.HasRight(*operatore, "VAR2023"));
  EXPECT_FALSE(admin->HasPassword);
  EXPECT_FALSE(cat.GetUserByNumber(3).has_value());
}

// The session finds the catalogue through DrvUte.ini from a folder of the product line, as an
// attached start does, and a stand-alone login finds the transfer program.
TEST_F(KitDataTest, TheSessionAttachesUserOneAndLogsInAsTheProgram) {
  UserSession attached(msg, box, paths);
  attached.CurrentFolder = "C:\\ZEFIR-STD\\BIN";
  EXPECT_EQ(attached.UserManagementFolder(), "C:\\ZEFIR-STD\\");
  attached.UserEnv.Number = kAdminUser;
  ASSERT_TRUE(attached.AttachUser(14, 1, true));
  EXPECT_EQ(attached.UserEnv.Number, kAdminUser);
  EXPECT_EQ(attached.UserEnv.ArchiveDrive, "C:");
  EXPECT_EQ(attached.Title(), "VAR2024");
  attached.EndSession(false);

  UserSession alone(msg, box, paths);
  alone.CheckExclusive = [] { return false; };
  ASSERT_TRUE(alone.InitComponent("C:\\ZEFIR-STD"));
  EXPECT_TRUE(alone.LoginProgram(14, 1, "PELVARO"));
  EXPECT_EQ(alone.UserEnv.ArchiveDrive, "C:");
  alone.EndSession(false);
  for (const auto& b : box.boxes) ADD_FAILURE() << b.text;
  EXPECT_TRUE(exitCodes.empty());
}

TEST(KitDataOptions, SamplesAreLeftOutOnRequestAndEverythingElseIsReplaced) {
  const fs::path root = MakeTempDir("kitdata-nosamples");
  KitOptions options;
  options.sampleExports = false;
  ASSERT_EQ(WriteInstallation(root, options), "");
  EXPECT_FALSE(fs::exists(SampleExportHostDir(root, options)));
  // A second, forced run over the first replaces the databases instead of failing on them.
  options.force = true;
  ASSERT_EQ(WriteInstallation(root, options), "");
  EXPECT_TRUE(fs::is_regular_file(TableDatabaseHostPath(root, options)));
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace ctb::kit::test
