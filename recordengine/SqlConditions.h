// The conditions of a statement builder kept as data, and their evaluation against one record
// for back ends that answer a statement by walking the records (the record-manager files).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/DatabaseComponent.h"

namespace ctb {

struct SqlCondition {
  std::string op;       // joining operator: words AND, OR, NOT and parentheses
  std::string column;
  int16_t comparison = 0;  // 0 =, 1 <>, 2 >, 3 >=, 4 <, 5 <=, 6 LIKE
  DbValue value;
  std::string closing;  // closing parentheses
};

// A row's value of a column: text (nothing for NULL) and whether it is a number.
struct SqlColumnValue {
  std::optional<std::string> text;
  bool numeric = false;
};

// The SQL operator of a comparison code, blanks around it (" <> ").
const char* SqlComparison(int16_t code);

// True when every joining word is AND, OR or NOT and nothing else but blanks and parentheses.
bool PlainSqlOperator(const std::string& op);

// Evaluates the conditions on one row; false with `error` when they do not form an expression.
bool EvaluateConditions(const std::vector<SqlCondition>& conditions,
                        const std::function<SqlColumnValue(const std::string& column)>& valueOf, bool& result,
                        std::string& error);

}  // namespace ctb
