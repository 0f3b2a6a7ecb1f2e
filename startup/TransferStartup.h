// The transfer driver's start-up, from the command line to the declaration loop, and its
// final step. The work of the later modules goes through StartupSteps.
#pragma once
#include <string>

#include "startup/StartupSteps.h"

namespace ctb {

enum class DriverOutcome {
  kTransferred,  // the declaration loop ran
  kStopped,      // an early exit: nothing was transferred
};

// Runs the driver on the command-line text: splits and reads the fields, looks up the
// installation root of the archive drive, builds the folders, then the later steps through
// `steps`. Shows the early exits' messages.
DriverOutcome RunTransferDriver(ProgramContext& context, StartupSteps& steps,
                                const std::string& commandText);

// Shows one of the program's fixed texts (Windows-1252) unless message boxes are suppressed.
void ShowFixedText(ProgramContext& context, const std::string& text, int32_t style);

// Fixed texts of the start-up.
inline constexpr const char* kNoDefaultPrinterText = "Non esiste nessuna Stampante Predefinita nel Sistema";
std::string NoInstallationText(const std::string& drive);
inline constexpr const char* kNoArchiveDriveText =
    "Parametri di avvio incompleti: la riga di comando non indica il drive degli archivi (campo 2). "
    "Trasferimento non eseguito.";

}  // namespace ctb
