/*
 * Runs a read-only survey of the setup that a run needs, writing one line per check through a
 * CheckList, which remembers whether any check failed. RunConfigurationCheck first locates, loads
 * and vets the machine profile, and stops with 1 if that fails. It then parses the fields into a
 * QUORVA_, applies the profile's root path for the archive drive, and runs the checks in a fixed
 * order. The catalogue, company and table-database checks run only when the installation check
 * passed; the drive, printer, server and export-folder checks always run. Every SQLite file is
 * read through ReadOnlyQuery, so nothing is created or written beside it.
 */
#include "startup/ConfigurationCheck.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "platform/MachineProfile.h"
#include "platform/PgConnectionText.h"
#include "platform/ProfileFile.h"
#include "recordengine/FolderDatabase.h"
#include "startup/ExportFolderSurvey.h"
#include "startup/QUORVA_.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

// Prints the checks and remembers whether one failed.
class CheckList {
 public:
  // Keeps a reference to `out`, so the stream must outlive the list.
  explicit CheckList(std::ostream& out) : out_(out) {}
  void Pass(const std::string& what) { out_ << "OK      " << what << "\n"; }
  // Only Fail sets failed_ and nothing clears it, so a single failure anywhere makes the whole
  // check return 1.
  void Fail(const std::string& what, const std::string& fix) {
    out_ << "ERRORE  " << what << ": " << fix << "\n";
    failed_ = true;
  }
  // Not checked: said, not counted as a failure.
  void Skip(const std::string& what, const std::string& why) { out_ << "--      " << what << ": " << why << "\n"; }
  bool Failed() const { return failed_; }

 private:
  std::ostream& out_;
  bool failed_ = false;
};

// The URI that opens an SQLite file without writing beside it: a file in use (its WAL there)
// read-only as it is, one at rest as immutable, which leaves no -wal or -shm file behind.
std::string ReadOnlyUri(const std::string& hostPath) {
  // With the error_code overload, an unreadable or missing path gives false instead of throwing;
  // the "-wal" file beside the database alone decides between ro and immutable.
  std::error_code ec;
  const bool inUse = fs::exists(hostPath + "-wal", ec);
  std::string uri = "file:";
  // Percent-encodes every byte outside letters, digits and "/-_.~", so that a space, '?', '#' or
  // '%' in the path is not read as URI syntax. Example: "/srv/a b.db" becomes
  // "file:/srv/a%20b.db".
  for (unsigned char c : hostPath) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      // Three characters "%XX" plus the terminator; %02X of an unsigned char (0 to 255) is always
      // exactly two hex digits.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  // Example: "/srv/utenti.db" with "/srv/utenti.db-wal" present gives
  // "file:/srv/utenti.db?mode=ro".
  return uri + (inUse ? "?mode=ro" : "?immutable=1");
}

// Runs `query` on the SQLite file at `hostPath`, opened read-only; the first column of the
// first row as text in `value`. Empty on success, else what went wrong.
std::string ReadOnlyQuery(const std::string& hostPath, const std::string& query, std::string& value) {
  std::error_code ec;
  // Tested before opening, so an empty path, a directory or a missing file is reported as "non
  // esiste" rather than as an SQLite error.
  if (!fs::is_regular_file(hostPath, ec)) return hostPath + " non esiste";
  sqlite3* db = nullptr;
  std::string problem;
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
  // SQLITE_OPEN_URI is what makes SQLite honour the "file:" form and its mode/immutable parameter.
  // On failure db may still hold a handle carrying the message, and the close below runs on both
  // branches.
  if (sqlite3_open_v2(ReadOnlyUri(hostPath).c_str(), &db, flags, nullptr) != SQLITE_OK) {
    problem = hostPath + ": " + (db ? sqlite3_errmsg(db) : "non si apre");
  } else {
    // Waits up to two seconds for a writer's lock before a busy error counts as a problem.
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &q, nullptr) != SQLITE_OK) {
      problem = hostPath + ": " + sqlite3_errmsg(db);
    } else {
      // Only one step is taken. With no row (SQLITE_DONE) or a NULL first column, `value` is left
      // untouched and the result is still empty, i.e. success.
      const int step = sqlite3_step(q);
      if (step == SQLITE_ROW && sqlite3_column_text(q, 0))
        value = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
      else if (step != SQLITE_ROW && step != SQLITE_DONE)
        problem = hostPath + ": " + sqlite3_errmsg(db);
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return problem;
}

