/*
 * Turns the ServerConfig.ini found in the first folder of the procedure's archive path into a
 * connection for the configured engine, and runs queries over that connection. SetApplication must
 * come first. It records the procedure and calls BuildConnection, which parses the INI with
 * IniValue and Unscramble, keeps any configuration problem in problem_ and fills two strings:
 * shown_, the engine's own form, used only in messages through MaskPassword, and odbc_, handed to
 * OdbcRun. EseguiQuery rebuilds only when given a catalog on SQL Server, runs the statement and,
 * on request, fills NULL cells by column type. The INI text is cached in AdoEnvironment after its
 * first successful read and is shared by every instance using it.
 */
#include "recordengine/ClsAccessoAdo.h"

#include <strings.h>

#include <cctype>

#include <fstream>
#include <sstream>

#include "platform/TextTrim.h"
#include "recordengine/OdbcQuery.h"

namespace ctb {
namespace {

// Case-insensitive equality through strcasecmp, used alike for section names, keys and option
// values.
bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Value of key in section of an INI text, looked up without regard to case; fallback when absent.
std::string IniValue(const std::string& text, const std::string& section, const std::string& key,
                     const std::string& fallback) {
  // Each line is trimmed first, so indented headers and entries still match. Example: under
  // "[CALVENZA]", the line "  tiposql = MySql" gives "MySql" for key "TipoSql".
  std::istringstream in(text);
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    line = TrimBlanks(line, kWhiteSpace);
    // Lines starting with ';' are comments. Key lines before any section header never match.
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      // A header without ']' leaves no section selected until the next valid header.
      inSection = close != std::string::npos && SameText(TrimBlanks(line.substr(1, close - 1), kWhiteSpace), section);
      continue;
    }
    size_t eq = line.find('=');
    // The split is at the first '=', so a value may itself contain '='. The first matching key in
    // the section wins because it returns at once.
    if (inSection && eq != std::string::npos && SameText(TrimBlanks(line.substr(0, eq), kWhiteSpace), key))
      return TrimBlanks(line.substr(eq + 1), kWhiteSpace);
  }
  return fallback;
}

// Lower-cases copies of both texts byte by byte, with tolower on unsigned char; this is how
// ";PORT=" is looked for in the server name.
bool ContainsNoCase(const std::string& hay, const std::string& needle) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return lower(hay).find(lower(needle)) != std::string::npos;
}

}  // namespace

std::string Unscramble(const std::string& value) {
  // Anything not wrapped in '#' at both ends passes through unchanged, including texts shorter
  // than two characters.
  if (value.size() < 2 || value.front() != '#' || value.back() != '#') return value;
  // Characters are numbered from 1 as the stored form counts them.
  auto at = [&](size_t i) -> int {
    return i >= 1 && i <= value.size() ? static_cast<unsigned char>(value[i - 1]) : -1;
  };
  // The low four bits of at(2) give an offset d. The length is at(3) minus d, reduced into 0..15
  // by the double modulo even when at(3) is below d. Example: at(2)=0x35 gives d=5, and at(3)=0x37
  // gives (0x37-5) mod 16 = 2.
  if (at(2) < 0 || at(3) < 0) return {};
  int d = at(2) & 0x0F;
  int length = (((at(3) - d) % 16) + 16) % 16;
  std::string plain;
  // Each plain character takes its low nibble from character 2i+2 and its high nibble from
  // character 2i+3, counting the closing '#' as a position. A length that needs characters past
  // the end yields an empty result rather than a partial one.
  for (int i = 1; i <= length; ++i) {
    int lo = at(static_cast<size_t>(2 * i + 2)), hi = at(static_cast<size_t>(2 * i + 3));
    if (lo < 0 || hi < 0) return {};
    plain += static_cast<char>((lo & 0x0F) | ((hi & 0x0F) << 4));
  }
  return plain;
}

// Splits on ';' and rebuilds piece by piece, so separators and a trailing ';' survive:
// "UID=sa;pwd=x1;" becomes "UID=sa;pwd=***;". Names are trimmed before comparing, so " PWD =x" is
// masked too, keeping the text up to '='. Pieces without '=' are copied as they are.
std::string MaskPassword(const std::string& connection) {
  std::string out;
  size_t pos = 0;
  while (pos < connection.size()) {
    size_t end = connection.find(';', pos);
    std::string piece = connection.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    size_t eq = piece.find('=');
    if (eq != std::string::npos) {
      std::string name = TrimBlanks(piece.substr(0, eq), kWhiteSpace);
      if (SameText(name, "Password") || SameText(name, "PWD")) piece = piece.substr(0, eq + 1) + "***";
    }
    out += piece;
    if (end == std::string::npos) break;
    out += ';';
    pos = end + 1;
  }
  return out;
}

