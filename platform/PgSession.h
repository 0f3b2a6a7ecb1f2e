// One connection to the PostgreSQL server of the archives, as every part of the program makes
// it: the password only from ~/.pgpass or PGPASSWORD, UTF-8, an application name that tells
// workstations apart ("ctb2imp user@host"), the connection text masked in every message, a
// dropped connection reported once and never silently remade (its session locks are gone), and
// statements prepared once per connection under names of their own.
#pragma once
#include <libpq-fe.h>

#include <map>
#include <string>
#include <vector>

namespace ctb {

// "ctb2imp " + the account + "@" + the machine: the connections' application_name unless the
// setting names one.
std::string PgApplicationName();
// Why `conninfo` cannot be used as a setting (it holds a password, or libpq cannot read it); "".
std::string PgConnectionProblem(const std::string& conninfo);
// Opens a connection with the program's settings; `dbname` (when not null) replaces the
// setting's database. Never null; the caller checks PQstatus and PQfinishes it.
PGconn* PgConnect(const std::string& conninfo, const char* dbname = nullptr);
// What a message says when the database lacks what the kit installs.
std::string PgRunTheKitText(const std::string& what);

class PgSession {
 public:
  // conninfo: a libpq connection string without a password; connected at the first use.
  explicit PgSession(std::string conninfo);
  ~PgSession();
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;

  // True once connected. Otherwise false with `error`: the setting's problem, the server's
  // refusal, or the lost-connection text once the server dropped the connection.
  bool Connect(std::string& error);
  // The connection to run statements on; null before Connect succeeded.
  PGconn* Raw() const { return conn_; }
  // The connection text with any password masked.
  std::string Shown() const;
  // Empty while connected or not yet connected; after a drop "connection to the database
  // server lost (CONNECTION): REASON".
  std::string LostConnection() const;
  bool Lost() const { return conn_ && PQstatus(conn_) != CONNECTION_OK; }

  // Runs `sql` (prepared once per connection) with text parameters; the result, text format,
  // to PQclear, or nullptr with `error` (the lost-connection text when that is the cause).
  PGresult* Exec(const std::string& sql, const std::vector<std::string>& params, std::string& error);
  // The same, the result discarded.
  bool Run(const std::string& sql, const std::vector<std::string>& params, std::string& error);
  // Several statements in one text, without parameters (installation scripts).
  bool RunScript(const std::string& sql, std::string& error);
  // SQLSTATE of the last failed statement ("" when none or no server answer).
  const std::string& LastState() const { return state_; }
  void Close();

 private:
  PGresult* Failed(PGresult* res, std::string& error);

  std::string conninfo_;
  PGconn* conn_ = nullptr;
  std::map<std::string, std::string> prepared_;  // statement text -> prepared name
  std::string state_;
};

}  // namespace ctb
