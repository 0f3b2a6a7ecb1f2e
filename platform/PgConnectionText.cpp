/*
 * Builds the connection texts that messages show, each read through libpq's own parser, so a
 * password is found wherever the keyword or URI form puts it. The parsed option array is owned by
 * a unique_ptr that frees it with PQconninfoFree. Its last entry has a null keyword, which ends
 * every loop over it. Masking rebuilds the text in keyword form only when a password is present.
 */
#include "platform/PgConnectionText.h"

#include <libpq-fe.h>

#include <cstring>
#include <memory>

namespace ctb {

namespace {

struct FreeOptions {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using ParsedOptions = std::unique_ptr<PQconninfoOption, FreeOptions>;

// The settings libpq reads in the text; null when it cannot read it.
ParsedOptions Parse(const std::string& conninfo) {
  char* error = nullptr;
  ParsedOptions options(PQconninfoParse(conninfo.c_str(), &error));
  if (error) PQfreemem(error);  // it may quote the text, password included
  return options;
}

bool IsPassword(const PQconninfoOption& o) { return std::strcmp(o.keyword, "password") == 0 && o.val && *o.val; }

// A value in the quoting of the keyword form: bare unless empty or holding a blank, quote or
// backslash.
std::string Quoted(const std::string& value) {
  // A value such as "my db" or "it's" becomes 'my db' or 'it\'s'; an empty value becomes ''.
  if (!value.empty() && value.find_first_of(" \t\r\n'\\") == std::string::npos) return value;
  std::string out = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

std::string MaskPgPassword(const std::string& conninfo) {
  const ParsedOptions options = Parse(conninfo);
  // An unreadable text is replaced whole rather than shown, since no password position can be
  // known.
  if (!options) return "connection string not readable by libpq";
  bool withPassword = false;
  std::string shown;
  for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
    // Options without a value are left out of the rebuilt text.
    if (!o->val) continue;
    withPassword = withPassword || IsPassword(*o);
    shown += (shown.empty() ? "" : " ") + std::string(o->keyword) + "=" +
             (IsPassword(*o) ? std::string("***") : Quoted(o->val));
  }
  // Without a password the text is shown exactly as written, URI form included.
  return withPassword ? shown : conninfo;
}

bool PgConnectionReadable(const std::string& conninfo) { return Parse(conninfo) != nullptr; }

bool PgConnectionHoldsPassword(const std::string& conninfo) {
  const ParsedOptions options = Parse(conninfo);
  if (!options) return false;
  for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
    if (IsPassword(*o)) return true;
  return false;
}

std::string LostConnectionText(const std::string& conninfo, const std::string& reason) {
  std::string why = reason;
  // Line ends in libpq's reason become blanks, and trailing blanks are dropped, so the message
  // stays on one line.
  for (char& c : why)
    if (c == '\n' || c == '\r') c = ' ';
  while (!why.empty() && why.back() == ' ') why.pop_back();
  return "connection to the database server lost (" + MaskPgPassword(conninfo) + "): " + why;
}

}  // namespace ctb
