// The program's entry: options, single instance, machine profile, the run and its close-down,
// and the exit status that tells a script what happened.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/TerminalMessageBox.h"
#include "startup/StartupSteps.h"

namespace ctb {

class MachineProfile;

enum ExitStatus : int {
  kExitDone = 0,      // the transfer ran to its end
  kExitEarly = 1,     // stopped before transferring
  kExitUnusable = 2,  // unusable command line or machine profile
  kExitCritical = 3,  // ended by a critical message
  kExitFailures = 4,  // the transfer ran to its end, but some records or files failed
};

// ctb2imp [--machine FILE] [--silent] [--yes|--no] [--simulate] FIELDS...
// ctb2imp --check [--machine FILE] [FIELDS...]; ctb2imp --version; ctb2imp --help
struct ProgramOptions {
  std::string MachineFile;
  bool Silent = false;
  bool Simulate = false;  // --simulate: run on a private copy, change nothing
  ForcedAnswer Forced = ForcedAnswer::kNone;
  bool Help = false;     // -h, --help
  bool Version = false;  // --version
  bool Check = false;    // --check: the configuration check instead of a run
  std::string CommandText;  // the arguments after the options, joined with single spaces
  std::string Error;        // not empty: the options cannot be used
};

// Reads the arguments (without the program name).
ProgramOptions ParseProgramOptions(const std::vector<std::string>& args);
std::string UsageText();
// Empty when the command-line text can be run; otherwise what is wrong with it.
std::string CheckCommandText(const std::string& commandText);

// What keeps a loaded machine profile from serving the command line (empty, binary, no
// drives, the program or archive drive without an existing folder); empty when nothing does.
std::string ProfileProblem(const MachineProfile& machine, const std::string& commandText);

// The run on a loaded machine: default printer, host form, transfer driver, close-down.
int RunProgram(ProgramContext& context, StartupSteps& steps, const std::string& commandText,
               std::ostream& err);

// The whole program; returns the exit status.
int Main(int argc, char** argv, const StartupStepsFactory& makeSteps);

}  // namespace ctb
