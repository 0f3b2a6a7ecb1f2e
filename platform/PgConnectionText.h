// libpq connection texts as the program shows them: never with their password.
#pragma once
#include <string>

namespace ctb {

// Masks "password=..." (keyword form or URI parameter) in a libpq connection string.
std::string MaskPgPassword(const std::string& conninfo);

// What a message says of a connection the server dropped: the connection (password masked) and
// libpq's reason on one line.
std::string LostConnectionText(const std::string& conninfo, const std::string& reason);

}  // namespace ctb
