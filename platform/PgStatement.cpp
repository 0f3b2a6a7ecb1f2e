#include "platform/PgStatement.h"

namespace ctb {

std::string PgMessage(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

PGresult* PgExecTexts(PGconn* conn, const std::string& sql, const std::vector<std::string>& params,
                      std::string& error) {
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  PGresult* res = PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                               nullptr, 0);
  if (PQresultStatus(res) == PGRES_COMMAND_OK || PQresultStatus(res) == PGRES_TUPLES_OK) return res;
  error = PgMessage(PQresultErrorMessage(res));
  if (error.empty()) error = PgMessage(PQerrorMessage(conn));
  PQclear(res);
  return nullptr;
}

}  // namespace ctb
