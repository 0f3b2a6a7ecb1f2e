/*
 * Builds the one-line causes that follow a message on standard error, plus the two texts they
 * usually carry: a missing machine-profile entry and a path in both its Windows and host forms.
 */
#include "startup/CauseLine.h"

#include <iostream>

#include "platform/MachineProfile.h"
#include "platform/Lib_UTIWIN2.h"

namespace ctb {

void SayCause(const Lib_UTIWIN2& messages, const std::string& text, std::ostream& err) {
  // Nothing is written when messages are suppressed or there is no text; otherwise the line is
  // flushed at once.
  if (messages.Suppressed || text.empty()) return;
  err << "ctb2imp: " << text << "\n" << std::flush;
}

void SayCause(const Lib_UTIWIN2& messages, const std::string& text) { SayCause(messages, text, std::cerr); }

std::string MissingProfileEntry(const MachineProfile& machine, const std::string& section, const std::string& key) {
  return "nel profilo macchina " + machine.Origin() + " manca la voce [" + section + "] " + key + "=";
}

std::string BothForms(const std::string& winPath, const std::string& hostPath) {
  // An empty host path leaves the Windows path on its own, without brackets.
  return hostPath.empty() ? winPath : winPath + " (" + hostPath + ")";
}

}  // namespace ctb
