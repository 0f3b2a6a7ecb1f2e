// ctb2imp-admin: looks after the user catalogue (<root>\Utenti\utenti.db): lists users and
// programs, adds users, sets passwords and grants or revokes programs; undoes the last run of
// the transfer on a company.
#include <getopt.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Cp1252.h"
#include "platform/MachineProfile.h"
#include "archives/PgArchiveStore.h"
#include "archives/RunSnapshot.h"
#include "services/UserCatalogue.h"

using namespace ctb;

namespace {

// Exit statuses as the help text states them: 0 done, 1 refused or failed with a message, 2
// command line unusable.
constexpr int kOk = 0, kFailed = 1, kUsage = 2;
// Valid permanent user numbers run from 1 up to just below the first temporary number, which
// ParseNumber enforces.
constexpr int kFirstUser = 1, kLastUser = kFirstTemporaryUserNumber - 1;
constexpr std::size_t kMinPasswordLength = 8;

const char* kUsageText =
    "uso: ctb2imp-admin [--catalogue FILE | --machine FILE [--drive X:]] COMANDO [ARGOMENTI]\n"
    "\n"
    "Il catalogo utenti e' FILE, oppure <radice>\\Utenti\\utenti.db dell'unita' X: (C: se non\n"
    "indicata) del profilo macchina (--machine FILE, altrimenti $CTB2IMP_MACHINE, altrimenti\n"
    "/etc/ctb2imp/machine.ini). Contiene gli hash delle password: e' creato leggibile solo dal\n"
    "proprietario (0600) e gli altri account perdono ogni accesso quando viene aperto. Per\n"
    "condividerlo con gli account che eseguono ctb2imp, assegnargli il loro gruppo:\n"
    "chgrp GRUPPO utenti.db && chmod 0660 utenti.db.\n"
    "\n"
    "comandi:\n"
    "  init                          crea un catalogo vuoto (rifiutato se esiste gia')\n"
    "  users                         elenca gli utenti e i loro programmi\n"
    "  programs                      elenca i programmi\n"
    "  add-user NUMERO NOME [ALIAS]  aggiunge un utente (numeri da 1 a 900; dal 901 in su sono\n"
    "                                riservati agli utenti temporanei)\n"
    "  set-password NUMERO           imposta la password di un utente (almeno 8 caratteri):\n"
    "                                chiesta due volte senza eco su un terminale, altrimenti\n"
    "                                letta come una riga dallo standard input; mai dalla riga\n"
    "                                di comando\n"
    "  grant NUMERO TITOLO           abilita l'utente al programma TITOLO (come elencato: VAR2024)\n"
    "  revoke NUMERO TITOLO          toglie all'utente il programma TITOLO\n"
    "  undo-last-run AZIENDA [--force]\n"
    "                                riporta gli archivi dell'azienda AZIENDA (numero archivio)\n"
    "                                dell'unita' X: a prima dell'ultimo passaggio reale di\n"
    "                                ctb2imp; rifiutato se qualcosa vi ha scritto dopo, se una\n"
    "                                dichiarazione e' bloccata o un archivio e' aperto altrove\n"
    "                                (--force: anche dopo un passaggio non terminato)\n"
    "\n"
    "opzioni:\n"
    "  -h, --help                    questo testo\n"
    "      --version                 la versione di ctb2imp-admin\n"
    "\n"
    "Stato di uscita: 0 eseguito, 1 non eseguito (il messaggio dice perche'), 2 riga di\n"
    "comando non utilizzabile.\n";

// Reports a command-line problem on stderr with a pointer to --help, and yields exit status 2 for
// main to return.
int Usage(const std::string& problem) {
  std::cerr << "ctb2imp-admin: " << problem << "\nUsare 'ctb2imp-admin --help' per l'elenco dei comandi.\n";
  return kUsage;
}

// Catalogue and archive messages are Windows-1252 text, so they are converted to UTF-8 before
// reaching the terminal; yields exit status 1.
int Failed(const std::string& what) {
  std::cerr << "ctb2imp-admin: " << Cp1252ToUtf8(what) << "\n";
  return kFailed;
}

// Only one to three plain digits get through, so strtol never sees a sign or spaces: "007" gives
// 7, "1000" fails on length, "0" fails the range check; `number` is left untouched on failure.
bool ParseNumber(const std::string& text, int16_t& number) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < kFirstUser || v > kLastUser) return false;
  number = static_cast<int16_t>(v);
  return true;
}

