// Archives on PostgreSQL as a firm runs them: typed columns that hold the record's figures
// exactly (and say what they are), a run-time role with rights on rows only, and start-up
// failures reported for what they are.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "kit/Kit.h"
#include "kit/KitLayout.h"
#include "kit/PgDatabase.h"
#include "tests/driver/TransferRunFixture.h"
#include "tests/recordengine/BackendsUnderTest.h"
#include "tests/recordengine/BtrTempDir.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

// A connection of the test, closed at the end of the scope.
class Db {
 public:
  explicit Db(const std::string& conninfo) : c_(PQconnectdb(conninfo.c_str())) {
    PQsetNoticeProcessor(c_, [](void*, const char*) {}, nullptr);
  }
  ~Db() { PQfinish(c_); }
  // Rows of a statement as texts ("" for NULL is told by `null`).
  std::vector<std::vector<std::string>> Rows(const std::string& sql, std::vector<std::vector<bool>>* null = nullptr) {
    PGresult* r = PQexec(c_, sql.c_str());
    std::vector<std::vector<std::string>> rows;
    EXPECT_TRUE(PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK)
        << sql.substr(0, 200) << ": " << PQresultErrorMessage(r);
    for (int i = 0; i < PQntuples(r); ++i) {
      rows.emplace_back();
      if (null) null->emplace_back();
      for (int j = 0; j < PQnfields(r); ++j) {
        rows.back().emplace_back(PQgetvalue(r, i, j));
        if (null) null->back().push_back(PQgetisnull(r, i, j));
      }
    }
    PQclear(r);
    return rows;
  }
  std::string One(const std::string& sql) {
    auto rows = Rows(sql);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
  }

 private:
  PGconn* c_;
};

// An installation on the test server with its archives in a schema of their own.
struct ServerInstallation {
  explicit ServerInstallation(const std::string& grantRole = "") {
    if (!schema.Available()) return;
    options.postgres = schema.Connection();
    options.grantRole = grantRole;
    error = kit::WriteInstallation(dir.Path(), options);
  }
  // Changes the machine profile's text: `from` replaced by `to`.
  void EditMachine(const std::string& from, const std::string& to) const {
    const fs::path ini = fs::path(dir.Path()) / "machine.ini";
    std::stringstream text;
    text << std::ifstream(ini, std::ios::binary).rdbuf();
    std::string s = text.str();
    ASSERT_NE(s.find(from), std::string::npos) << from;
    s.replace(s.find(from), from.size(), to);
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << s;
  }
  fs::path Company() const { return kit::PathsOf(dir.Path(), options).companyDir; }

  testing::PgTestSchema schema;
  testing::TempDir dir;
  kit::KitOptions options;
  std::string error = "no PostgreSQL test server";
};

// The installation's fields by column name.
std::map<std::string, kit::FieldDef> LayoutFields() {
  std::string error;
  std::map<std::string, kit::FieldDef> fields;
  for (const kit::TableDef& t : kit::BuildLayouts(error))
    if (t.set == "IMP")
      for (const kit::FieldDef& f : t.fields) {
        char name[16];
        std::snprintf(name, sizeof name, "T%03d_F%03d", t.number, f.number);
        fields[name] = f;
      }
  return fields;
}

std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 2; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// What a typed column must hold for a field of an image, worked out here on its own: amounts
// from the stored double rounded to the field's decimals, dates when they are calendar dates.
// Nothing for text fields (not checked) and NULL.
std::optional<std::string> Expected(const kit::FieldDef& f, const std::string& image, bool& isNull) {
  const int type = f.type % 100;
  const std::string bytes = image.substr(f.ByteOffset(), f.len);
  isNull = false;
  if (type == kit::kTypeDouble || type == kit::kTypeDoubleRounded) {
    double v;
    std::memcpy(&v, bytes.data(), 8);
    const int decimals = f.dec > 0 ? f.dec - 1 : 0;
    const long long scaled = std::llround(v * std::pow(10.0, decimals));
    std::string digits = std::to_string(std::llabs(scaled));
    if (decimals > 0) {
      digits.insert(0, std::string(std::max<int>(0, decimals + 1 - static_cast<int>(digits.size())), '0'));
      digits.insert(digits.size() - decimals, ".");
    }
    return (scaled < 0 ? "-" : "") + digits;
  }
  if (type == kit::kTypeDate && f.len == 8) {
    const auto ymd = std::chrono::year_month_day(
        std::chrono::year(std::atoi(bytes.substr(0, 4).c_str())),
        std::chrono::month(static_cast<unsigned>(std::atoi(bytes.substr(4, 2).c_str()))),
        std::chrono::day(static_cast<unsigned>(std::atoi(bytes.substr(6, 2).c_str()))));
    isNull = bytes.find_first_not_of("0123456789") != std::string::npos || !ymd.ok() || bytes.substr(0, 4) == "0000";
    if (isNull) return std::string();
    return bytes.substr(0, 4) + "-" + bytes.substr(4, 2) + "-" + bytes.substr(6, 2);
  }
  if (type == kit::kTypeInteger) {
    int16_t v;
    std::memcpy(&v, bytes.data(), 2);
    return std::to_string(v);
  }
  return std::nullopt;
}

