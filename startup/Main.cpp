#include "startup/Main.h"

#include <cctype>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "platform/MachineProfile.h"
#include "platform/SingleInstance.h"
#include "platform/SystemLog.h"
#include "services/Lib_UTIWIN2.h"
#include "startup/TransferStartup.h"

namespace ctb {
namespace {

// A close-down step: its failure must not keep the others from running.
template <typename Step>
void Guarded(Step step) {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

ProgramOptions ParseProgramOptions(const std::vector<std::string>& args) {
  ProgramOptions options;
  size_t i = 0;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    } else if (a == "--help") {
      options.Help = true;
    } else if (a == "--silent") {
      options.Silent = true;
    } else if (a == "--simulate") {
      options.Simulate = true;
    } else if (a == "--yes" || a == "--no") {
      ForcedAnswer f = a == "--yes" ? ForcedAnswer::kYes : ForcedAnswer::kNo;
      if (options.Forced != ForcedAnswer::kNone && options.Forced != f) {
        options.Error = "--yes and --no exclude each other";
        return options;
      }
      options.Forced = f;
    } else if (a == "--machine" || a.rfind("--machine=", 0) == 0) {
      std::string file = a == "--machine" ? (i + 1 < args.size() ? args[++i] : "") : a.substr(10);
      if (file.empty()) {
        options.Error = "--machine needs a file";
        return options;
      }
      options.MachineFile = file;
    } else {
      options.Error = "unknown option " + a;
      return options;
    }
  }
  for (; i < args.size(); ++i) options.CommandText += (options.CommandText.empty() ? "" : " ") + args[i];
  if (!options.Help && options.CommandText.empty()) options.Error = "the command-line fields are missing";
  return options;
}

std::string UsageText() {
  return "usage: ctb2imp [--machine FILE] [--silent] [--yes|--no] [--simulate] FIELDS...\n"
         "Moves a company's year-end export files from the accounting procedure into the\n"
         "tax-calculation archives, writing the transfer report.\n"
         "FIELDS are the nine fields of the suite's command line, given as one argument or as\n"
         "several (joined with single spaces): program drive, archive drive, export folder (\"~\"\n"
         "for a space), company archive number, option 5, option 6, view report (1), user number\n"
         "(0 = log in as the program), no declaration locks (1).\n"
         "  --machine FILE  machine profile (else $CTB2IMP_MACHINE, else /etc/ctb2imp/machine.ini)\n"
         "  --silent        show no message boxes\n"
         "  --yes, --no     answer every question box with Yes / No\n"
         "  --simulate      run the whole transfer on a private copy of the company's archives:\n"
         "                  nothing is changed; the report (SIMUL<user>.TXT) and the change list\n"
         "                  (SIMUL<user>.CSV) show what a real run would do\n"
         "Exit status: 0 transfer done, 1 stopped before transferring, 2 unusable command line or\n"
         "machine profile, 3 ended by a critical message, 4 transfer done but some records or\n"
         "files failed (they are named on standard error; rerun after mending the cause).\n";
}

std::string CheckCommandText(const std::string& commandText) {
  QUORVA_ probe;
  if (!probe.TakeCommandLine(commandText))
    return "field 8 \"" + probe.Field(8) + "\" is not a user number (0 to 32767)";
  return {};
}

std::string ProfileProblem(const MachineProfile& machine, const std::string& commandText) {
  std::string problem = machine.Unusable();
  if (!problem.empty()) return problem;
  QUORVA_ probe;
  probe.TakeCommandLine(commandText);
  const std::pair<int, const char*> drives[] = {{1, "field 1, the program drive"}, {2, "field 2, the archive drive"}};
  for (const auto& [field, use] : drives) {
    const std::string& text = probe.Field(field);
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) continue;  // said by the start-up
    // An archive drive without installation is the start-up's own message.
    if (field == 2 && machine.RootPath(DriveOf(text)).empty()) continue;
    problem = machine.DriveProblem(text[0], use);
    if (!problem.empty()) return problem;
  }
  return {};
}

