/*
 * Checks how ClsAccessoAdo and its free helpers read ServerConfig.ini, build connection strings,
 * look up table values and report problems, all inside a temporary folder mapped as drive C. The
 * fixture writes the configuration file, and each case clears the environment's read state, builds
 * a ClsAccessoAdo and calls SetApplication. It then checks the shown connection string, whether
 * the configuration is usable, or a query result. RecordingMessageBox collects every message, so a
 * test can assert that none, one or several were shown. The SQLite cases build a real table file,
 * and the PostgreSQL case runs only when the environment names a server port.
 */
#include "recordengine/ClsAccessoAdo.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ctb {
namespace {

namespace fs = std::filesystem;

// Stored form of a plain value, the inverse of Unscramble (high nibbles carry filler).
std::string Scramble(const std::string& plain, int d) {
  // Layout of the result: '#', a character holding d, a character holding the length plus d, two
  // characters per plain byte, then '#'. Scramble("X1", 2) traces to "#BDXeQc#".
  std::string s = "#";
  s += static_cast<char>(0x40 | d);
  // The length is masked to four bits, so a plain value of 16 or more characters wraps in this
  // field (16 characters with d=0 give 0x40).
  s += static_cast<char>(0x40 | ((static_cast<int>(plain.size()) + d) & 0x0F));
  for (unsigned char c : plain) {
    // Each byte is split low nibble first, then high nibble, so the stored value is always twice
    // the plain length plus four characters.
    s += static_cast<char>(0x50 | (c & 0x0F));
    s += static_cast<char>(0x60 | (c >> 4));
  }
  return s + "#";
}

class AdoFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name make the folder unique, so parallel runs and the fixture's
    // several tests never share one configuration file.
    root = fs::temp_directory_path() / ("ado-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root / "ZEFIR-STD");
    // Maps drive letter C to the temporary root, so the "C:\\ZEFIR-STD\\..." paths used in
    // configurations and expected messages resolve inside it.
    paths.SetDrive('C', root.string());
    // The procedure callback ignores both arguments and always answers the same ProcedureInfo,
    // whose name "Tabelle" starts the expected messages below.
    env.procedure = [](int32_t, int32_t) {
      return ProcedureInfo{"Tabelle", "C:", "\\ZEFIR-STD\\2024\\IMP-2024"};
    };
  }
  void TearDown() override { fs::remove_all(root); }
  void WriteConfig(const std::string& text) {
    std::ofstream(root / "ZEFIR-STD" / "ServerConfig.ini", std::ios::binary) << text;
  }
  std::string MessagesShown() const {
    std::string all;
    for (const auto& b : box.boxes) all += b.text + "\n";
    return all;
  }

  fs::path root;
  PathMap paths;
  RecordingMessageBox box;
  Lib_UTIWIN2 msg{box, paths};
  AdoEnvironment env{msg, paths};
};

TEST(AdoUnscramble, ScrambledPlainAndBrokenValues) {
  // Text without the surrounding '#' marks comes back unchanged, while "##" has the marks and no
  // content, so it gives empty.
  EXPECT_EQ(Unscramble("secret"), "secret");
  EXPECT_EQ(Unscramble("##"), "");
  EXPECT_EQ(Unscramble(Scramble("Pa55word", 5)), "Pa55word");
  EXPECT_EQ(Unscramble(Scramble("", 3)), "");
  EXPECT_EQ(Unscramble("#A9#"), "");  // says 9 characters, holds none
}

TEST(AdoMask, PasswordsNeverShown) {
  // Every pair whose name matches Password in any letter case has its value replaced with "***",
  // and the other pairs and their order are kept.
  EXPECT_EQ(MaskPassword("A=1;Password=x;PWD=y;pwd=z;B=2"), "A=1;Password=***;PWD=***;pwd=***;B=2");
  EXPECT_EQ(MaskPassword("USER=u;PASSWORD=p"), "USER=u;PASSWORD=***");
}