// Joins drive and complete path, then cuts after the first backslash found from index 3 on.
// Example: "C:" + "\ZEFIR-STD\2024\..." gives "C:\ZEFIR-STD\ServerConfig.ini". Without a procedure
// service, or with a joined path that has no further backslash, the bare name "ServerConfig.ini"
// is returned.
std::string ClsAccessoAdo::ConfigPath() const {
  ProcedureInfo info = env_.procedure ? env_.procedure(procedure_, year_) : ProcedureInfo{};
  std::string joined = info.archiveDrive + info.completePath;
  size_t slash = joined.size() > 3 ? joined.find('\\', 3) : std::string::npos;
  if (slash == std::string::npos) return "ServerConfig.ini";
  return joined.substr(0, slash + 1) + "ServerConfig.ini";
}

// The instance is marked configured before BuildConnection, which otherwise shows message 95201
// and builds nothing. BuildConnection returns at once when odbc_ is already set and no catalog is
// given. A later SetApplication therefore changes procedure_ and the name but keeps the connection
// string built first.
void ClsAccessoAdo::SetApplication(int32_t enumProcedura, int32_t enumProceduraAnno) {
  procedure_ = enumProcedura;
  year_ = enumProceduraAnno;
  configured_ = true;
  if (env_.procedure) procedureName_ = env_.procedure(procedure_, year_).name;
  BuildConnection("");
}

