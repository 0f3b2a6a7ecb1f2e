// One line on standard error after a message, naming what the operator has to look at: the
// folder looked for, the machine profile's file and entry. Nothing when message boxes are
// suppressed (--silent).
#pragma once
#include <iosfwd>
#include <string>

namespace ctb {

class Lib_UTIWIN2;
class MachineProfile;

// Writes "ctb2imp: " + `text` (UTF-8) and a line end to `err` unless `messages` are suppressed.
void SayCause(const Lib_UTIWIN2& messages, const std::string& text, std::ostream& err);
void SayCause(const Lib_UTIWIN2& messages, const std::string& text);  // on standard error

// "nel profilo macchina FILE manca la voce [SECTION] KEY=" for a cause line.
std::string MissingProfileEntry(const MachineProfile& machine, const std::string& section, const std::string& key);

// A Windows path with its host form: "C:\A\B (/srv/c/A/B)"; the host form is left out when
// the drive has none.
std::string BothForms(const std::string& winPath, const std::string& hostPath);

}  // namespace ctb
