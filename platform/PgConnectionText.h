// libpq connection texts as the program shows them: never with their password.
#pragma once
#include <string>

namespace ctb {

// A connection string (keyword form or URI) as a message may show it, read by libpq itself
// (PQconninfoParse): as given when it holds no password, else its settings in keyword form with
// "password=***"; a text libpq cannot read is not shown (it might hold a password anywhere).
std::string MaskPgPassword(const std::string& conninfo);

// True when libpq can read the connection string.
bool PgConnectionReadable(const std::string& conninfo);

// True when libpq finds a password in the connection string, in either form.
bool PgConnectionHoldsPassword(const std::string& conninfo);

// What a message says of a connection the server dropped: the connection (password masked) and
// libpq's reason on one line.
std::string LostConnectionText(const std::string& conninfo, const std::string& reason);

}  // namespace ctb