TEST_F(AdoFixture, ConnectionStringsByEngine) {
  struct Case {
    std::string config;
    std::string shown;
  } cases[] = {
      {"[Instance]\n[CALVENZA]\nMachineName=srv\nSqlPwd=pw\n",
       "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=***;"
       "Initial Catalog=CVBD2004TAB;Data Source=srv\\CALVENZA"},
      {"[Instance]\nName=0\n[0]\nMachineName=srv\nIntegratedAuth=y\n",
       "Provider=SQLOLEDB.1;Persist Security Info=False;Integrated Security=SSPI;"
       "Initial Catalog=CVBD2004TAB;Data Source=srv"},
      {"[Instance]\nName=0\n[0]\nTipoSql=mysql\nMachineName=db;port=3307\nCodiceStudio=AB\nSqlUser=u\nSqlPwd=p\n",
       "DRIVER={MySQL ODBC 5.3 Unicode Driver};SERVER=db;port=3307;DATABASE=MRSTUDIO-AB;USER=u;PASSWORD=***"},
      {"[Instance]\nName=0\n[0]\nTipoSql=PostgreSQL\nMachineName=db\nCodiceStudio=" + Scramble("X1", 2) +
           "\nSqlUser=u\n",
       "DRIVER={PostgreSQL Unicode};SERVER=db;PORT=5432;DATABASE=MRSTUDIO-X1;UID=u;"},
  };
  for (const auto& c : cases) {
    WriteConfig(c.config);
    // Each case clears configRead so that the next ClsAccessoAdo takes up the file just written
    // rather than what an earlier case left in env.
    env.configRead = false;
    ClsAccessoAdo ado(env);
    ado.SetApplication(37, 0);
    // ConnectionStringShown gives the string with its password masked, so the expected text holds
    // "***" where the configuration had SqlPwd.
    EXPECT_EQ(ado.ConnectionStringShown(), c.shown) << c.config;
  }
  // No case in the table raises a message, which includes the scrambled CodiceStudio being decoded
  // to "X1".
  EXPECT_TRUE(box.boxes.empty()) << MessagesShown();
}

TEST_F(AdoFixture, MissingConfigurationAndMachineAreReported) {
  msg.LoadMessages("");  // no catalogue: messages show as the fixed text with their number
  ClsAccessoAdo missing(env);
  missing.SetApplication(37, 0);
  // No configuration file has been written yet, so the query fails without a value and only a
  // message box records why.
  EXPECT_FALSE(missing.EseguiQuery("SELECT 1", true).has_value());
  WriteConfig("[Instance]\nName=X\n[X]\nTipoSql=POSTGRESQL\n");
  env.configRead = false;
  // Unlike the previous test, configText is cleared too, so nothing read before survives into the
  // second object.
  env.configText.clear();
  ClsAccessoAdo noMachine(env);
  noMachine.SetApplication(37, 0);
  EXPECT_GE(box.boxes.size(), 2u);  // 95199 for the missing file, 95202 for the machine
}

