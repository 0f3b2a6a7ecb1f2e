/*
 * Runs one parameterised SQL statement over ODBC and copies its result set into a Recordset,
 * converting text between Windows-1252 on the caller's side and UTF-8 on the driver's side.
 * OdbcRun holds the environment, connection and statement handles in Handle wrappers, so they are
 * freed on every return. It connects, prepares the statement, binds each parameter as text and
 * executes. It then describes the columns, mapping their types through AdoTypeOf, and fetches
 * every row column by column through ReadColumn. After the environment is set up, a failure goes
 * through Diagnose, which copies the first diagnostic record into the OdbcError, and the Recordset
 * is left empty.
 */
#include "recordengine/OdbcQuery.h"

#include <sql.h>
#include <sqlext.h>

#include <memory>

#include "platform/Cp1252.h"

namespace ctb {
namespace {

// Owns one ODBC handle.
struct Handle {
  // type is passed back to SQLFreeHandle; h stays SQL_NULL_HANDLE until SQLAllocHandle fills it,
  // so a wrapper whose allocation never happened frees nothing.
  SQLSMALLINT type;
  SQLHANDLE h = SQL_NULL_HANDLE;
  explicit Handle(SQLSMALLINT t) : type(t) {}
  ~Handle() {
    if (h != SQL_NULL_HANDLE) SQLFreeHandle(type, h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// Only diagnostic record 1 is read; state holds the five-character SQLSTATE plus its terminator,
// and the description becomes "SQLSTATE message" in Windows-1252. When no record can be read,
// number is left as it was.
void Diagnose(SQLSMALLINT type, SQLHANDLE h, OdbcError& error) {
  SQLCHAR state[6] = {};
  SQLCHAR text[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  if (SQL_SUCCEEDED(SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &len))) {
    error.number = native;
    error.description = Utf8ToCp1252(std::string(reinterpret_cast<char*>(state)) + " " +
                                     reinterpret_cast<char*>(text));
  } else {
    error.description = "errore ODBC";
  }
}

// Any SQL type not listed here, including driver-specific codes, falls through to kAdoGuid.
int AdoTypeOf(SQLSMALLINT sqlType) {
  switch (sqlType) {
    case SQL_INTEGER: case SQL_SMALLINT: case SQL_BIGINT: case SQL_TINYINT: return kAdoInteger;
    case SQL_NUMERIC: case SQL_DECIMAL: case SQL_DOUBLE: case SQL_FLOAT: case SQL_REAL: return kAdoNumeric;
    case SQL_BIT: return kAdoBoolean;
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TYPE_TIMESTAMP: case SQL_DATE: case SQL_TIMESTAMP: return kAdoDate;
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: return kAdoVarChar;
    case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR: return kAdoVarWChar;
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: return kAdoBinary;
    default: return kAdoGuid;
  }
}

// Reads one column of the current row as text; nullopt for NULL.
bool ReadColumn(SQLHSTMT stmt, SQLUSMALLINT col, std::optional<std::string>& value) {
  // SQLGetData is called repeatedly on the same column; SQL_SUCCESS_WITH_INFO means the chunk was
  // truncated and more follows. A 10000-byte value arrives as 4095 + 4095 + 1810 bytes, because
  // the driver keeps one byte of each chunk for the terminator.
  std::string data;
  char buf[4096];
  for (;;) {
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(stmt, col, SQL_C_CHAR, buf, sizeof buf, &ind);
    // SQL_NO_DATA on a later call means earlier calls already returned everything, so the text
    // gathered so far is kept.
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) return false;
    if (ind == SQL_NULL_DATA) {
      value.reset();
      return true;
    }
    // On a truncated chunk, ind is the total length still remaining or SQL_NO_TOTAL, not the chunk
    // size, so the chunk is taken as the full buffer minus the terminator.
    size_t got = (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf)) ? sizeof buf - 1
                                                                                 : static_cast<size_t>(ind);
    data.append(buf, got);
    if (rc == SQL_SUCCESS) break;
  }
  // Converting once at the end joins UTF-8 sequences that were split across chunk boundaries.
  value = Utf8ToCp1252(data);
  return true;
}

}  // namespace

bool OdbcRun(const std::string& connectionString, const std::string& sql,
             const std::vector<std::string>& params, Recordset& out, OdbcError& error) {
  // Both outputs are reset first, so a failure at any step leaves an empty recordset and only this
  // call's error.
  out = Recordset();
  error = OdbcError();
  // Destruction runs in reverse order (stmt, dbc, env), so child handles are freed before their
  // parents.
  Handle env(SQL_HANDLE_ENV), dbc(SQL_HANDLE_DBC), stmt(SQL_HANDLE_STMT);
  error.connecting = true;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env.h)) ||
      !SQL_SUCCEEDED(SQLSetEnvAttr(env.h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
      !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env.h, &dbc.h))) {
    error.description = "ambiente ODBC non disponibile";
    return false;
  }
  // Sets a 10-second login timeout; a driver that rejects the attribute does not stop the connect.
  SQLSetConnectAttr(dbc.h, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(10), 0);
  std::string conn = Cp1252ToUtf8(connectionString);
  SQLRETURN rc = SQLDriverConnect(dbc.h, nullptr, reinterpret_cast<SQLCHAR*>(conn.data()),
                                  static_cast<SQLSMALLINT>(conn.size()), nullptr, 0, nullptr,
                                  SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    Diagnose(SQL_HANDLE_DBC, dbc.h, error);
    return false;
  }
  // The statement goes before the disconnect, which would otherwise free it behind our back.
  struct Disconnect {
    SQLHDBC h;
    Handle& stmt;
    // This object is declared after the three Handles, so it is destroyed first. It frees the
    // statement and nulls it so stmt's own destructor does not free it again, then disconnects
    // before dbc is freed.
    ~Disconnect() {
      if (stmt.h != SQL_NULL_HANDLE) SQLFreeHandle(SQL_HANDLE_STMT, stmt.h);
      stmt.h = SQL_NULL_HANDLE;
      SQLDisconnect(h);
    }
  } disconnect{dbc.h, stmt};

  error.connecting = false;
  std::string text = Cp1252ToUtf8(sql);
  std::vector<std::string> utf8;
  for (const auto& p : params) utf8.push_back(Cp1252ToUtf8(p));
  // SQLBindParameter keeps pointers to utf8[i] and lengths[i] until SQLExecute reads them. Both
  // vectors are sized before binding and live until the end of the function, so those pointers
  // stay valid.
  std::vector<SQLLEN> lengths(utf8.size());
  bool ok =
      SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc.h, &stmt.h)) &&
      SQL_SUCCEEDED(SQLPrepare(stmt.h, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size())));
  for (size_t i = 0; ok && i < utf8.size(); ++i) {
    lengths[i] = static_cast<SQLLEN>(utf8[i].size());
    ok = SQL_SUCCEEDED(SQLBindParameter(stmt.h, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                        SQL_VARCHAR, utf8[i].size() + 1, 0, utf8[i].data(),
                                        static_cast<SQLLEN>(utf8[i].size()), &lengths[i]));
  }
  if (ok) {
    rc = SQLExecute(stmt.h);
    // A statement that affects no rows may return SQL_NO_DATA from SQLExecute; this is counted as
    // success.
    ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
  }
  SQLSMALLINT cols = 0;
  // A statement without a result set gives cols 0, so no fields are described, the fetch loop is
  // skipped and out stays empty.
  if (ok) ok = SQL_SUCCEEDED(SQLNumResultCols(stmt.h, &cols));
  for (SQLSMALLINT c = 1; ok && c <= cols; ++c) {
    SQLCHAR name[256] = {};
    SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    ok = SQL_SUCCEEDED(SQLDescribeCol(stmt.h, static_cast<SQLUSMALLINT>(c), name, sizeof name, &nameLen, &type, &size,
                                      &digits, &nullable));
    out.fields.push_back({Utf8ToCp1252(reinterpret_cast<char*>(name)), AdoTypeOf(type)});
  }
  while (ok && cols > 0) {
    rc = SQLFetch(stmt.h);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) {
      ok = false;
      break;
    }
    std::vector<std::optional<std::string>> row(static_cast<size_t>(cols));
    for (SQLSMALLINT c = 1; ok && c <= cols; ++c)
      ok = ReadColumn(stmt.h, static_cast<SQLUSMALLINT>(c), row[static_cast<size_t>(c - 1)]);
    // A row is appended even when one of its columns failed, but the failure path below clears
    // out.
    out.rows.push_back(std::move(row));
  }
  if (!ok) {
    // stmt.h is null only when its allocation failed; in that case the diagnostics are read from
    // the connection handle.
    if (stmt.h != SQL_NULL_HANDLE) Diagnose(SQL_HANDLE_STMT, stmt.h, error);
    else Diagnose(SQL_HANDLE_DBC, dbc.h, error);
    out = Recordset();
    return false;
  }
  return true;
}

}  // namespace ctb
