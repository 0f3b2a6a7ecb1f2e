// The process and its surroundings: process identifier, temporary folder, environment.
#pragma once
#include <cstdint>
#include <string>

namespace ctb {

// The process identifier, as the 32-bit number the program stamps into lock and temporary names.
int32_t ProcessId();
// The host folder for temporary files: $TMPDIR when set and not empty, else /tmp (no trailing
// slash).
std::string TempFolder();
// The value of an environment variable; empty when not set.
std::string EnvironmentValue(const char* name);

}  // namespace ctb