// "C:" from "C" or "c:"; empty when it is no drive letter.
std::string DriveOf(std::string drive) {
  // A bare letter gains its colon first: "c" becomes "c:" and then "C:"; "C:\" has three
  // characters and gives an empty result.
  if (drive.size() == 1) drive += ':';
  if (drive.size() != 2 || drive[1] != ':' || !std::isalpha(static_cast<unsigned char>(drive[0]))) return {};
  drive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
  return drive;
}

// The machine profile and the installation root of `drive` in it; false with the reason.
bool LoadMachine(const std::string& machineOption, const std::string& drive, MachineProfile& profile,
                 std::string& root, std::string& error) {
  // The profile comes from the --machine option or the environment variable; an empty path means
  // Locate failed and has already set `error`.
  const std::string machine = MachineProfile::Locate(machineOption, std::getenv(kMachineProfileVariable), error);
  if (machine.empty() || !profile.Load(machine, error)) return false;
  root = profile.RootPath(drive);
  // Both the root entry and the drive mapping are needed, because callers build paths as
  // drive\root\... and map them to the host through Paths().
  if (root.empty() || !profile.Paths().HasDrive(drive[0])) {
    error = "il profilo macchina " + machine + " non indica la cartella dell'unita' " + drive +
            " ([Drives]) o la sua radice ([RootPath])";
    return false;
  }
  return true;
}

// Undoes the last run on a company of the machine profile's drive.
int UndoLastRun(const std::string& machineOption, const std::string& drive, const std::vector<std::string>& rest) {
  bool force = false;
  std::string company;
  // --force may stand before or after the company number; a second number is a usage error.
  for (const std::string& a : rest) {
    if (a == "--force") force = true;
    else if (company.empty()) company = a;
    else return Usage("undo-last-run vuole un solo numero di azienda, non anche '" + a + "'");
  }
  // Accepts one to five digits and not zero, so "00000" is refused by the strtol check.
  if (company.empty() || company.size() > 5 || company.find_first_not_of("0123456789") != std::string::npos ||
      std::strtol(company.c_str(), nullptr, 10) < 1)
    return Usage("undo-last-run vuole il numero d'archivio di un'azienda, da 1 a 99999");
  // Left-pads to five digits, "42" giving "00042", the company's archive folder name.
  company = std::string(5 - company.size(), '0') + company;

  std::string error, root;
  MachineProfile profile;
  if (!LoadMachine(machineOption, drive, profile, root, error)) return Failed(error);
  // The Windows-style path of the company folder and of the lock folder are turned into host paths
  // by the profile's drive mapping.
  const std::string folder = profile.Paths().Host(drive + "\\" + root + "\\2024\\IMP-2024\\ARCHIVI\\" + company);
  const std::string locks = profile.Paths().Host(drive + "\\" + root + "\\Utenti\\Lock");

  // Archives on a server: their rows and locks are in the database, the registers in the folder.
  const bool server = profile.Engine() == ArchiveEngine::kPostgres;
  // On a server the rows live in the database and the registers in the folder, so the store needs
  // both; otherwise the folder alone holds the archives.
  std::unique_ptr<CompanyArchiveStore> store;
  if (server) store = std::make_unique<PgArchiveStore>(folder, profile.DatabaseConnection(), company);
  else store = std::make_unique<FolderArchiveStore>(folder);
  RunSnapshots snapshots(*store, UndoFolderOf(folder));
  std::string message;
  // The callback lists declaration locks still held on the company, from the database or from the
  // lock folder according to the back end, and UndoLastRun refuses when there are any.
  const RunSnapshots::Undo result = snapshots.UndoLastRun(
      [&] {
        return server ? HeldDeclarationLocksOnServer(profile.DatabaseConnection(), company)
                      : HeldDeclarationLocks(locks, company);
      },
      force, message);
  // Only kDone ends with status 0; every other outcome prints its message as a failure.
  if (result == RunSnapshots::Undo::kDone) {
    std::cout << Cp1252ToUtf8(message) << "\n";
    return kOk;
  }
  return Failed(message);
}

