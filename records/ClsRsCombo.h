// The check that a value written into a combo field is one of the values of its list.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "recordengine/ComboLists.h"

namespace ctb {

class Lib_UTIWIN2;

// The debug switch that makes the check show its messages; asked afresh at every check that
// would show one. An empty function means off.
using DebugSwitch = std::function<bool()>;

// Checks sValue (stored form, already fitted to the field length) for field iField of table
// iTab and returns the value to store: sValue itself, or the list's first value (fitted to the
// length of sValue) when the list rejects it. Shows 90072 (no list for the field) or 90073
// (value rejected) when the debug switch is on. A null source passes every value.
std::string ComboCheck(Lib_UTIWIN2& msg, const ComboSource* source, const DebugSwitch& debug,
                       int16_t iTab, int iField, const std::string& sValue);

}  // namespace ctb
