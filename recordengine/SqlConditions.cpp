/*
 * Evaluates a statement's conditions against one row. Each condition's comparison is computed
 * first into a boolean, and its joining words and parentheses become tokens with a "#n"
 * placeholder standing for that result. A small recursive-descent parser then combines the
 * results: NOT binds tighter than AND, and AND tighter than OR. A comparison is numeric when the
 * column is numeric or the condition's value is not text; otherwise it compares the texts or
 * applies LIKE. SqlComparison gives the SQL text of the same comparison codes.
 */
#include "recordengine/SqlConditions.h"

#include <cctype>
#include <cstdlib>

namespace ctb {
namespace {

// Characters pass through unsigned char so bytes above 127 never reach toupper as negative values.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Tokens: "AND", "OR", "NOT", "(", ")" and "#n" for condition n.
void Tokenize(const std::string& text, std::vector<std::string>& tokens) {
  std::string word;
  auto flush = [&] {
    // Words are uppercased so "and" or "And" match the parser's "AND".
    if (!word.empty()) tokens.push_back(Upper(word));
    word.clear();
  };
  // Letters build a word, and any other character ends it. Only parentheses become tokens of their
  // own; blanks, digits and other symbols vanish silently, so callers vet the text with
  // PlainSqlOperator first. Example: "and (" gives "AND", "(".
  for (char c : text) {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      word += c;
    } else {
      flush();
      if (c == '(' || c == ')') tokens.emplace_back(1, c);
    }
  }
  flush();
}

// SQL LIKE with % and _.
bool Like(const char* s, const char* p) {
  // Recursive match. A % first tries matching nothing, then swallows one more character of s. An _
  // matches any one character, and anything else must match exactly, case included. Example: "abc"
  // against "a%c" matches 'a', lets % take "b", then matches 'c'.
  if (!*p) return !*s;
  if (*p == '%') return Like(s, p + 1) || (*s && Like(s + 1, p));
  if (*s && (*p == '_' || *p == *s)) return Like(s + 1, p + 1);
  return false;
}

bool Compare(const SqlColumnValue& row, const SqlCondition& c) {
  // A condition without a value tests for NULL: code 1 (<>) means IS NOT NULL, and every other
  // code means IS NULL.
  if (std::holds_alternative<std::monostate>(c.value)) return c.comparison == 1 ? row.text.has_value() : !row.text;
  if (!row.text) return false;  // NULL compares as unknown
  int order = 0;
  // The numeric path is taken when either side is a number, and a text value is then parsed with
  // strtod as well; unparsable text reads as 0. Example: numeric row "10" against "9" orders 10 >
  // 9, where text order would put "10" first.
  const bool numberValue = !std::holds_alternative<std::string>(c.value);
  if (row.numeric || numberValue) {
    const double a = std::strtod(row.text->c_str(), nullptr);
    const double b = std::holds_alternative<int64_t>(c.value) ? static_cast<double>(std::get<int64_t>(c.value))
                     : std::holds_alternative<double>(c.value)
                         ? std::get<double>(c.value)
                         : std::strtod(std::get<std::string>(c.value).c_str(), nullptr);
    order = a < b ? -1 : (a > b ? 1 : 0);
  } else {
    const std::string& b = std::get<std::string>(c.value);
    std::string a = *row.text;
    // LIKE is honoured only on the text path; with a numeric side, code 6 reaches the default case
    // and tests equality.
    if (c.comparison == 6) return Like(a.c_str(), b.c_str());
    order = a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
  }
  // Code 0 and any unlisted code mean equality, as in SqlComparison's default " = ".
  switch (c.comparison) {
    case 1: return order != 0;
    case 2: return order > 0;
    case 3: return order >= 0;
    case 4: return order < 0;
    case 5: return order <= 0;
    default: return order == 0;
  }
}

// Evaluates while it parses, with OR lowest, then AND, then NOT, parentheses and "#n" operands.
// Each method answers false on a malformed token list, and r is then not meaningful.
class Parser {
 public:
  Parser(const std::vector<std::string>& tokens, const std::vector<bool>& values) : t_(tokens), v_(values) {}
  // Succeeds only when every token was consumed, so a stray ")" or a trailing word fails the whole
  // expression.
  bool Parse(bool& result) { return Or(result) && at_ == t_.size(); }

 private:
  bool Or(bool& r) {
    if (!And(r)) return false;
    while (Peek("OR")) {
      ++at_;
      bool x;
      if (!And(x)) return false;
      r = r || x;
    }
    return true;
  }
  bool And(bool& r) {
    if (!Not(r)) return false;
    while (Peek("AND")) {
      ++at_;
      bool x;
      if (!Not(x)) return false;
      r = r && x;
    }
    return true;
  }
  bool Not(bool& r) {
    if (Peek("NOT")) {
      ++at_;
      if (!Not(r)) return false;
      r = !r;
      return true;
    }
    if (Peek("(")) {
      ++at_;
      if (!Or(r) || !Peek(")")) return false;
      ++at_;
      return true;
    }
    if (at_ < t_.size() && t_[at_][0] == '#') {
      // n is the condition's own index, which EvaluateConditions wrote, so it always lies within
      // values.
      r = v_[std::stoul(t_[at_].substr(1))];
      ++at_;
      return true;
    }
    // Anything else fails: an operator where an operand is due, or running out of tokens, as with
    // an empty list or a dangling "AND".
    return false;
  }
  bool Peek(const char* token) const { return at_ < t_.size() && t_[at_] == token; }

  const std::vector<std::string>& t_;
  const std::vector<bool>& v_;
  std::size_t at_ = 0;
};

}  // namespace

const char* SqlComparison(int16_t code) {
  switch (code) {
    case 1: return " <> ";
    case 2: return " > ";
    case 3: return " >= ";
    case 4: return " < ";
    case 5: return " <= ";
    case 6: return " LIKE ";
    default: return " = ";
  }
}

// Checks characters first, allowing only letters, blanks and parentheses, and then checks words,
// which must be AND, OR or NOT in any case. An empty string passes.
bool PlainSqlOperator(const std::string& op) {
  std::vector<std::string> tokens;
  for (char c : op)
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != ' ' && c != '(' && c != ')') return false;
  Tokenize(op, tokens);
  for (const auto& t : tokens)
    if (t != "AND" && t != "OR" && t != "NOT" && t != "(" && t != ")") return false;
  return true;
}

bool EvaluateConditions(const std::vector<SqlCondition>& conditions,
                        const std::function<SqlColumnValue(const std::string& column)>& valueOf, bool& result,
                        std::string& error) {
  // An empty list is true, so a statement without conditions matches every row.
  result = true;
  if (conditions.empty()) return true;
  std::vector<std::string> tokens;
  std::vector<bool> values;
  // Each condition adds its opening words, a "#i" placeholder and its closing parentheses, in
  // order. Example: A with op "(" and B with op "OR" and closing ")" give "(", "#0", "OR", "#1",
  // ")". Every comparison is computed, so valueOf runs once per condition.
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    const SqlCondition& c = conditions[i];
    if (!PlainSqlOperator(c.op) || !PlainSqlOperator(c.closing)) {
      error = "unusable operator in the statement's conditions";
      return false;
    }
    Tokenize(c.op, tokens);
    tokens.push_back("#" + std::to_string(i));
    values.push_back(Compare(valueOf(c.column), c));
    Tokenize(c.closing, tokens);
  }
  if (!Parser(tokens, values).Parse(result)) {
    error = "the statement's conditions do not form an expression";
    return false;
  }
  return true;
}

}  // namespace ctb
