// Running a statement on a libpq connection with its values as text parameters, and libpq's
// messages as one line: shared by the stores that keep locks and undo copies on the server.
#pragma once
#include <libpq-fe.h>

#include <string>
#include <vector>

namespace ctb {

// libpq's message without its trailing line end and blanks.
std::string PgMessage(std::string text);

// Runs `sql` with `params` as text parameters: the result (to PQclear), or nullptr with `error`.
PGresult* PgExecTexts(PGconn* conn, const std::string& sql, const std::vector<std::string>& params,
                      std::string& error);

}  // namespace ctb