void ClsAccessoAdo::BuildConnection(const std::string& catalog) {
  // An existing connection is reused unless a catalog is asked for. A catalog always rebuilds both
  // strings from the cached INI text.
  if (!odbc_.empty() && catalog.empty()) return;
  if (!configured_) {
    env_.msg.ShowMessage(95201);
    return;
  }
  const std::string path = ConfigPath();
  // configRead is set only when the open succeeds, so the text is read at most once per
  // environment. A missing file is tried again by the next build and meanwhile leaves configText
  // empty, which counts as an empty configuration below.
  if (!env_.configRead) {
    std::ifstream in(env_.paths.Host(path), std::ios::binary);
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      env_.configText = text.str();
      env_.configRead = true;
    }
  }
  const std::string& text = env_.configText;
  std::string machine, user = "sa", password, database;
  std::string instance = "CALVENZA";
  bool integrated = false;
  // Each build resets the engine, usability and pending problem, so these do not carry over from
  // an earlier build. dbUnico_ and codiceStudio_ keep their earlier values when the text is empty.
  tipoSql_ = kSqlServer;
  configUsable_ = true;
  problem_ = {};
  if (TrimBlanks(text, kWhiteSpace).empty()) {
    configUsable_ = false;
    problem_ = {95199, {procedureName_, path}};
  } else {
    // Name in the [Instance] section chooses which section holds the settings. A missing or blank
    // name falls back to CALVENZA.
    instance = IniValue(text, "Instance", "Name", "CALVENZA");
    if (instance.empty()) instance = "CALVENZA";
    dbUnico_ = SameText(IniValue(text, instance, "DbUnico", ""), "Y");
    codiceStudio_ = Unscramble(IniValue(text, instance, "CodiceStudio", ""));
    std::string tipo = IniValue(text, instance, "TipoSql", "");
    if (SameText(tipo, "MYSQL")) tipoSql_ = kMySql;
    else if (SameText(tipo, "POSTGRESQL")) tipoSql_ = kPostgreSql;
    else if (SameText(tipo, "SQLITE")) tipoSql_ = kSqlite;
    // A blank TipoSql or SQLSERVER means SQL Server. Any other text that none of the three
    // comparisons above recognised leaves tipoSql_ at SQL Server and is flagged unknown here.
    const bool knownTipo =
        TrimBlanks(tipo, kWhiteSpace).empty() || SameText(tipo, "SQLSERVER") || tipoSql_ != kSqlServer;
    machine = IniValue(text, instance, "MachineName", "");
    integrated = SameText(IniValue(text, instance, "IntegratedAuth", ""), "Y");
    user = IniValue(text, instance, "SqlUser", "sa");
    password = Unscramble(IniValue(text, instance, "SqlPwd", ""));
    database = IniValue(text, instance, "Database", "");
    // Only the first problem found is kept, checked in this order: unknown engine, SQLite without
    // a Database file, then a missing MachineName for the engines that need a server. Message 0
    // marks a text of the program's own rather than a catalogue message.
    if (!knownTipo) {
      configUsable_ = false;
      problem_ = {0, {procedureName_ + ": motore del database TipoSql=" + tipo + " sconosciuto in " + path +
                      " per l'istanza " + instance + " (valori ammessi: SQLSERVER, MYSQL, POSTGRESQL, SQLITE)."}};
    } else if (tipoSql_ == kSqlite && TrimBlanks(database, kWhiteSpace).empty()) {
      configUsable_ = false;
      problem_ = {0, {procedureName_ + ": file del database (Database=) non indicato in " + path +
                      " per l'istanza " + instance + "."}};
    } else if (machine.empty() && tipoSql_ != kSqlite) {
      configUsable_ = false;
      problem_ = {95202, {procedureName_, path, instance}};
    }
  }
  // With QuietConfiguration set, the problem stays in problem_ for a later
  // ShowConfigurationProblem. The strings are built either way, so callers learn of a problem
  // through ConfigurationUsable.
  if (!QuietConfiguration) ShowConfigurationProblem();
  // Instance "0" means the machine name alone; otherwise the server is machine\instance. Example:
  // MachineName=SRV under [CALVENZA] gives "SRV\CALVENZA". A blank machine gives an empty server.
  std::string server = machine.empty() ? std::string() : (instance == "0" ? machine : machine + "\\" + instance);
  // MySQL and PostgreSQL connect to the database named "MRSTUDIO-" followed by the unscrambled
  // CodiceStudio. SQL Server uses a catalog instead.
  std::string studioDb = "MRSTUDIO-" + codiceStudio_;
  switch (tipoSql_) {
    case kSqlServer: {
      // A catalog passed in wins. Otherwise procedures 26, 37 and 30 get a fixed catalog, and any
      // other procedure connects with none.
      std::string cat = !catalog.empty() ? catalog
                        : procedure_ == 26 ? "CVANAGRAARC"
                        : procedure_ == 37 ? "CVBD2004TAB"
                        : procedure_ == 30 ? "CVIMMOBILIARC" : "";
      // shown_ keeps the OLE DB form for messages only. odbc_ carries the same server, credentials
      // and catalog in FreeTDS keywords.
      shown_ = "Provider=SQLOLEDB.1;Persist Security Info=False;";
      odbc_ = "DRIVER={FreeTDS};SERVER=" + server + ";";
      if (integrated) {
        shown_ += "Integrated Security=SSPI;";
        odbc_ += "Trusted_Connection=Yes;";
      } else {
        shown_ += "User ID=" + user + ";";
        odbc_ += "UID=" + user + ";";
        if (!password.empty()) {
          shown_ += "Password=" + password + ";";
          odbc_ += "PWD=" + password + ";";
        }
      }
      if (!cat.empty()) {
        shown_ += "Initial Catalog=" + cat + ";";
        odbc_ += "DATABASE=" + cat + ";";
      }
      shown_ += "Data Source=" + server;
      // An empty server makes every later EseguiQuery return nothing, without trying to connect
      // and without a message.
      emptyDataSource_ = server.empty();
      break;
    }
    case kMySql:
    case kPostgreSql: {
      bool my = tipoSql_ == kMySql;
      shown_ = my ? "DRIVER={MySQL ODBC 5.3 Unicode Driver};" : "DRIVER={PostgreSQL Unicode};";
      shown_ += "SERVER=" + server;
      // The default port is appended only when the server text does not already carry ";PORT=" in
      // any case, which can come in through MachineName.
      if (!ContainsNoCase(server, ";PORT=")) shown_ += my ? ";PORT=3306" : ";PORT=5432";
      shown_ += ";DATABASE=" + studioDb + ";";
      if (!user.empty()) shown_ += (my ? "USER=" : "UID=") + user + ";";
      if (!password.empty()) shown_ += (my ? "PASSWORD=" : "PWD=") + password;
      // For these engines both strings are identical, so the password reaches messages only
      // through MaskPassword.
      odbc_ = shown_;
      emptyDataSource_ = false;
      break;
    }
    case kSqlite:
      // shown_ keeps the Database path as configured, while odbc_ receives it mapped to a host
      // path through PathMap.
      shown_ = "DRIVER={SQLite3};Database=" + database + ";";
      odbc_ = "DRIVER={SQLite3};Database=" + env_.paths.Host(database) + ";";
      emptyDataSource_ = database.empty();
      break;
  }
}

