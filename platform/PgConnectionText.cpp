#include "platform/PgConnectionText.h"

#include <algorithm>
#include <cctype>

namespace ctb {

std::string MaskPgPassword(const std::string& conninfo) {
  std::string out = conninfo;
  std::string lower = conninfo;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (std::size_t at = lower.find("password"); at != std::string::npos; at = lower.find("password", at + 1)) {
    std::size_t eq = at + 8;
    while (eq < lower.size() && lower[eq] == ' ') ++eq;
    if (eq >= lower.size() || lower[eq] != '=') continue;
    std::size_t v = eq + 1;
    while (v < lower.size() && lower[v] == ' ') ++v;
    std::size_t end = v;
    if (end < lower.size() && lower[end] == '\'') {
      ++end;
      while (end < lower.size() && lower[end] != '\'') end += lower[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, lower.size());
    } else {
      while (end < lower.size() && lower[end] != ' ' && lower[end] != '&') ++end;
    }
    out.replace(v, end - v, "***");
    lower.replace(v, end - v, "***");
  }
  return out;
}

std::string LostConnectionText(const std::string& conninfo, const std::string& reason) {
  std::string why = reason;
  for (char& c : why)
    if (c == '\n' || c == '\r') c = ' ';
  while (!why.empty() && why.back() == ' ') why.pop_back();
  return "connection to the database server lost (" + MaskPgPassword(conninfo) + "): " + why;
}

}  // namespace ctb