// Host path of the catalogue named by the machine profile.
std::string CatalogueFromMachine(const std::string& machineOption, const std::string& drive, std::string& error) {
  MachineProfile profile;
  std::string root;
  if (!LoadMachine(machineOption, drive, profile, root, error)) return {};
  return UserCatalogue::CataloguePath(profile.Paths(), drive + "\\" + root);
}

// explicit_bzero overwrites the bytes in a way the compiler may not drop; clear() alone would
// leave the secret in the buffer.
void Wipe(std::string& secret) {
  if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

// The prompt goes to stderr so stdout carries only results; echo is switched off only when stdin
// is a terminal.
bool ReadLineNoEcho(const char* prompt, std::string& line) {
  std::fprintf(stderr, "%s", prompt);
  std::fflush(stderr);
  termios old = {};
  bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
  if (tty) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  bool ok = static_cast<bool>(std::getline(std::cin, line));
  // The old settings are put back even when getline fails, and a newline is printed because the
  // user's Enter was not echoed.
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::fprintf(stderr, "\n");
  }
  return ok;
}

// On a terminal the password is asked twice and must match; from a pipe one line is read with no
// prompt.
bool ReadPassword(std::string& password, std::string& error) {
  if (isatty(STDIN_FILENO)) {
    std::string again;
    if (!ReadLineNoEcho("Nuova password: ", password) || !ReadLineNoEcho("Ripeterla: ", again)) {
      error = "nessuna password letta";
      return false;
    }
    bool same = password == again;
    Wipe(again);
    if (!same) {
      Wipe(password);
      error = "le due password sono diverse";
      return false;
    }
  } else if (!std::getline(std::cin, password)) {
    error = "nessuna password sullo standard input";
    return false;
  }
  // Drops a trailing carriage return from Windows line endings before the length check, so
  // "abcdefg\r" counts 7 characters and is refused.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.size() < kMinPasswordLength) {
    Wipe(password);
    error = "la password deve avere almeno " + std::to_string(kMinPasswordLength) + " caratteri";
    return false;
  }
  return true;
}

int ListUsers(UserCatalogue& cat) {
  std::printf("%-6s %-20s %-16s %-9s %s\n", "NUMERO", "NOME", "ALIAS", "PASSWORD", "PROGRAMMI");
  for (const auto& u : cat.ListUsers()) {
    std::string programs;
    // Joins the titles the user may run with commas, empty when the user has none.
    for (const auto& t : cat.RightsOf(u.Number)) programs += (programs.empty() ? "" : ",") + t;
    std::printf("%-6d %-20s %-16s %-9s %s\n", u.Number, Cp1252ToUtf8(u.name).c_str(),
                Cp1252ToUtf8(u.Alias).c_str(), u.HasPassword ? "impostata" : "assente", programs.c_str());
  }
  return kOk;
}

int ListPrograms(UserCatalogue& cat) {
  auto all = cat.GetAllPrograms();
  // A null list means the catalogue could not be read; its last error explains why.
  if (!all) return Failed(cat.LastError());
  std::printf("%-8s %-4s %-4s %-6s %-6s %-28s %-12s %s\n", "TITOLO", "PROC", "ANNO", "UNITA'", "ARCH.", "PERCORSO",
              "FILE", "NOME");
  for (const auto& p : *all) {
    std::printf("%-8s %-4d %-4d %-6s %-6s %-28s %-12s %s\n", p.Title().c_str(), p.Procedure, p.YearIndex,
                p.Drive.c_str(), p.ArchiveDrive.c_str(), Cp1252ToUtf8(p.CompletePath).c_str(),
                Cp1252ToUtf8(p.FileName).c_str(), Cp1252ToUtf8(p.name).c_str());
  }
  return kOk;
}