// A configuration that cannot reach any table database says so once, naming the file and
// the entry, and tells the start-up that nothing can be looked up.
TEST_F(AdoFixture, UnusableConfigurationsAreToldApart) {
  struct Case {
    const char* name;
    const char* config;  // nullptr: no file
    bool usable;
    const char* shown;
  } cases[] = {
      {"no file", nullptr, false, ""},
      {"unknown engine", "[Instance]\nName=X\n[X]\nTipoSql=ORACLE\nMachineName=db\n", false,
       "Tabelle: motore del database TipoSql=ORACLE sconosciuto in C:\\ZEFIR-STD\\ServerConfig.ini per l'istanza X"},
      {"no server", "[Instance]\nName=X\n[X]\nTipoSql=POSTGRESQL\n", false, ""},
      {"SQLite without its file", "[Instance]\nName=X\n[X]\nTipoSql=SQLITE\n", false,
       "Tabelle: file del database (Database=) non indicato in C:\\ZEFIR-STD\\ServerConfig.ini per l'istanza X"},
      {"SQLite", "[Instance]\nName=X\n[X]\nTipoSql=sqlite\nDatabase=C:\\T.db\n", true, nullptr},
      {"SQL Server by default", "[Instance]\nName=X\n[X]\nMachineName=db\n", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the file first makes the "no file" case real even though earlier cases wrote one.
    fs::remove(root / "ZEFIR-STD" / "ServerConfig.ini");
    if (c.config) WriteConfig(c.config);
    env.configRead = false;
    env.configText.clear();
    box.boxes.clear();
    ClsAccessoAdo ado(env);
    ado.SetApplication(37, 0);
    EXPECT_EQ(ado.ConfigurationUsable(), c.usable);
    // An unusable configuration shows exactly one message and a usable one shows none, which
    // checks the "says so once" rule above.
    EXPECT_EQ(box.boxes.size(), c.usable ? 0u : 1u) << MessagesShown();
    // An empty or null expected text checks only the message count, not the wording.
    if (c.shown && *c.shown) { EXPECT_NE(MessagesShown().find(c.shown), std::string::npos) << MessagesShown(); }
  }
}

TEST_F(AdoFixture, PrepareTableByEngine) {
  WriteConfig("[Instance]\nName=0\n[0]\nMachineName=srv\n");
  ClsAccessoAdo sqlServer(env);
  sqlServer.SetApplication(37, 0);
  // For SQL Server the table is qualified as [catalog]..table.
  EXPECT_EQ(sqlServer.PrepareTable("CVBD2004TAB", "T130Regioni"), "[CVBD2004TAB]..T130Regioni");
}

class AdoSqlite : public AdoFixture {
 protected:
  void SetUp() override {
    AdoFixture::SetUp();
    fs::path db = root / "ZEFIR-STD" / "tabelle.db";
    sqlite3* h = nullptr;
    // On POSIX, fs::path::c_str yields the narrow path sqlite3_open expects.
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h,
                           "CREATE TABLE T130Regioni(T130_NumeroRegione TEXT, T130_Descrizione TEXT, Peso INTEGER);"
                           "INSERT INTO T130Regioni VALUES('03','Lombardia',NULL);"
                           "INSERT INTO T130Regioni VALUES('02','Valle d''Aosta',7);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    // Database= uses the C: form, which the fixture's drive mapping turns into the tabelle.db just
    // created.
    WriteConfig("[Instance]\nName=LOCALE\n[LOCALE]\nTipoSql=SQLITE\nDatabase=C:\\ZEFIR-STD\\tabelle.db\n");
  }
};

TEST_F(AdoSqlite, LooksUpWithParametersAndReplacesNull) {
  const std::string sql = "SELECT * FROM T130Regioni WHERE T130_NumeroRegione = ?";
  // LookupTableValue binds the list values to the '?' in order, so the value never enters the SQL
  // text.
  EXPECT_EQ(LookupTableValue(env, sql, "T130_Descrizione", {"03"}), "Lombardia");
  // The column name is matched without regard to case.
  EXPECT_EQ(LookupTableValue(env, sql, "t130_descrizione", {"02"}), "Valle d'Aosta");
  // The NULL Peso of region 03 is answered as "0", not as empty.
  EXPECT_EQ(LookupTableValue(env, sql, "Peso", {"03"}), "0");
  // No matching row gives an empty string and no message.
  EXPECT_EQ(LookupTableValue(env, sql, "T130_Descrizione", {"99"}), "");
  // A quote in the value is data, never SQL.
  EXPECT_EQ(LookupTableValue(env, sql, "T130_Descrizione", {"03' OR '1'='1"}), "");
  EXPECT_TRUE(box.boxes.empty()) << MessagesShown();
}

TEST_F(AdoSqlite, QueryErrorShowsMessageWithoutPassword) {
  ClsAccessoAdo ado(env);
  ado.SetApplication(37, 0);
  EXPECT_FALSE(ado.EseguiQuery("SELECT * FROM NoSuchTable", true).has_value());
  ASSERT_EQ(box.boxes.size(), 1u);  // 95197 (the catalogue is empty here: the fixed text)
}

// Runs against the server that scripts/test starts; skipped when none is there.
TEST_F(AdoFixture, PostgreSqlServerAnswersLookups) {
  // The port variable alone decides the skip. The other three variables are read only after it is
  // known to be set.
  const char* port = std::getenv("CTB2IMP_PG_PORT");
  if (!port) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  WriteConfig(std::string("[Instance]\nName=0\n[0]\nTipoSql=POSTGRESQL\nMachineName=127.0.0.1;PORT=") + port +
              "\nCodiceStudio=" + std::getenv("CTB2IMP_PG_STUDIO") + "\nSqlUser=" + std::getenv("CTB2IMP_PG_USER") +
              "\nSqlPwd=" + std::getenv("CTB2IMP_PG_PASSWORD") + "\n");
  ClsAccessoAdo ado(env);
  ado.SetApplication(37, 0);
  // Dropping first lets repeated runs against the same server start from an empty table.
  ASSERT_TRUE(ado.EseguiQuery("DROP TABLE IF EXISTS \"T181Province\"", false).has_value()) << MessagesShown();
  ASSERT_TRUE(ado.EseguiQuery("CREATE TABLE \"T181Province\"(\"T181_Sigla\" varchar(2), \"T181_Regione\" varchar(2), "
                              "\"T181_Abitanti\" integer)", false).has_value());
  // The two parameters fill the two '?' placeholders, and the third column is NULL so the lookup
  // below can check its "0" replacement.
  ASSERT_TRUE(ado.EseguiQuery("INSERT INTO \"T181Province\" VALUES (?, ?, NULL)", false, "", {"MI", "03"}).has_value());
  const std::string sql = "SELECT * FROM \"T181Province\" WHERE \"T181_Sigla\" = ?";
  EXPECT_EQ(LookupTableValue(env, sql, "T181_Regione", {"MI"}), "03");
  EXPECT_EQ(LookupTableValue(env, sql, "T181_Abitanti", {"MI"}), "0");
  EXPECT_EQ(LookupTableValue(env, sql, "T181_Regione", {"M'"}), "");
  EXPECT_TRUE(box.boxes.empty()) << MessagesShown();
}

}  // namespace
}  // namespace ctb
