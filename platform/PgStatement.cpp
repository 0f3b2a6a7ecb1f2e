/*
 * Strips trailing line ends and blanks from libpq's messages so they fit on one line.
 */
#include "platform/PgStatement.h"

namespace ctb {

std::string PgMessage(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace ctb
