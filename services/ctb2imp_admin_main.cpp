// ctb2imp-admin: looks after the user catalogue (<root>\Utenti\utenti.db): lists users and
// programs, adds users, sets passwords and grants or revokes programs; undoes the last run of
// the transfer on a company.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Cp1252.h"
#include "platform/MachineProfile.h"
#include "services/PgArchiveStore.h"
#include "services/RunSnapshot.h"
#include "services/UserCatalogue.h"

using namespace ctb;

namespace {

// Exit statuses: 0 on success, 1 when an operation fails, 2 for a command-line mistake, after
// which the usage text is printed.
constexpr int kOk = 0, kFailed = 1, kUsage = 2;

// Goes to standard output for --help and to standard error after any usage problem.
const char* kUsageText =
    "usage: ctb2imp-admin [--catalogue FILE | --machine FILE [--drive X:]] COMMAND [ARGUMENTS]\n"
    "\n"
    "The catalogue is FILE, or <root>\\Utenti\\utenti.db of drive X: (default C:) of the machine\n"
    "profile (--machine FILE, else $CTB2IMP_MACHINE, else /etc/ctb2imp/machine.ini).\n"
    "It holds the password hashes: it is created readable by its owner only (0600), and other\n"
    "accounts lose any access to it when it is opened. To share it with the accounts that run\n"
    "ctb2imp, give it their group: chgrp GROUP utenti.db && chmod 0660 utenti.db.\n"
    "\n"
    "commands:\n"
    "  init                          create an empty catalogue\n"
    "  users                         list the users and their programs\n"
    "  programs                      list the programs\n"
    "  add-user NUMBER NAME [ALIAS]  add a user (numbers 1 to 900)\n"
    "  set-password NUMBER           set a user's password: asked twice without echo on a\n"
    "                                terminal, else read as one line from standard input\n"
    "  grant NUMBER TITLE            let the user use the program TITLE (as listed: VAR2024)\n"
    "  revoke NUMBER TITLE           take the program away from the user\n"
    "  undo-last-run COMPANY [--force]\n"
    "                                put the archives of company COMPANY (archive number) of\n"
    "                                drive X: back as they were before the last real run of\n"
    "                                ctb2imp; refused when anything wrote to them since, or a\n"
    "                                declaration is locked or an archive open elsewhere\n"
    "                                (--force: also after a run that did not end)\n";

// Prints the problem, when there is one, and then the whole usage text to standard error; it
// returns the usage status so callers can return its result directly.
int Usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "ctb2imp-admin: " << problem << "\n\n";
  std::cerr << kUsageText;
  return kUsage;
}

// Messages from the catalogue and the undo are Windows-1252 text, so they are converted to UTF-8
// before they reach the terminal.
int Failed(const std::string& what) {
  std::cerr << "ctb2imp-admin: " << Cp1252ToUtf8(what) << "\n";
  return kFailed;
}

// Accepts only plain decimal digits, at most five of them, so signs, blanks and strtol overflow
// are ruled out before conversion; "00042" gives 42, while "0" and "40000" are refused and leave
// `number` untouched.
bool ParseNumber(const std::string& text, int16_t& number) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < 1 || v > 32767) return false;
  number = static_cast<int16_t>(v);
  return true;
}

