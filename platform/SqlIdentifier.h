// Names written into SQL text: the one way a table or column name becomes an identifier.
#pragma once
#include <string>

namespace ctb {

// A table or column name as an SQL identifier: in double quotes, each quote doubled.
inline std::string QuoteIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace ctb