void ClsAccessoAdo::ShowConfigurationProblem() {
  // The problem is moved out and cleared before showing, so each kept problem is shown at most
  // once. With message 0 the first text is shown as it stands; otherwise up to three texts fill
  // the catalogue message, and absent ones are passed empty.
  if (problem_.texts.empty()) return;
  ConfigProblem problem = std::move(problem_);
  problem_ = {};
  const auto& t = problem.texts;
  if (problem.message == 0)
    env_.msg.ShowText(t[0], 48);
  else
    env_.msg.ShowMessage(problem.message, t[0], t.size() > 1 ? t[1] : "", t.size() > 2 ? t[2] : "");
}

std::string ClsAccessoAdo::ConnectionStringShown() const { return MaskPassword(shown_); }

std::string ClsAccessoAdo::PrepareTable(const std::string& strDatabase, const std::string& strTable) const {
  // Only SQL Server with separate databases qualifies the table: ("CVBD2004TAB", "T001") gives
  // "[CVBD2004TAB]..T001". With DbUnico=Y, or any other engine, the bare table name is returned.
  if (tipoSql_ == kSqlServer && !dbUnico_) return "[" + strDatabase + "].." + strTable;
  return strTable;
}

std::optional<Recordset> ClsAccessoAdo::EseguiQuery(const std::string& strQuery, bool bolReplaceNull,
                                                    const std::string& strInitialCatalog,
                                                    const std::vector<std::string>& params) {
  // A catalog matters only on SQL Server, where it rebuilds the connection. The rebuilt string
  // then stays for later queries of this instance that pass no catalog. On other engines the
  // argument is ignored.
  if (!strInitialCatalog.empty() && tipoSql_ == kSqlServer) BuildConnection(strInitialCatalog);
  // No connection string, or one with an empty server, yields nothing silently. Only OdbcRun
  // failures produce a message.
  if (odbc_.empty() || emptyDataSource_) return std::nullopt;
  Recordset rs;
  OdbcError error;
  if (!OdbcRun(odbc_, strQuery, params, rs, error)) {
    // The message tells a failed connection (95193) from a failed run (95197). It carries the
    // driver's number and text plus the masked connection string.
    env_.msg.ShowMessage(error.connecting ? 95193 : 95197, procedureName_,
                         error.connecting ? "connessione database" : "esecuzione query",
                         std::to_string(error.number) + " " + error.description, ConnectionStringShown());
    return std::nullopt;
  }
  if (bolReplaceNull) ReplaceDbNull(rs);
  return rs;
}

void ClsAccessoAdo::ReplaceDbNull(Recordset& rs) {
  // Only cells without a value are touched, and only up to the shorter of the row and the field
  // list. Numbers and flags become "0", dates NullDate(), texts "", and binary cells stay empty.
  // Any other type shows message 95129 with the type code and field name, once per such NULL cell,
  // and leaves the cell empty.
  for (auto& row : rs.rows) {
    for (size_t i = 0; i < row.size() && i < rs.fields.size(); ++i) {
      if (row[i]) continue;
      switch (rs.fields[i].type) {
        case kAdoInteger: case kAdoNumeric: row[i] = "0"; break;
        case kAdoBoolean: case kAdoUnsignedTinyInt: row[i] = "0"; break;
        case kAdoDate: row[i] = NullDate(); break;
        case kAdoVarChar: case kAdoVarWChar: row[i] = ""; break;
        case kAdoBinary: break;
        default:
          env_.msg.ShowMessage(95129, std::to_string(rs.fields[i].type) + " (" + rs.fields[i].name + ")");
      }
    }
  }
}

// Each call builds a fresh instance for the table database (37), so the connection string is
// rebuilt every time while the INI text comes from env's cache. No rows, an unknown field name, or
// a cell still NULL after replacement (such as a binary one) all give "".
std::string LookupTableValue(AdoEnvironment& env, const std::string& strQuery, const std::string& strField,
                             const std::vector<std::string>& params) {
  ClsAccessoAdo ado(env);
  ado.SetApplication(37, 0);
  std::optional<Recordset> rs = ado.EseguiQuery(strQuery, true, "", params);
  if (!rs || rs->rows.empty()) return {};
  int index = rs->FieldIndex(strField);
  if (index < 0) return {};
  return rs->rows.front()[static_cast<size_t>(index)].value_or("");
}

}  // namespace ctb