// The same location in its Windows form and its host form; `host` is empty when the path map gives
// no host path. Text shows "C:\X (/srv/x)", or only the Windows form when unmapped.
struct Place {
  std::string win, host;
  std::string Text() const { return host.empty() ? win : win + " (" + host + ")"; }
};

Place At(const MachineProfile& machine, const std::string& winPath) { return {winPath, machine.Paths().Host(winPath)}; }

// An empty host path counts as absent, so an unmapped path fails instead of being tested relative
// to the working directory.
bool IsFolder(const Place& p) {
  std::error_code ec;
  return !p.host.empty() && fs::is_directory(p.host, ec);
}
bool IsFile(const Place& p) {
  std::error_code ec;
  return !p.host.empty() && fs::is_regular_file(p.host, ec);
}

// Covers the same three fields as ProfileProblem in Main.cpp, but reports each field in turn
// instead of stopping at the first problem, and without that function's exception for field 2.
void CheckDrives(const MachineProfile& machine, const QUORVA_& run, CheckList& list) {
  const std::pair<int, const char*> drives[] = {
      {1, "field 1, the program drive"}, {2, "field 2, the archive drive"}, {3, "field 3, the export folder"}};
  for (const auto& [field, use] : drives) {
    const std::string& text = run.Field(field);
    // A field that is empty or does not start with a letter gets no line at all.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) continue;
    const std::string problem = machine.DriveProblem(text[0], use);
    const std::string what = "drive " + DriveOf(text) + " (campo " + std::to_string(field) + ")";
    if (problem.empty())
      list.Pass(what + " -> " + machine.Paths().DriveFolder(text[0]));
    else
      list.Fail(what, problem);
  }
}

// The installation: root of the archive drive, the program's folder and files.
bool CheckInstallation(const MachineProfile& machine, const QUORVA_& run, CheckList& list) {
  const std::string drive = run.ArchiveDriveFromLine;
  // Without a root path none of the paths below can be built, so the check fails and returns
  // false, which skips the three dependent checks.
  if (run.RootPath.empty()) {
    list.Fail("installazione del drive " + drive,
              "manca [RootPath] " + drive + "=CARTELLA nel profilo macchina " + machine.Origin());
    return false;
  }
  bool ok = true;
  // Both files are tested even when the first is missing, so each missing one gets its own line;
  // the pass line appears only when both files and the archive folder are present.
  for (const std::string& file : {std::string("\\MESSAGGI.XML"), std::string("\\TABTRAK.XML")}) {
    const Place p = At(machine, run.ProgramDrive + run.BasePath + file);
    if (!IsFile(p)) {
      list.Fail("installazione", p.Text() + " non esiste: reinstallare con ctb2imp-kit o correggere [Drives]");
      ok = false;
    }
  }
  const Place archivi = At(machine, drive + run.ArchiviPath);
  if (!IsFolder(archivi)) {
    list.Fail("installazione", "la cartella degli archivi " + archivi.Text() + " non esiste");
    ok = false;
  }
  if (ok) list.Pass("installazione " + At(machine, run.ProgramDrive + run.BasePath).Text());
  return ok;
}

