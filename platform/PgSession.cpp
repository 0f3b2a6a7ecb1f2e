/*
 * Opens and runs the archives' PostgreSQL connection. PgConnectionProblem refuses settings that
 * libpq cannot read or that carry a password. PgConnect passes the parsed settings to
 * PQconnectdbParams together with the program's application name, UTF8 and an optional database
 * override. PgSession connects lazily on its first statement and keeps one connection; once it
 * drops, every later call reports the lost-connection text instead of reconnecting. Statements are
 * prepared on first use and cached by their text, and Failed records the SQLSTATE and builds the
 * error on every failing path.
 */
#include "platform/PgSession.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>

#include "platform/PgConnectionText.h"
#include "platform/PgStatement.h"

namespace ctb {

std::string PgApplicationName() {
  std::string user;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) user = pw->pw_name;
  // An account with no passwd entry is named by its numeric id.
  if (user.empty()) user = std::to_string(::geteuid());
  char host[256] = {};
  // The buffer's last byte stays zero, so even a cut name is terminated; on failure the host part
  // is empty.
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  // The server keeps 63 bytes of it and shows other than printable ASCII as "?".
  return ("ctb2imp " + user + "@" + host).substr(0, 63);
}

std::string PgConnectionProblem(const std::string& conninfo) {
  char* parseError = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &parseError);
  if (!options) {
    // libpq's reason may quote the text where it stopped reading, a password included.
    if (parseError) PQfreemem(parseError);
    return "unusable connection setting (" + MaskPgPassword(conninfo) + "): libpq cannot read it";
  }
  bool withPassword = false;
  for (PQconninfoOption* o = options; o->keyword; ++o)
    if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) withPassword = true;
  PQconninfoFree(options);
  if (withPassword) return "the connection setting holds a password: keep it in ~/.pgpass or PGPASSWORD";
  return {};
}

PGconn* PgConnect(const std::string& conninfo, const char* dbname) {
  std::vector<const char*> keys, values;
  char* parseError = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &parseError);
  // The parse error text is dropped; when libpq cannot read the setting, options is null and the
  // loop adds none of its settings.
  if (parseError) PQfreemem(parseError);
  const std::string application = PgApplicationName();
  for (PQconninfoOption* o = options; o && o->keyword; ++o) {
    // These keys are set by the program below, so the setting's own copies are skipped to keep
    // each key once; dbname only when an override is given. Empty values are skipped too.
    const bool replaced = std::strcmp(o->keyword, "fallback_application_name") == 0 ||
                          std::strcmp(o->keyword, "client_encoding") == 0 ||
                          (dbname && std::strcmp(o->keyword, "dbname") == 0);
    if (!replaced && o->val && *o->val) {
      keys.push_back(o->keyword);
      values.push_back(o->val);
    }
  }
  // An application_name the setting gives (or PGAPPNAME) wins: an operator's own naming.
  keys.insert(keys.end(), {"fallback_application_name", "client_encoding"});
  values.insert(values.end(), {application.c_str(), "UTF8"});
  if (dbname) {
    keys.push_back("dbname");
    values.push_back(dbname);
  }
  // PQconnectdbParams reads both arrays up to their null terminators.
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // The final 0 keeps the dbname value from being expanded as a connection string itself.
  PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
  if (options) PQconninfoFree(options);
  // The server's notices ("already exists, skipping") are no message of the program.
  PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
  return conn;
}

std::string PgRunTheKitText(const std::string& what) {
  return "the database lacks " + what + ": run ctb2imp-kit --postgres CONNECTION --upgrade-database "
         "(as the owner of the archives) to install it";
}

PgSession::PgSession(std::string conninfo) : conninfo_(std::move(conninfo)) {}

PgSession::~PgSession() { Close(); }

void PgSession::Close() {
  if (conn_) PQfinish(conn_);  // the server releases every lock of the session
  conn_ = nullptr;
  // Prepared names belong to the closed connection; a new connection has to prepare them again.
  prepared_.clear();
}

std::string PgSession::Shown() const { return MaskPgPassword(conninfo_); }

bool PgSession::Connect(std::string& error) {
  if (conn_) {
    if (PQstatus(conn_) == CONNECTION_OK) return true;
    error = LostConnection();  // never remade: the session's locks went with it
    return false;
  }
  // A setting that holds a password is refused before any connection is tried.
  if (std::string problem = PgConnectionProblem(conninfo_); !problem.empty()) {
    error = problem;
    return false;
  }
  PGconn* conn = PgConnect(conninfo_);
  if (PQstatus(conn) != CONNECTION_OK) {
    error = "cannot connect to the database server (" + Shown() + "): " + PgMessage(PQerrorMessage(conn));
    // The failed connection is freed and conn_ stays null, so the next Connect tries again.
    PQfinish(conn);
    return false;
  }
  conn_ = conn;
  return true;
}

std::string PgSession::LostConnection() const {
  return Lost() ? LostConnectionText(conninfo_, PQerrorMessage(conn_)) : std::string();
}

PGresult* PgSession::Failed(PGresult* res, std::string& error) {
  // A null result carries no SQLSTATE, and the message then comes from the connection.
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  state_ = state ? state : "";
  error = res ? PgMessage(PQresultErrorMessage(res)) : std::string();
  if (res) PQclear(res);
  // A dropped connection replaces the statement's own message with the lost-connection text.
  if (Lost())
    error = LostConnection();
  else if (error.empty())
    error = PgMessage(PQerrorMessage(conn_));
  return nullptr;
}

PGresult* PgSession::Exec(const std::string& sql, const std::vector<std::string>& params, std::string& error) {
  state_.clear();
  if (!Connect(error)) return nullptr;
  auto it = prepared_.find(sql);
  if (it == prepared_.end()) {
    // Names follow the cache size, so the first statement is ctbs1 and the second ctbs2; after
    // Close the cache is empty and numbering restarts at ctbs1.
    const std::string name = "ctbs" + std::to_string(prepared_.size() + 1);
    PGresult* p = PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr);
    // A statement that fails to prepare is not cached, so its next Exec prepares it again.
    if (PQresultStatus(p) != PGRES_COMMAND_OK) return Failed(p, error);
    PQclear(p);
    it = prepared_.emplace(sql, name).first;
  }
  std::vector<const char*> values;
  // The pointers refer into params, which outlive the call; with no lengths or formats given,
  // every parameter is sent as text and the result comes back as text.
  for (const auto& p : params) values.push_back(p.c_str());
  PGresult* res = PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                 nullptr, 0);
  const ExecStatusType st = PQresultStatus(res);
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return res;
  return Failed(res, error);
}

bool PgSession::Run(const std::string& sql, const std::vector<std::string>& params, std::string& error) {
  PGresult* res = Exec(sql, params, error);
  if (res) PQclear(res);
  return res != nullptr;
}

bool PgSession::RunScript(const std::string& sql, std::string& error) {
  state_.clear();
  if (!Connect(error)) return false;
  // PQexec takes the text as it is, several statements allowed, outside the prepared-statement
  // cache.
  PGresult* res = PQexec(conn_, sql.c_str());
  const ExecStatusType st = PQresultStatus(res);
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
    PQclear(res);
    return true;
  }
  // Failed clears the result and fills both error and LastState.
  Failed(res, error);
  return false;
}

}  // namespace ctb