// Byte-wise comparison ignoring case, so "rossi" and "ROSSI" count as the same name.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Adds a user, saying in a sentence when the number or the name is taken.
int AddUser(UserCatalogue& cat, int16_t number, const std::vector<std::string>& rest) {
  SeedUser u;
  u.Number = number;
  // rest[0] is the number already parsed, rest[1] the name, rest[2] the optional alias; both are
  // stored as Windows-1252.
  u.Name = Utf8ToCp1252(rest[1]);
  if (rest.size() == 3) u.Alias = Utf8ToCp1252(rest[2]);
  if (u.Name.empty()) return Failed("il nome dell'utente non puo' essere vuoto");
  // Checking number and name here lets the refusal name the user who already holds them, instead
  // of a bare catalogue error.
  for (const CatalogueUser& other : cat.ListUsers(true)) {
    if (other.Number == number)
      return Failed("il numero " + std::to_string(number) + " e' gia' dell'utente " + other.name);
    if (SameName(other.name, u.Name))
      return Failed("il nome " + u.Name + " e' gia' dell'utente " + std::to_string(other.Number));
  }
  if (!cat.AddUser(u)) return Failed(cat.LastError());
  std::cout << "utente " << number << " " << rest[1] << " aggiunto\n";
  return kOk;
}

int SetPassword(UserCatalogue& cat, int16_t number) {
  // The user must exist before any prompt, so nobody types a password for a missing number.
  if (!cat.GetUserByNumber(number)) return Failed(cat.LastError());
  std::string password, error;
  if (!ReadPassword(password, error)) return Failed(error);
  bool ok = cat.SetPassword(number, password);
  // Wiped whether or not the catalogue accepted it.
  Wipe(password);
  if (!ok) return Failed(cat.LastError());
  std::cout << "password dell'utente " << number << " impostata\n";
  return kOk;
}

int GrantOrRevoke(UserCatalogue& cat, bool grant, int16_t number, const std::string& title) {
  if (!cat.GetUserByNumber(number)) return Failed(cat.LastError());
  // One call path for both commands: `grant` picks Grant or Revoke, and the user check above gives
  // a clear error for an unknown number.
  if (!(grant ? cat.Grant(number, title) : cat.Revoke(number, title))) return Failed(cat.LastError());
  std::cout << "programma " << title << (grant ? " concesso all'" : " tolto all'") << "utente " << number << "\n";
  return kOk;
}

int Init(const std::string& cataloguePath) {
  std::string error;
  if (!UserCatalogue::Create(cataloguePath, CatalogueSeed{}, error)) return Failed(error);
  std::cout << "catalogo utenti " << cataloguePath << " creato\n";
  return kOk;
}

// The commands on the catalogue, with the number of arguments each takes.
struct CatalogueCommand {
  const char* name;
  std::size_t minArgs, maxArgs;
  const char* form;
};
// undo-last-run is not listed: main dispatches it before this table, because it needs the machine
// profile rather than the catalogue.
constexpr CatalogueCommand kCommands[] = {
    {"init", 0, 0, "init"},
    {"users", 0, 0, "users"},
    {"programs", 0, 0, "programs"},
    {"add-user", 2, 3, "add-user NUMERO NOME [ALIAS]"},
    {"set-password", 1, 1, "set-password NUMERO (la password non si da' mai sulla riga di comando)"},
    {"grant", 2, 2, "grant NUMERO TITOLO"},
    {"revoke", 2, 2, "revoke NUMERO TITOLO"},
};