void CheckCatalogue(const MachineProfile& machine, const QUORVA_& run, CheckList& list) {
  const Place file = At(machine, run.ArchiveDriveFromLine + "\\" + run.RootPath + "\\Utenti\\utenti.db");
  std::string users;
  // count(*) always yields one row, so on success `users` holds a number, possibly "0".
  std::string problem = ReadOnlyQuery(file.host, "SELECT count(*) FROM users WHERE temporary = 0", users);
  if (!problem.empty()) {
    list.Fail("catalogo utenti " + file.win, problem + " (crearlo con ctb2imp-admin init o ctb2imp-kit)");
    return;
  }
  // User number 0 means a start without a user, so the rights check is skipped.
  if (run.UserNumber != 0) {
    std::string granted;
    problem = ReadOnlyQuery(file.host,
                            "SELECT count(*) FROM users u JOIN rights r ON r.user_id = u.id JOIN programs p ON "
                            "p.id = r.program_id WHERE u.number = " +
                                std::to_string(run.UserNumber) + " AND p.title = 'VAR2024'",
                            granted);
    // Exactly "1" is required: "0" (no such user, or no VAR2024 right) fails, and so would a user
    // joined to more than one matching right.
    if (!problem.empty() || granted != "1") {
      list.Fail("catalogo utenti " + file.win, "l'utente " + std::to_string(run.UserNumber) +
                                                   " non esiste o non ha VAR2024 (ctb2imp-admin add-user, "
                                                   "grant " +
                                                   std::to_string(run.UserNumber) + " VAR2024)");
      return;
    }
  }
  list.Pass("catalogo utenti " + file.Text() + ", " + users + " utenti");
}

void CheckCompany(const MachineProfile& machine, const QUORVA_& run, CheckList& list) {
  const Place folder = At(machine, run.ArchiveDriveFromLine + run.CompanyPath());
  const std::string what = "archivi dell'azienda " + run.CompanyArchive;
  if (!IsFolder(folder)) {
    list.Fail(what, "la cartella " + folder.Text() + " non esiste (campo 4, o creare l'azienda con ctb2imp-kit)");
    return;
  }
  // For any engine other than SQLITE, the archives live on the server, so only the folder's
  // existence is checked.
  if (machine.DatabaseEngine() != "SQLITE") {
    list.Pass(what + ": cartella " + folder.Text() + " (archivi sul server)");
    return;
  }
  int files = 0;
  bool yearArchive = false;
  const std::string database = FolderDatabasePath(folder.host);
  std::error_code ec;
  // A missing folder database is not an error: the legacy .DAT files below may still supply the
  // archives.
  if (fs::exists(database, ec)) {
    std::string count, year;
    std::string problem = ReadOnlyQuery(database, "SELECT count(*) FROM files", count);
    if (problem.empty())
      problem = ReadOnlyQuery(database, "SELECT count(*) FROM files WHERE name = 'IMP001.DAT'", year);
    if (!problem.empty()) {
      list.Fail(what, problem);
      return;
    }
    files = std::atoi(count.c_str());
    // True only when exactly one row is named IMP001.DAT.
    yearArchive = year == "1";
  }
  // Archives of the earlier layout, one database per file, moved into the folder's at the first run.
  for (const auto& entry : fs::directory_iterator(folder.host, ec)) {
    if (entry.path().extension() != ".DAT") continue;
    std::string count;
    const std::string problem = ReadOnlyQuery(entry.path().string(), "SELECT count(*) FROM records", count);
    if (!problem.empty()) {
      list.Fail(what, problem);
      return;
    }
    ++files;
    yearArchive = yearArchive || entry.path().filename() == "IMP001.DAT";
  }
  // Example: a folder database with three files, none named IMP001.DAT, plus a readable legacy
  // IMP001.DAT gives files 4 and yearArchive true, so the check passes with "4 archivi leggibili".
  if (files == 0 || !yearArchive)
    list.Fail(what, "IMP001.DAT non esiste in " + folder.Text() + " (l'archivio dell'anno manca)");
  else
    list.Pass(what + ": " + std::to_string(files) + " archivi leggibili in " + folder.Text());
}

