/*
 * Parses the arguments into ProgramOptions and answers errors, help, version and --check without
 * taking the single-instance lock. For a transfer it then takes the lock, loads the machine
 * profile, vets the profile and drives, and prints the field notes. Next it builds the message
 * box, messages, run and context, and lets the factory create the start-up steps. RunProgram
 * drives the transfer and the guarded close-down, and endRun writes the end of the run and the
 * syslog line exactly once. That happens either at the normal end or from the shutdown step a
 * critical message triggers.
 */
#include "startup/Main.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "platform/Lib_UTIWIN2.h"
#include "platform/MachineProfile.h"
#include "platform/SingleInstance.h"
#include "platform/SystemLog.h"
#include "startup/CauseLine.h"
#include "startup/ConfigurationCheck.h"
#include "startup/FieldDefaults.h"
#include "startup/RunEnd.h"
#include "startup/TransferStartup.h"

namespace ctb {
namespace {

// A close-down step: its failure must not keep the others from running.
template <typename Step>
void Guarded(Step step) {
  // Any exception is swallowed silently so that each following close-down step still runs.
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

namespace {

// How many leading arguments are options: those beginning with "--" (and "-h"), with the file
// of --machine; a "--" ends them and is counted. The rest are the fields, even one beginning
// with "-" ("-EMBEDDING").
size_t OptionArguments(const std::vector<std::string>& args) {
  // Example: {"--mach", "f.ini", "C", "C"} gives 2, because "--mach" is a prefix of "--machine"
  // with no '=' and takes the next argument; {"--machine=f.ini", "C"} gives 1, and {"-x"} gives 0.
  size_t i = 0;
  while (i < args.size()) {
    const std::string& a = args[i];
    if (a == "--") return i + 1;
    if (a == "-h") {
      ++i;
      continue;
    }
    if (a.size() < 3 || a.rfind("--", 0) != 0) break;
    // --machine FILE, also abbreviated (getopt_long accepts an unambiguous prefix).
    const bool takesFile = a.find('=') == std::string::npos && std::string("--machine").rfind(a, 0) == 0;
    i += takesFile ? 2 : 1;
  }
  // "--machine" as the last argument makes i pass the end by one; min keeps the count within the
  // argument list.
  return std::min(i, args.size());
}

// What getopt_long refused: `given` is the argument, `shortOption` the letter of a short one.
std::string UnknownOptionText(const std::string& given, int shortOption) {
  if (given.rfind("--", 0) != 0) return "unknown option -" + std::string(1, static_cast<char>(shortOption));
  const size_t equals = given.find('=');
  // Depends on getopt_long leaving optopt nonzero when a known long option was given a value, and
  // zero for an unknown one.
  if (equals != std::string::npos && shortOption != 0) return "option " + given.substr(0, equals) + " takes no value";
  return "unknown option " + given;
}

}  // namespace

ProgramOptions ParseProgramOptions(const std::vector<std::string>& args) {
  ProgramOptions options;
  const size_t count = OptionArguments(args);
  // Only the option arguments, behind a program name, reach getopt_long, so a field starting with
  // "-" is never read as an option. argv points into `copies`, which must not change while
  // parsing.
  std::vector<std::string> copies{"ctb2imp"};
  copies.insert(copies.end(), args.begin(), args.begin() + static_cast<std::ptrdiff_t>(count));
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Values from 1000 up cannot collide with the 'h', ':' and '?' that getopt_long also returns.
  enum : int { kMachine = 1000, kSilent, kYes, kNo, kSimulate, kVersion, kCheck };
  static const option kLongOptions[] = {
      {"machine", required_argument, nullptr, kMachine}, {"silent", no_argument, nullptr, kSilent},
      {"yes", no_argument, nullptr, kYes},               {"no", no_argument, nullptr, kNo},
      {"simulate", no_argument, nullptr, kSimulate},     {"version", no_argument, nullptr, kVersion},
      {"check", no_argument, nullptr, kCheck},           {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0}};
  optind = 0;  // a fresh scan (GNU): the parser may run more than once in a process
  // Silences getopt's own messages; each problem becomes options.Error instead.
  opterr = 0;
  const int argc = static_cast<int>(argv.size()) - 1;
  // "+" stops at the first non-option instead of permuting, and the leading ':' makes a missing
  // argument return ':' rather than '?'.
  for (int c; (c = getopt_long(argc, argv.data(), "+:h", kLongOptions, nullptr)) != -1;) {
    // The argument just scanned, used only for error texts; the bounds test keeps the index inside
    // argv and gives "" otherwise.
    const std::string given = optind >= 1 && optind <= argc ? argv[optind - 1] : "";
    switch (c) {
      case 'h': options.Help = true; break;
      case kVersion: options.Version = true; break;
      case kCheck: options.Check = true; break;
      case kSilent: options.Silent = true; break;
      case kSimulate: options.Simulate = true; break;
      case kYes:
      case kNo: {
        const ForcedAnswer f = c == kYes ? ForcedAnswer::kYes : ForcedAnswer::kNo;
        // Repeating the same answer ("--yes --yes") is allowed; only mixing the two is an error.
        if (options.Forced != ForcedAnswer::kNone && options.Forced != f) {
          options.Error = "--yes and --no exclude each other";
          return options;
        }
        options.Forced = f;
        break;
      }
      case kMachine:
        // "--machine=" passes an empty value, which is refused like a missing one.
        if (optarg == nullptr || *optarg == '\0') {
          options.Error = "--machine needs a file";
          return options;
        }
        options.MachineFile = optarg;
        break;
      case ':':
        options.Error = given.rfind("--m", 0) == 0 ? "--machine needs a file" : "option " + given + " needs a value";
        return options;
      default:
        options.Error = UnknownOptionText(given, optopt);
        return options;
    }
  }
  // argv has one extra leading entry, so optind - 1 indexes `args`. Example: {"--silent", "C",
  // "C"} ends with optind 2, so the fields start at args[1] and CommandText is "C C".
  for (size_t i = static_cast<size_t>(std::max(optind, 1) - 1); i < args.size(); ++i)
    options.CommandText += (options.CommandText.empty() ? "" : " ") + args[i];
  if (options.Simulate && options.Check) options.Error = "--check and --simulate exclude each other";
  const bool fieldsNeeded = !options.Help && !options.Version && !options.Check;
  // --check, --help and --version may run without fields; --check then falls back to its default
  // fields.
  if (fieldsNeeded && options.CommandText.empty()) options.Error = "the command-line fields are missing";
  return options;
}

std::string UsageText() {
  return "usage: ctb2imp [--machine FILE] [--silent] [--yes|--no] [--simulate] FIELDS...\n"
         "       ctb2imp --check [--machine FILE] [FIELDS...]\n"
         "       ctb2imp --version | -h | --help\n"
         "Moves a company's year-end export files from the accounting procedure into the\n"
         "tax-calculation archives, writing the transfer report.\n"
         "FIELDS are the nine fields of the suite's command line, given as one argument or as\n"
         "several (joined with single spaces): program drive, archive drive, export folder (\"~\"\n"
         "for a space; quote it in a shell: 'C\\EXPORT~DEMO'), company archive number, option 5,\n"
         "option 6, view report (1), user number (0 = log in as the program), no declaration\n"
         "locks (1).\n"
         "  --machine FILE  machine profile (else $CTB2IMP_MACHINE, else /etc/ctb2imp/machine.ini)\n"
         "  --silent        show no message boxes and no summary\n"
         "  --yes, --no     answer every question box with Yes / No\n"
         "  --simulate      run the whole transfer on a private copy of the company's archives:\n"
         "                  nothing is changed; the report (SIMUL<user>.TXT) and the change list\n"
         "                  (SIMUL<user>.CSV) show what a real run would do\n"
         "  --check         check the machine profile, drives, installation, user catalogue,\n"
         "                  company archives, table database and database server for FIELDS\n"
         "                  (default: the drives of [RootPath], company 1); writes nothing\n"
         "  --version       print the version\n"
         "  -h, --help      print this help\n"
         "Exit status: 0 transfer done, 1 stopped before transferring (also: no export file found),\n"
         "2 unusable command line or machine profile, 3 ended by a critical message, 4 transfer\n"
         "done but some records or files failed (they are named on standard error; rerun after\n"
         "mending the cause). --check: 0 every check passed, 1 some did not, 2 unusable options.\n";
}

// A false result from TakeCommandLine is reported as an unusable field 8.
std::string CheckCommandText(const std::string& commandText) {
  QUORVA_ probe;
  if (!probe.TakeCommandLine(commandText))
    return "field 8 \"" + probe.Field(8) + "\" is not a user number (0 to 32767)";
  return {};
}

// Returns the profile's own problem first, then the first drive problem among fields 1 to 3; empty
// when the run may go on.
std::string ProfileProblem(const MachineProfile& machine, const std::string& commandText) {
  std::string problem = machine.Unusable();
  if (!problem.empty()) return problem;
  QUORVA_ probe;
  probe.TakeCommandLine(commandText);
  const std::pair<int, const char*> drives[] = {
      {1, "field 1, the program drive"}, {2, "field 2, the archive drive"}, {3, "field 3, the export folder"}};
  for (const auto& [field, use] : drives) {
    const std::string& text = probe.Field(field);
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) continue;  // said by the start-up
    // A mapped archive drive without installation is the start-up's own message.
    if (field == 2 && machine.RootPath(DriveOf(text)).empty() && !machine.Paths().DriveFolder(text[0]).empty())
      continue;
    problem = machine.DriveProblem(text[0], use);
    if (!problem.empty()) return problem;
  }
  return {};
}

// The failures of a run that reached its end, one line each (at most 20, then a count).
void ReportFailures(const std::vector<std::string>& failures, std::ostream& err) {
  // Example: 25 failures print the header, the first 20 lines and "... and 5 more".
  constexpr size_t kShown = 20;
  err << "ctb2imp: the transfer ended, but " << failures.size() << " record(s) or file(s) failed:\n";
  for (size_t i = 0; i < failures.size() && i < kShown; ++i) err << "  " << failures[i] << "\n";
  if (failures.size() > kShown) err << "  ... and " << failures.size() - kShown << " more\n";
}

int RunProgram(ProgramContext& context, StartupSteps& steps, const std::string& commandText,
               std::ostream& err) {
  // Without a default printer the run stops before any step is loaded, so there is nothing to
  // close.
  if (!context.Machine.HasDefaultPrinter()) {
    ShowFixedText(context, kNoDefaultPrinterText, kIconCritical);
    const std::string entry = MissingProfileEntry(context.Machine, "Printer", "Default");
    SayCause(context.Messages, entry + "NOME (o \xC3\xA8 vuota)", err);
    return kExitEarly;
  }
  // The status stays kExitEarly unless the driver reports a transfer, which ends as kExitDone or
  // kExitFailures depending on whether failures were recorded.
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
  // Runs after a normal end and after a caught exception alike, in the order files, host form,
  // session.
  Guarded([&] { steps.CloseAllFiles(); });
  Guarded([&] { steps.UnloadHostForm(); });
  Guarded([&] { steps.EndSession(); });
  return status;
}

int Main(int argc, char** argv, const StartupStepsFactory& makeSteps) {
  // Drops the program name; argc 0 gives an empty list.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  ProgramOptions options = ParseProgramOptions(args);
  // The fields are validated for --check as well as for a run; an error wins over --help, so
  // "--help --bogus" exits with kExitUnusable.
  if (options.Error.empty() && !options.Help && !options.Version) options.Error = CheckCommandText(options.CommandText);
  if (!options.Error.empty()) {
    std::cerr << "ctb2imp: " << options.Error << "\n" << "Try 'ctb2imp --help'.\n";
    return kExitUnusable;
  }
  if (options.Help) {
    std::cout << UsageText();
    return kExitDone;
  }
  if (options.Version) {
    std::cout << "ctb2imp " << CTB2IMP_VERSION << "\n";
    return kExitDone;
  }
  // Runs before the single-instance lock, so a check works while another copy is transferring.
  if (options.Check)
    return RunConfigurationCheck(options.MachineFile, std::getenv(kMachineProfileVariable), options.CommandText,
                                 std::cout);
  const auto started = std::chrono::steady_clock::now();
  // The steady clock measures the elapsed time; the wall-clock start is what EndRun receives as
  // the start time.
  const std::time_t startTime = std::time(nullptr);

  // Another copy running: end at once, with one line for whoever started it.
  SingleInstance instance;
  std::string error;
  const std::string lockFile = SingleInstance::DefaultLockFile();
  // When another copy holds the lock, the run ends with kExitEarly, and the line saying so is
  // suppressed by --silent.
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
  // Profile and drive problems end the run as unusable before any message box or step exists.
  error = ProfileProblem(machine, options.CommandText);
  if (!error.empty()) {
    std::cerr << "ctb2imp: " << error << "\n";
    return kExitUnusable;
  }

  if (!options.Silent)
    for (const std::string& note : FieldDefaultNotes(options.CommandText)) std::cerr << "ctb2imp: " << note << "\n";

  TerminalMessageBox box(std::cerr, std::cin, StandardInputIsTerminal(), options.Forced);
  Lib_UTIWIN2 messages(box, machine.Paths());
  messages.Suppressed = options.Silent;
  QUORVA_ run;
  run.Simulation = options.Simulate;
  ProgramContext context{machine, machine.Paths(), box, messages, run};
  // A missing factory, or one that returns null, ends the run as critical.
  std::unique_ptr<StartupSteps> steps = makeSteps ? makeSteps(context) : nullptr;
  if (!steps) {
    std::cerr << "ctb2imp: the modules of the run could not be created\n";
    return kExitCritical;
  }
  bool ended = false;
  // The `ended` flag makes EndRun and the syslog line happen once, whichever of the shutdown step
  // or the normal end comes first.
  auto endRun = [&](int status) {
    if (ended) return;
    ended = true;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    EndRun(context, status, startTime, elapsed.count(), std::cerr);
    LogRunToSyslog(BasicRunLogLine(run.UserEnv.Number, run.CompanyArchive, run.Simulation, status));
  };
  // Registered before RunProgram, so a critical message during the run still writes the end of the
  // run with kExitCritical.
  messages.AddShutdownStep([&] { endRun(kExitCritical); });  // a critical message ends the process
  const int status = RunProgram(context, *steps, options.CommandText, std::cerr);
  endRun(status);
  return status;
}

}  // namespace ctb