// Every typed amount, date and integer of every row of every table against its image; the
// number of values compared.
int CompareTypedColumns(Db& db, const std::map<std::string, kit::FieldDef>& fields) {
  int compared = 0;
  for (const auto& table : db.Rows("SELECT table_name FROM ctb_layouts ORDER BY 1")) {
    const std::string quoted = "\"" + table[0] + "\"";
    std::vector<std::string> columns;
    std::string select = "SELECT encode(image, 'hex')";
    for (const auto& c : db.Rows("SELECT attname FROM pg_attribute WHERE attrelid = '" + quoted +
                                 "'::regclass AND attname LIKE 'T%\\_F%' AND NOT attisdropped ORDER BY attnum")) {
      columns.push_back(c[0]);
      select += ", \"" + c[0] + "\"::text";
    }
    std::vector<std::vector<bool>> nulls;
    const auto rows = db.Rows(select + " FROM " + quoted + " ORDER BY pos", &nulls);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::string image = Unhex("\\x" + rows[r][0]);
      for (std::size_t i = 0; i < columns.size(); ++i) {
        auto f = fields.find(columns[i]);
        if (f == fields.end() || f->second.ByteEnd() > static_cast<int>(image.size())) continue;
        bool isNull = false;
        const std::optional<std::string> want = Expected(f->second, image, isNull);
        if (!want) continue;
        EXPECT_EQ(nulls[r][i + 1], isNull) << table[0] << " " << columns[i] << " row " << r;
        if (!isNull) EXPECT_EQ(rows[r][i + 1], *want) << table[0] << " " << columns[i] << " row " << r;
        ++compared;
      }
    }
  }
  return compared;
}