void CheckTableDatabase(const MachineProfile& machine, const QUORVA_& run, CheckList& list) {
  const Place config = At(machine, run.ArchiveDriveFromLine + "\\" + run.RootPath + "\\ServerConfig.ini");
  const std::string what = "database delle tabelle";
  if (!IsFile(config)) {
    list.Fail(what, config.Text() + " non esiste");
    return;
  }
  // [Instance] Name= names the section that holds TipoSql= and Database=.
  const std::string instance = ReadProfileString(config.host, "Instance", "Name");
  const std::string kind = ReadProfileString(config.host, instance, "TipoSql");
  // Only an SQLite table database is opened; any other kind is reported as skipped, which does not
  // count as a failure.
  if (kind != "SQLITE") {
    list.Skip(what, "TipoSql=" + kind + " in " + config.Text() + ": la connessione ODBC non viene provata");
    return;
  }
  const Place db = At(machine, ReadProfileString(config.host, instance, "Database"));
  std::string regions;
  const std::string problem =
      ReadOnlyQuery(db.host, "SELECT count(*) FROM sqlite_master WHERE type = 'table'", regions);
  // An SQLite file with no tables fails like an unreadable one, and both name the profile entry to
  // correct.
  if (!problem.empty() || regions == "0")
    list.Fail(what, (problem.empty() ? db.Text() + " non ha tabelle" : problem) + " (voce [" + instance +
                        "] Database= di " + config.Text() + ")");
  else
    list.Pass(what + " " + db.Text());
}

void CheckServer(const MachineProfile& machine, CheckList& list) {
  // Prints nothing unless the profile selects the PostgreSQL archive engine.
  if (machine.Engine() != ArchiveEngine::kPostgres) return;
  const std::string conninfo = machine.DatabaseConnection();
  // The printed text masks the password; the unmasked conninfo is what is used to connect.
  const std::string what = "server PostgreSQL " + MaskPgPassword(conninfo);
  PGconn* c = PQconnectdb(conninfo.c_str());
  if (PQstatus(c) == CONNECTION_OK) {
    list.Pass(what);
  } else {
    std::string reason = PQerrorMessage(c);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    list.Fail(what, reason + " (voce [Database] Connection= di " + machine.Origin() + "; password in ~/.pgpass)");
  }
  PQfinish(c);
}

void CheckExportFolder(const MachineProfile& machine, const QUORVA_& run, CheckList& list) {
  // No export folder in field 3 means this check gets no line.
  if (run.Field(3).empty()) return;
  const ExportFolderSurvey survey = SurveyExportFolder(machine.Paths(), run.SourceFile(""));
  const std::string what = "cartella di esportazione " + Place{survey.WinFolder, survey.HostFolder}.Text();
  // Any nonzero count passes even when some files are missing, e.g. "3 file di 12"; only a count
  // of zero fails.
  if (survey.FilesFound == 0)
    list.Fail(what, survey.FolderExists ? "nessuno dei file di esportazione" : "la cartella non esiste");
  else
    list.Pass(what + ": " + std::to_string(survey.FilesFound) + " file di " + std::to_string(survey.FilesExpected));
}

}  // namespace

int RunConfigurationCheck(const std::string& machineOption, const char* environmentValue,
                          const std::string& commandText, std::ostream& out) {
  CheckList list(out);
  std::string error;
  const std::string file = MachineProfile::Locate(machineOption, environmentValue, error);
  MachineProfile machine;
  if (file.empty() || !machine.Load(file, error)) {
    list.Fail("profilo macchina", error);
    return 1;
  }
  if (const std::string problem = machine.Unusable(); !problem.empty()) {
    list.Fail("profilo macchina", problem);
    return 1;
  }
  list.Pass("profilo macchina " + file);

  QUORVA_ run;
  // With no fields given, "C C" is parsed, so drive C serves as both the program and the archive
  // drive.
  run.TakeCommandLine(commandText.empty() ? "C C" : commandText);
  CheckDrives(machine, run, list);
  if (machine.HasDefaultPrinter())
    list.Pass("stampante predefinita " + machine.DefaultPrinter());
  else
    list.Fail("stampante predefinita", "manca [Printer] Default=NOME nel profilo macchina " + file);

  // The profile's [RootPath] for the archive drive replaces the run's root path only when it is
  // non-empty; otherwise CheckInstallation sees whatever TakeCommandLine set.
  const std::string root = machine.RootPath(run.ArchiveDriveFromLine);
  if (!root.empty()) run.SetRootPath(root);
  if (CheckInstallation(machine, run, list)) {
    CheckCatalogue(machine, run, list);
    CheckCompany(machine, run, list);
    CheckTableDatabase(machine, run, list);
  }
  CheckServer(machine, list);
  CheckExportFolder(machine, run, list);
  return list.Failed() ? 1 : 0;
}

}  // namespace ctb