// The failures of a run that reached its end, one line each (at most 20, then a count).
void ReportFailures(const std::vector<std::string>& failures, std::ostream& err) {
  constexpr size_t kShown = 20;
  err << "ctb2imp: the transfer ended, but " << failures.size() << " record(s) or file(s) failed:\n";
  for (size_t i = 0; i < failures.size() && i < kShown; ++i) err << "  " << failures[i] << "\n";
  if (failures.size() > kShown) err << "  ... and " << failures.size() - kShown << " more\n";
}

int RunProgram(ProgramContext& context, StartupSteps& steps, const std::string& commandText,
               std::ostream& err) {
  if (!context.Machine.HasDefaultPrinter()) {
    ShowFixedText(context, kNoDefaultPrinterText, kIconCritical);
    return kExitEarly;
  }
  int status = kExitEarly;
  try {
    steps.LoadHostForm();
    if (RunTransferDriver(context, steps, commandText) == DriverOutcome::kTransferred)
      status = context.Run.Failures.empty() ? kExitDone : kExitFailures;
  } catch (const std::exception& e) {
    err << "ctb2imp: the run ended on an internal error: " << e.what() << "\n";
    status = kExitCritical;
  } catch (...) {
    err << "ctb2imp: the run ended on an internal error\n";
    status = kExitCritical;
  }
  if (status == kExitFailures && !context.Messages.Suppressed) ReportFailures(context.Run.Failures, err);
  Guarded([&] { steps.CloseAllFiles(); });
  Guarded([&] { steps.UnloadHostForm(); });
  Guarded([&] { steps.EndSession(); });
  return status;
}

int Main(int argc, char** argv, const StartupStepsFactory& makeSteps) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  ProgramOptions options = ParseProgramOptions(args);
  if (options.Help) {
    std::cout << UsageText();
    return kExitDone;
  }
  if (options.Error.empty()) options.Error = CheckCommandText(options.CommandText);
  if (!options.Error.empty()) {
    std::cerr << "ctb2imp: " << options.Error << "\n" << "Try 'ctb2imp --help'.\n";
    return kExitUnusable;
  }

  // Another copy running: end at once, with one line for whoever started it.
  SingleInstance instance;
  std::string error;
  const std::string lockFile = SingleInstance::DefaultLockFile();
  switch (instance.Acquire(lockFile, error)) {
    case SingleInstance::Result::kHeldElsewhere:
      if (!options.Silent)
        std::cerr << "ctb2imp: another ctb2imp is running on this machine (it holds " << lockFile
                  << "); nothing was done\n";
      return kExitEarly;
    case SingleInstance::Result::kError:
      std::cerr << "ctb2imp: " << error << "\n";
      return kExitUnusable;
    case SingleInstance::Result::kAcquired:
      break;
  }

  std::string profileFile = MachineProfile::Locate(options.MachineFile, std::getenv(kMachineProfileVariable), error);
  MachineProfile machine;
  if (profileFile.empty() || !machine.Load(profileFile, error)) {
    std::cerr << "ctb2imp: " << error << "\n";
    return kExitUnusable;
  }
  error = ProfileProblem(machine, options.CommandText);
  if (!error.empty()) {
    std::cerr << "ctb2imp: " << error << "\n";
    return kExitUnusable;
  }

  TerminalMessageBox box(std::cerr, std::cin, StandardInputIsTerminal(), options.Forced);
  Lib_UTIWIN2 messages(box, machine.Paths());
  messages.Suppressed = options.Silent;
  QUORVA_ run;
  run.Simulation = options.Simulate;
  ProgramContext context{machine, machine.Paths(), box, messages, run};
  std::unique_ptr<StartupSteps> steps = makeSteps ? makeSteps(context) : nullptr;
  if (!steps) {
    std::cerr << "ctb2imp: the modules of the run could not be created\n";
    return kExitCritical;
  }
  const int status = RunProgram(context, *steps, options.CommandText, std::cerr);
  LogRunToSyslog(BasicRunLogLine(run.UserEnv.Number, run.CompanyArchive, run.Simulation, status));
  return status;
}

}  // namespace ctb
