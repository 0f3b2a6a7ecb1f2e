// Direct SQL on the suite's table database (regions, provinces): reads "ServerConfig.ini",
// builds the connection string of the configured engine and runs parameterised queries over
// unixODBC on a connection opened and closed around each query.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Lib_UTIWIN2.h"
#include "platform/PathMap.h"
#include "recordengine/Recordset.h"

namespace ctb {

// What the user-management service tells of a procedure.
struct ProcedureInfo {
  std::string name;          // shown in messages
  std::string archiveDrive;  // "C:"
  std::string completePath;  // "\ZEFIR-STD\2024\IMP-2024\..."
};

// State shared by every instance during one run: the services they ask and the text of
// "ServerConfig.ini", read at most once.
struct AdoEnvironment {
  AdoEnvironment(Lib_UTIWIN2& m, const PathMap& p,
                 std::function<ProcedureInfo(int32_t, int32_t)> proc = nullptr)
      : msg(m), paths(p), procedure(std::move(proc)) {}
  Lib_UTIWIN2& msg;
  const PathMap& paths;
  std::function<ProcedureInfo(int32_t procedure, int32_t year)> procedure;
  std::string configText;
  bool configRead = false;
};

enum TipoSqlKind : int16_t { kSqlServer = 0, kMySql = 1, kPostgreSql = 2, kSqlite = 3 };

class ClsAccessoAdo {
 public:
  explicit ClsAccessoAdo(AdoEnvironment& env) : env_(env) {}

  // Configures the instance for a procedure (37: the table database) and builds the
  // connection string.
  void SetApplication(int32_t enumProcedura, int32_t enumProceduraAnno);

  // Runs a query whose ? markers take params in order; nothing on failure (after its message).
  std::optional<Recordset> EseguiQuery(const std::string& strQuery, bool bolReplaceNull,
                                       const std::string& strInitialCatalog = "",
                                       const std::vector<std::string>& params = {});

  // Table reference for the engine: "[db]..table" on SQL Server without a shared database.
  std::string PrepareTable(const std::string& strDatabase, const std::string& strTable) const;

  bool DbUnico() const { return dbUnico_; }
  const std::string& CodiceStudio() const { return codiceStudio_; }
  int16_t TipoSql() const { return tipoSql_; }
  static std::string NullDate() { return "1899-12-30"; }
  bool ConnectionAlreadyOpen() const { return false; }  // opened and closed around each query

  // False when "ServerConfig.ini" is missing or empty, names an engine this program does not
  // know, or gives no server where one is needed (its message has been shown).
  bool ConfigurationUsable() const { return configUsable_; }
  // Set before SetApplication when the message catalogue may not be loaded yet: a problem of
  // the configuration is then kept, and shown by ShowConfigurationProblem.
  bool QuietConfiguration = false;
  // Shows the kept problem of the configuration, once.
  void ShowConfigurationProblem();

  // The connection string as configured, with any password masked: fit for a message.
  std::string ConnectionStringShown() const;
  // The ODBC connection string actually used.
  const std::string& OdbcConnectionString() const { return odbc_; }

 private:
  void BuildConnection(const std::string& catalog);
  std::string ConfigPath() const;
  void ReplaceDbNull(Recordset& rs);

  AdoEnvironment& env_;
  bool configured_ = false;
  int32_t procedure_ = 0, year_ = 0;
  std::string procedureName_;
  bool dbUnico_ = false;
  std::string codiceStudio_;
  int16_t tipoSql_ = kSqlServer;
  std::string shown_;  // connection string in the configured engine's own form
  std::string odbc_;   // what unixODBC receives
  bool emptyDataSource_ = false;
  bool configUsable_ = true;
  // The configuration's problem until shown: a catalogue message and its texts, or (message
  // 0) a text of the program's own.
  struct ConfigProblem {
    int32_t message = 0;
    std::vector<std::string> texts;
  } problem_;
};

// New instance for the table database (37), query with NULL replacement, the value of the
// named field in the first row; empty when there is none.
std::string LookupTableValue(AdoEnvironment& env, const std::string& strQuery,
                             const std::string& strField, const std::vector<std::string>& params = {});

// "#...#" values of the configuration are unscrambled; others are returned unchanged.
std::string Unscramble(const std::string& value);

// Masks the values of Password=, PWD= (any case) in a connection string.
std::string MaskPassword(const std::string& connection);

}  // namespace ctb
