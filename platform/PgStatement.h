// libpq's messages as the program shows them: one line, without trailing line ends.
#pragma once
#include <string>

namespace ctb {

// libpq's message without its trailing line end and blanks.
std::string PgMessage(std::string text);

}  // namespace ctb
