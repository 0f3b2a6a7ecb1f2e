// libpq connection texts as the program shows them: never with their password.
#pragma once
#include <string>

namespace ctb {

// Masks "password=..." (keyword form or URI parameter) in a libpq connection string.
std::string MaskPgPassword(const std::string& conninfo);

}  // namespace ctb