// Undoes the last run on a company of the machine profile's drive.
int UndoLastRun(const std::string& machineOption, std::string drive, const std::vector<std::string>& rest) {
  // "--force" may come anywhere; the first other argument is the company, and a second one is a
  // usage error.
  bool force = false;
  std::string company;
  for (const std::string& a : rest) {
    if (a == "--force") force = true;
    else if (company.empty()) company = a;
    else return Usage("undo-last-run COMPANY [--force]");
  }
  // The same all-digits, at-most-five check as ParseNumber, but without the 32767 ceiling, so 1 to
  // 99999 is accepted.
  if (company.empty() || company.size() > 5 || company.find_first_not_of("0123456789") != std::string::npos ||
      std::strtol(company.c_str(), nullptr, 10) < 1)
    return Usage("undo-last-run needs a company archive number from 1 to 99999");
  // Left-pads to five digits to match the archive folder names, e.g. "42" becomes "00042".
  company = std::string(5 - company.size(), '0') + company;

  std::string error;
  // Takes --machine, else the environment variable, else the default file; an empty result comes
  // with `error` explaining why.
  std::string machine = MachineProfile::Locate(machineOption, std::getenv(kMachineProfileVariable), error);
  MachineProfile profile;
  if (machine.empty() || !profile.Load(machine, error)) return Failed(error);
  // A bare letter is accepted: "d" becomes "d:" and then "D:".
  if (drive.size() == 1) drive += ':';
  if (drive.size() != 2 || drive[1] != ':' || !std::isalpha(static_cast<unsigned char>(drive[0])))
    return Failed("drive " + drive + " is not a drive letter such as C:");
  drive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
  const std::string root = profile.RootPath(drive);
  // Host paths below need both the root path for the drive and a host folder for its letter.
  if (root.empty() || !profile.Paths().HasDrive(drive[0]))
    return Failed("the machine profile " + machine + " gives no [Drives] folder or [RootPath] for " + drive);
  // E.g. drive C:, root R and company 00042 give C:\R\2024\IMP-2024\ARCHIVI\00042, translated to
  // its host path.
  const std::string folder = profile.Paths().Host(drive + "\\" + root + "\\2024\\IMP-2024\\ARCHIVI\\" + company);
  // Used only for folder archives; for a server, the locks are queried in the database instead.
  const std::string locks = profile.Paths().Host(drive + "\\" + root + "\\Utenti\\Lock");

  // Archives on a server: their rows and locks are in the database, the registers in the folder.
  const bool server = profile.Engine() == ArchiveEngine::kPostgres;
  // Declared before `snapshots`, which is built on *store, so the store is destroyed after it.
  std::unique_ptr<CompanyArchiveStore> store;
  if (server) store = std::make_unique<PgArchiveStore>(folder, profile.DatabaseConnection(), company);
  else store = std::make_unique<FolderArchiveStore>(folder);
  // Pairs the store with the folder that UndoFolderOf derives from the company folder.
  RunSnapshots snapshots(*store, UndoFolderOf(folder));
  std::string message;
  // The lock check is passed as a callable, so UndoLastRun decides when to ask; `message` carries
  // the outcome text whether the undo succeeds or fails.
  const RunSnapshots::Undo result = snapshots.UndoLastRun(
      [&] {
        return server ? HeldDeclarationLocksOnServer(profile.DatabaseConnection(), company)
                      : HeldDeclarationLocks(locks, company);
      },
      force, message);
  // Only kDone counts as success; every other outcome is reported with its message and exit status
  // 1.
  if (result == RunSnapshots::Undo::kDone) {
    std::cout << Cp1252ToUtf8(message) << "\n";
    return kOk;
  }
  return Failed(message);
}

// Host path of the catalogue named by the machine profile.
std::string CatalogueFromMachine(const std::string& machineOption, std::string drive, std::string& error) {
  // Validates the profile and drive as UndoLastRun does, but reports through `error` with an empty
  // path, which main treats as failure.
  std::string machine = MachineProfile::Locate(machineOption, std::getenv(kMachineProfileVariable), error);
  if (machine.empty()) return {};
  MachineProfile profile;
  if (!profile.Load(machine, error)) return {};
  if (drive.size() == 1) drive += ':';
  if (drive.size() != 2 || drive[1] != ':' || !std::isalpha(static_cast<unsigned char>(drive[0]))) {
    error = "drive " + drive + " is not a drive letter such as C:";
    return {};
  }
  drive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
  std::string root = profile.RootPath(drive);
  if (root.empty() || !profile.Paths().HasDrive(drive[0])) {
    error = "the machine profile " + machine + " gives no [Drives] folder or [RootPath] for " + drive;
    return {};
  }
  // The path is built from the drive and root, e.g. "C:\R", through the profile's path map.
  return UserCatalogue::CataloguePath(profile.Paths(), drive + "\\" + root);
}