TEST(PgTypedColumns, HoldTheFiguresOfTheImagesAndSayWhatTheyAre) {
  ServerInstallation install;
  if (!install.schema.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  ASSERT_EQ(install.error, "");
  const testing::ProcessResult run = testing::RunTransfer(install.dir.Path(), "1");
  ASSERT_EQ(run.status, 0) << run.err;
  Db db(install.schema.Connection());
  const auto fields = LayoutFields();
  EXPECT_GT(CompareTypedColumns(db, fields), 1000);

  // A figure is found by its own digits, and the column says what it is.
  EXPECT_EQ(db.One("SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = '\"IMP007\"'::regclass"
                   " AND attname = 'T007_F010'"),
            "numeric(24,2)");
  EXPECT_EQ(db.One("SELECT count(*) FROM \"IMP007\" WHERE \"T007_F010\" = 7562.44"), "1");
  EXPECT_EQ(db.One("SELECT col_description('\"IMP007\"'::regclass, attnum) FROM pg_attribute WHERE attrelid ="
                   " '\"IMP007\"'::regclass AND attname = 'T007_F010'"),
            "T007.010: " + fields.at("T007_F010").description);
  EXPECT_EQ(db.One("SELECT count(*) FROM pg_attribute a JOIN ctb_layouts l ON a.attrelid = to_regclass(quote_ident("
                   "l.table_name)) WHERE a.attname LIKE 'T%\\_F%' AND col_description(a.attrelid, a.attnum) IS NULL"),
            "0");

  // A database of the earlier kit: amounts through a double, dates as text, no descriptions.
  // The upgrade brings every value back to the image's figures without losing a row.
  const std::string rowsBefore = db.One("SELECT count(*) FROM \"IMP007\"");
  std::string old;
  for (const auto& c : db.Rows("SELECT table_name, attname, format_type(atttypid, atttypmod) FROM pg_attribute"
                               " JOIN ctb_layouts ON attrelid = to_regclass(quote_ident(table_name))"
                               " WHERE attname LIKE 'T%\\_F%' AND format_type(atttypid, atttypmod) IN"
                               " ('numeric(24,2)', 'date')")) {
    const std::string column = "\"" + c[1] + "\"";
    old += "ALTER TABLE \"" + c[0] + "\" ALTER COLUMN " + column +
           (c[2] == "date" ? " TYPE text USING coalesce(to_char(" + column + ", 'YYYYMMDD'), '')"
                           : " TYPE numeric USING " + column + " - 0.000000000003") +
           "; COMMENT ON COLUMN \"" + c[0] + "\"." + column + " IS NULL;";
  }
  db.Rows(old);
  ASSERT_EQ(db.One("SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = '\"IMP007\"'::regclass"
                   " AND attname = 'T007_F010'"),
            "numeric");
  EXPECT_EQ(db.One("SELECT count(*) FROM \"IMP007\" WHERE \"T007_F010\" = 7562.44"), "0");
  ASSERT_EQ(kit::UpgradeTypedColumns(install.schema.Connection()), "");
  EXPECT_EQ(db.One("SELECT count(*) FROM \"IMP007\""), rowsBefore);
  EXPECT_EQ(db.One("SELECT count(*) FROM \"IMP007\" WHERE \"T007_F010\" = 7562.44"), "1");
  EXPECT_GT(CompareTypedColumns(db, fields), 1000);
  EXPECT_EQ(db.One("SELECT count(*) FROM pg_attribute a JOIN ctb_layouts l ON a.attrelid = to_regclass(quote_ident("
                   "l.table_name)) WHERE a.attname LIKE 'T%\\_F%' AND col_description(a.attrelid, a.attnum) IS NULL"),
            "0");
}

// A login role of the test server that exists as long as the object.
class TestRole {
 public:
  TestRole() : name_("ctbdml" + std::to_string(::getpid())) {
    Db(testing::PgTestServer()).Rows("DROP ROLE IF EXISTS " + name_ + "; CREATE ROLE " + name_ +
                                     " LOGIN PASSWORD '" + std::getenv("CTB2IMP_PG_PASSWORD") + "'");
  }
  ~TestRole() { Db(testing::PgTestServer()).Rows("DROP OWNED BY " + name_ + "; DROP ROLE " + name_); }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

TEST(PgRunRights, ARoleWithRightsOnRowsOnlyRunsATransfer) {
  if (testing::PgTestServer().empty()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  TestRole role;
  ServerInstallation install(role.Name());
  ASSERT_EQ(install.error, "");
  install.EditMachine("user=" + std::string(std::getenv("CTB2IMP_PG_USER")) + " ", "user=" + role.Name() + " ");
  Db owner(install.schema.Connection());
  const std::string schema = owner.One("SELECT current_schema()");
  EXPECT_EQ(owner.One("SELECT has_schema_privilege('" + role.Name() + "', '" + schema + "', 'CREATE')"), "f");
  EXPECT_EQ(owner.One("SELECT has_database_privilege('" + role.Name() + "', current_database(), 'CREATE')"), "f");

  const testing::ProcessResult run = testing::RunTransfer(install.dir.Path(), "1");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(owner.One("SELECT count(*) FROM \"IMP001\" WHERE \"Sys_Scope\" = '00001'"), "0");
  // The holder rows name the run's server process; none is left once it ended.
  EXPECT_EQ(owner.One("SELECT relpersistence FROM pg_class WHERE oid = 'ctb_locks'::regclass"), "u");
  EXPECT_EQ(owner.One("SELECT count(*) FROM ctb_locks"), "0");
}

TEST(PgStartup, AServerErrorAtStartIsADatabaseErrorNotAMissingArchive) {
  ServerInstallation install;
  if (!install.schema.Available()) GTEST_SKIP() << "no PostgreSQL test server (scripts/test starts one)";
  ASSERT_EQ(install.error, "");
  // Every statement of the run gives up after 300 ms; the declarations' table is held by
  // another session meanwhile, so the start-up's count of it times out.
  install.EditMachine("options='-csearch_path=", "options='-cstatement_timeout=300 -csearch_path=");
  Db holder(install.schema.Connection());
  holder.Rows("BEGIN; LOCK TABLE \"IMP001\" IN ACCESS EXCLUSIVE MODE");
  const testing::ProcessResult run = testing::RunTransfer(install.dir.Path(), "1");
  holder.Rows("ROLLBACK");
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find("statement timeout"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("2024"), std::string::npos) << run.err;  // no "archive of 2024 missing"
}

// Both stores: an undo that cannot be kept stops the run before it writes anything; with undo
// switched off the same run goes ahead.
TEST(RunUndo, ASnapshotThatCannotBeTakenStopsTheRunUnlessUndoIsOff) {
  for (const bool server : {false, true}) {
    SCOPED_TRACE(server ? "PostgreSQL" : "files");
    testing::PgTestSchema schema;
    if (server && !schema.Available()) continue;
    testing::TempDir dir;
    kit::KitOptions options;
    if (server) options.postgres = schema.Connection();
    ASSERT_EQ(kit::WriteInstallation(dir.Path(), options), "");
    const fs::path company = kit::PathsOf(dir.Path(), options).companyDir;
    std::ofstream(company / ".ctb2imp-undo") << "a file where the snapshots' folder goes\n";
    const testing::Images before = testing::FileImages(company);

    const testing::ProcessResult stopped = testing::RunTransfer(dir.Path(), "1");
    EXPECT_EQ(stopped.status, 1) << stopped.err;
    EXPECT_NE(stopped.err.find("Annullamento del passaggio non disponibile"), std::string::npos) << stopped.err;
    EXPECT_TRUE(testing::FileImages(company) == before);
    if (server) EXPECT_EQ(Db(schema.Connection()).One("SELECT count(*) FROM \"IMP001\""), "0");

    std::ofstream(fs::path(dir.Path()) / "machine.ini", std::ios::app) << "\r\n[Undo]\r\nKeep=0\r\n";
    const testing::ProcessResult ran = testing::RunTransfer(dir.Path(), "1");
    EXPECT_EQ(ran.status, 0) << ran.err;
  }
}

}  // namespace
}  // namespace ctb
