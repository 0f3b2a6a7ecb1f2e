// The start-up's rules give some command-line fields a value other than the one given (field
// 4 "ABC" selects company 00001, field 8 "ABC" a start without user); each such case is said
// in one line, so that the operator sees which value the run took.
#pragma once
#include <string>
#include <vector>

namespace ctb {

// One line (UTF-8, without "ctb2imp: ") per field whose value the rules replace: the field,
// the value given, the value taken. Empty fields are left to the start-up's own messages.
std::vector<std::string> FieldDefaultNotes(const std::string& commandText);

}  // namespace ctb