// explicit_bzero overwrites the characters in a way the compiler may not drop, and clear then
// empties the string.
void Wipe(std::string& secret) {
  if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

// The prompt goes to standard error so standard output stays free; the newline is written
// afterwards because the typed Enter was not echoed.
bool ReadLineNoEcho(const char* prompt, std::string& line) {
  std::fprintf(stderr, "%s", prompt);
  std::fflush(stderr);
  termios old = {};
  // tcgetattr fails when standard input is not a terminal; the line is then read without touching
  // echo.
  bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
  if (tty) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH discards input typed before the prompt, so earlier keystrokes cannot become part
    // of the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  bool ok = static_cast<bool>(std::getline(std::cin, line));
  if (tty) {
    // Echo is restored whether or not getline succeeded, so end of input does not leave the
    // terminal silent.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::fprintf(stderr, "\n");
  }
  return ok;
}

// On a terminal, the password is asked twice without echo and both entries must match; otherwise
// one line is taken from standard input, which allows piping a password in.
bool ReadPassword(std::string& password, std::string& error) {
  if (isatty(STDIN_FILENO)) {
    std::string again;
    if (!ReadLineNoEcho("New password: ", password) || !ReadLineNoEcho("Repeat it: ", again)) {
      error = "no password read";
      return false;
    }
    bool same = password == again;
    // The repeat is wiped at once, and on a mismatch the first entry is wiped too.
    Wipe(again);
    if (!same) {
      Wipe(password);
      error = "the two passwords differ";
      return false;
    }
  } else if (!std::getline(std::cin, password)) {
    error = "no password on standard input";
    return false;
  }
  // Drops a trailing carriage return, so a CRLF-ended line gives the same password as an LF-ended
  // one.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  // Checked after stripping, so a line holding only "\r" counts as empty.
  if (password.empty()) {
    error = "an empty password is not accepted";
    return false;
  }
  return true;
}

// Each user's program titles from RightsOf are joined with commas; the PASSWORD column shows only
// whether a password is set.
int ListUsers(UserCatalogue& cat) {
  std::printf("%-6s %-20s %-16s %-8s %s\n", "NUMBER", "NAME", "ALIAS", "PASSWORD", "PROGRAMS");
  for (const auto& u : cat.ListUsers()) {
    std::string programs;
    for (const auto& t : cat.RightsOf(u.Number)) programs += (programs.empty() ? "" : ",") + t;
    std::printf("%-6d %-20s %-16s %-8s %s\n", u.Number, Cp1252ToUtf8(u.name).c_str(),
                Cp1252ToUtf8(u.Alias).c_str(), u.HasPassword ? "set" : "none", programs.c_str());
  }
  return kOk;
}

// No list from GetAllPrograms becomes exit status 1 with the catalogue's last error; otherwise one
// row is printed per program.
int ListPrograms(UserCatalogue& cat) {
  auto all = cat.GetAllPrograms();
  if (!all) return Failed(cat.LastError());
  std::printf("%-8s %-4s %-4s %-6s %-6s %-28s %-12s %s\n", "TITLE", "PROC", "YEAR", "DRIVE", "ARCH.", "PATH",
              "FILE", "NAME");
  for (const auto& p : *all) {
    std::printf("%-8s %-4d %-4d %-6s %-6s %-28s %-12s %s\n", p.Title().c_str(), p.Procedure, p.YearIndex,
                p.Drive.c_str(), p.ArchiveDrive.c_str(), Cp1252ToUtf8(p.CompletePath).c_str(),
                Cp1252ToUtf8(p.FileName).c_str(), Cp1252ToUtf8(p.name).c_str());
  }
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Options must come before the command: the loop stops at the first argument not starting with
  // "--", and that argument is the command.
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string cataloguePath, machine, drive = "C:";
  size_t i = 0;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    const std::string& opt = args[i];
    if (opt == "--help") {
      std::cout << kUsageText;
      return kOk;
    }
    // Every option except --help takes the next argument as its value; a repeated option keeps its
    // last value.
    if (opt != "--catalogue" && opt != "--machine" && opt != "--drive") return Usage("unknown option " + opt);
    if (i + 1 >= args.size()) return Usage(opt + " needs a value");
    const std::string& value = args[++i];
    if (opt == "--catalogue") cataloguePath = value;
    else if (opt == "--machine") machine = value;
    else drive = value;
  }
  if (i >= args.size()) return Usage("no command given");
  const std::string command = args[i];
  std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());

  // undo-last-run does not use the catalogue, so it is dispatched before the catalogue path is
  // resolved, and --catalogue has no effect on it.
  if (command == "undo-last-run") return UndoLastRun(machine, drive, rest);

  // An explicit --catalogue takes precedence, and the machine profile is then not read.
  if (cataloguePath.empty()) {
    std::string error;
    cataloguePath = CatalogueFromMachine(machine, drive, error);
    if (cataloguePath.empty()) return Failed(error);
  }

  // Checks the number of arguments after the command against an inclusive range.
  auto expect = [&](size_t min, size_t max) { return rest.size() >= min && rest.size() <= max; };
  if (command == "init") {
    if (!expect(0, 0)) return Usage("init takes no arguments");
    std::string error;
    // Needs no existing catalogue: it creates one from an empty seed at the resolved path.
    if (!UserCatalogue::Create(cataloguePath, CatalogueSeed{}, error)) return Failed(error);
    std::cout << "catalogue " << cataloguePath << " created\n";
    return kOk;
  }

  // An empty path map, since the catalogue path is already a host path and is opened with
  // OpenHost.
  PathMap none;
  UserCatalogue cat(none);
  // Unknown commands are refused before the catalogue is opened, so a mistyped command never
  // touches the file.
  bool known = command == "users" || command == "programs" || command == "add-user" ||
               command == "set-password" || command == "grant" || command == "revoke";
  if (!known) return Usage("unknown command " + command);
  if (!cat.OpenHost(cataloguePath)) return Failed(cat.LastError());

  if (command == "users") return expect(0, 0) ? ListUsers(cat) : Usage("users takes no arguments");
  if (command == "programs") return expect(0, 0) ? ListPrograms(cat) : Usage("programs takes no arguments");

  int16_t number = 0;
  // Each remaining command starts with a user number in the range ParseNumber accepts.
  if (rest.empty() || !ParseNumber(rest[0], number)) return Usage(command + " needs a user number from 1 to 32767");
  if (command == "add-user") {
    if (!expect(2, 3)) return Usage("add-user NUMBER NAME [ALIAS]");
    SeedUser u;
    u.Number = number;
    // Command-line text is UTF-8; the catalogue keeps Windows-1252.
    u.Name = Utf8ToCp1252(rest[1]);
    if (rest.size() == 3) u.Alias = Utf8ToCp1252(rest[2]);
    if (!cat.AddUser(u)) return Failed(cat.LastError());
    std::cout << "user " << number << " " << rest[1] << " added\n";
    return kOk;
  }
  if (command == "set-password") {
    if (!expect(1, 1)) return Usage("set-password NUMBER (the password is never given on the command line)");
    // The user must exist before the password is asked for, so nobody types a password for a wrong
    // number.
    if (!cat.GetUserByNumber(number)) return Failed(cat.LastError());
    std::string password, error;
    if (!ReadPassword(password, error)) return Failed(error);
    bool ok = cat.SetPassword(number, password);
    // Wiped whether SetPassword succeeded or not.
    Wipe(password);
    if (!ok) return Failed(cat.LastError());
    std::cout << "password of user " << number << " set\n";
    return kOk;
  }
  if (!expect(2, 2)) return Usage(command + " NUMBER TITLE");
  // grant and revoke share the argument check and the message; the title is passed exactly as
  // typed.
  bool ok = command == "grant" ? cat.Grant(number, rest[1]) : cat.Revoke(number, rest[1]);
  if (!ok) return Failed(cat.LastError());
  std::cout << "program " << rest[1] << (command == "grant" ? " granted to" : " revoked from") << " user " << number
            << "\n";
  return kOk;
}
