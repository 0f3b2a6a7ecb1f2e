/*
 * Prepares a company's PostgreSQL database through libpq. Connections are opened from a conninfo
 * text whose dbname can be swapped, and statements run through Exec, which answers "" or the
 * server's message. PreparePgDatabase first tries the database itself. Only when the server says
 * it does not exist does it reconnect to the postgres database to create it. WriteVersioning first
 * writes the script XML file under DATABASE\SCRIPT, then records the structure version in table
 * Versioning.
 */
#include "kit/PgDatabase.h"

#include <libpq-fe.h>

#include <cstring>
#include <vector>

#include "kit/KitWriters.h"
#include "platform/PgConnectionText.h"

namespace ctb::kit {
namespace {

// libpq messages end with a newline, which would otherwise break the one-line errors built from
// them.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The connection's keywords and values, with dbname replaced when `dbname` is given.
PGconn* ConnectTo(const std::string& conninfo, const char* dbname) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (!options) {
    if (error) PQfreemem(error);
    return nullptr;
  }
  std::vector<const char*> keys, values;
  // Every parsed keyword with a non-empty value is passed on; dbname is skipped when an override
  // is given and is appended last instead.
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (std::strcmp(o->keyword, "dbname") == 0 && dbname) continue;
    if (o->val && *o->val) {
      keys.push_back(o->keyword);
      values.push_back(o->val);
    }
  }
  if (dbname) {
    keys.push_back("dbname");
    values.push_back(dbname);
  }
  // PQconnectdbParams reads both arrays up to a null keyword, so these terminators are required.
  keys.push_back(nullptr);
  values.push_back(nullptr);
  PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
  PQconninfoFree(options);
  // Server notices are swallowed so they do not reach libpq's default notice output.
  if (conn) PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
  return conn;
}

// Empty when the text does not parse or names no dbname.
std::string DatabaseName(const std::string& conninfo) {
  std::string name;
  char* error = nullptr;
  if (PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error)) {
    for (PQconninfoOption* o = options; o->keyword; ++o)
      if (std::strcmp(o->keyword, "dbname") == 0 && o->val) name = o->val;
    PQconninfoFree(options);
  } else if (error) {
    PQfreemem(error);
  }
  return name;
}

std::string Exec(PGconn* conn, const char* sql, const std::vector<std::string>& params = {}) {
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  PGresult* res = PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
  // Both a command result and a row result count as success.
  const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK || PQresultStatus(res) == PGRES_TUPLES_OK;
  std::string error = ok ? "" : Trimmed(PQresultErrorMessage(res));
  PQclear(res);
  return error;
}

}  // namespace

std::string PreparePgDatabase(const std::string& conninfo) {
  const std::string shown = MaskPgPassword(conninfo);
  PGconn* conn = ConnectTo(conninfo, nullptr);
  // ConnectTo answers null only when the conninfo text cannot be parsed.
  if (!conn) return "unusable PostgreSQL connection (" + shown + ")";
  if (PQstatus(conn) == CONNECTION_OK) {
    PQfinish(conn);
    return "";
  }
  const std::string firstError = Trimmed(PQerrorMessage(conn));
  PQfinish(conn);
  const std::string name = DatabaseName(conninfo);
  // Only a missing database is repaired. Any other failure, or a conninfo without dbname, is
  // reported with the password masked.
  if (name.empty() || firstError.find("does not exist") == std::string::npos)
    return "cannot connect to the PostgreSQL server (" + shown + "): " + firstError;
  // A database cannot be created from a connection to itself, so the server's postgres database is
  // used with the same credentials.
  PGconn* admin = ConnectTo(conninfo, "postgres");
  if (PQstatus(admin) != CONNECTION_OK) {
    std::string error = Trimmed(PQerrorMessage(admin));
    PQfinish(admin);
    return "cannot create the database " + name + ": " + error;
  }
  // CREATE DATABASE takes no parameters, so the name is quoted as an identifier; a failed escape
  // yields "bad name".
  char* quoted = PQescapeIdentifier(admin, name.c_str(), name.size());
  std::string error = quoted ? Exec(admin, ("CREATE DATABASE " + std::string(quoted)).c_str()) : "bad name";
  if (quoted) PQfreemem(quoted);
  PQfinish(admin);
  return error.empty() ? "" : "cannot create the database " + name + ": " + error;
}

std::string WriteVersioning(const std::filesystem::path& root, const KitOptions& options) {
  const InstallPaths paths = PathsOf(root, options);
  std::error_code ec;
  std::filesystem::create_directories(paths.baseDir / "DATABASE" / "SCRIPT", ec);
  if (ec) return "cannot create the script folder: " + ec.message();
  // With kStructureVersion 2024.1 this writes 2024.1_VAR2024.XML, whose two lines end with CR LF.
  std::string err = WriteBytes(paths.baseDir / "DATABASE" / "SCRIPT" / (std::string(kStructureVersion) + "_VAR2024.XML"),
                               "<?xml version=\"1.0\"?>\r\n<SCRIPT PROGRAM=\"VAR2024\" VERSION=\"" +
                                   std::string(kStructureVersion) + "\"/>\r\n");
  if (!err.empty()) return err;
  PGconn* conn = ConnectTo(options.postgres, nullptr);
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    std::string error = conn ? Trimmed(PQerrorMessage(conn)) : "unusable connection";
    if (conn) PQfinish(conn);
    return "cannot connect to the PostgreSQL server (" + MaskPgPassword(options.postgres) + "): " + error;
  }
  err = Exec(conn, "CREATE TABLE IF NOT EXISTS \"Versioning\"(\"Program\" text PRIMARY KEY, \"Version\" text NOT NULL)");
  // The upsert keeps one row per program, so running the kit again overwrites the version instead
  // of failing on the primary key.
  if (err.empty())
    err = Exec(conn,
               "INSERT INTO \"Versioning\"(\"Program\", \"Version\") VALUES ($1, $2)"
               " ON CONFLICT (\"Program\") DO UPDATE SET \"Version\" = EXCLUDED.\"Version\"",
               {"VAR2024", kStructureVersion});
  PQfinish(conn);
  return err.empty() ? "" : "cannot record the database version: " + err;
}

}  // namespace ctb::kit