int RunCatalogueCommand(const CatalogueCommand& command, const std::string& cataloguePath,
                        const std::vector<std::string>& rest) {
  const std::string name = command.name;
  if (rest.size() < command.minArgs || rest.size() > command.maxArgs) return Usage("uso: " + std::string(command.form));
  int16_t number = 0;
  // Every command that takes arguments has the user number first, so it is parsed whenever any
  // argument is required.
  if (command.minArgs > 0 && !ParseNumber(rest[0], number))
    return Usage("il numero utente deve essere da " + std::to_string(kFirstUser) + " a " + std::to_string(kLastUser) +
                 " (dal " + std::to_string(kFirstTemporaryUserNumber) +
                 " in su sono riservati agli utenti temporanei), non '" + rest[0] + "'");
  // init runs before the catalogue is opened, since the file does not exist yet.
  if (name == "init") return Init(cataloguePath);
  PathMap none;
  // The path is already a host path, so the catalogue is opened with an empty path map.
  UserCatalogue cat(none);
  if (!cat.OpenHost(cataloguePath)) return Failed(cat.LastError());
  if (name == "users") return ListUsers(cat);
  if (name == "programs") return ListPrograms(cat);
  if (name == "add-user") return AddUser(cat, number, rest);
  if (name == "set-password") return SetPassword(cat, number);
  // Only grant and revoke reach here, both with rest[1] as the program title.
  return GrantOrRevoke(cat, name == "grant", number, rest[1]);
}

// Values from 256 on cannot clash with short option letters such as 'h' that getopt_long also
// returns.
enum LongOnly { kCatalogue = 256, kMachine, kDrive, kVersion };

// getopt_long needs the table to end in an all-zero entry.
const option kOptions[] = {
    {"catalogue", required_argument, nullptr, kCatalogue}, {"machine", required_argument, nullptr, kMachine},
    {"drive", required_argument, nullptr, kDrive},         {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},           {nullptr, 0, nullptr, 0},
};

struct GlobalOptions {
  // With no --drive, the catalogue and archives are looked for on drive C:.
  std::string cataloguePath, machine, drive = "C:";
};

// Reads the options before the command ("+": the command's own arguments are left alone).
// -1 to go on, else the exit status.
int ParseOptions(int argc, char** argv, GlobalOptions& options) {
  // opterr=0 silences getopt's own messages; "+" stops at the command word, and the leading ":"
  // makes a missing value return ':' rather than '?'.
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, "+:h", kOptions, nullptr)) != -1;) {
    const std::string value = optarg ? optarg : "";
    switch (c) {
      // Help and version end the program with status 0, which main returns because it is not
      // negative.
      case 'h': std::cout << kUsageText; return kOk;
      case kVersion: std::cout << "ctb2imp-admin " << CTB2IMP_VERSION << "\n"; return kOk;
      case kCatalogue: options.cataloguePath = value; break;
      case kMachine: options.machine = value; break;
      case kDrive:
        options.drive = DriveOf(value);
        if (options.drive.empty()) return Usage("l'unita' '" + value + "' non e' una lettera di unita' come C:");
        break;
      // argv[optind - 1] is the option just rejected, so the message names it as typed.
      case ':': return Usage(std::string("l'opzione ") + argv[optind - 1] + " vuole un valore");
      default: return Usage(std::string("opzione sconosciuta ") + argv[optind - 1]);
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  GlobalOptions options;
  // Any status of zero or more is final; -1 means the options allow a command to follow.
  if (const int status = ParseOptions(argc, argv, options); status >= 0) return status;
  if (optind >= argc) return Usage("nessun comando indicato");
  const std::string command = argv[optind];
  // Everything after the command word goes to the command untouched.
  const std::vector<std::string> rest(argv + optind + 1, argv + argc);
  if (command == "undo-last-run") return UndoLastRun(options.machine, options.drive, rest);

  const auto known = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [&](const CatalogueCommand& c) { return command == c.name; });
  if (known == std::end(kCommands)) return Usage("comando sconosciuto " + command);
  // An explicit --catalogue path skips the machine profile entirely.
  if (options.cataloguePath.empty()) {
    std::string error;
    options.cataloguePath = CatalogueFromMachine(options.machine, options.drive, error);
    if (options.cataloguePath.empty()) return Failed(error);
  }
  return RunCatalogueCommand(*known, options.cataloguePath, rest);
}
