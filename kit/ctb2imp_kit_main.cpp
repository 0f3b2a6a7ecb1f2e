// ctb2imp-kit: writes a complete installation of ctb2imp into a folder.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/Kit.h"
#include "kit/PgDatabase.h"
#include "kit/SampleExports.h"
#include "kit/UserCatalogueKit.h"

namespace {

// Exit statuses, matching the last line of kUsageText.
constexpr int kOk = 0, kFailed = 1, kUsage = 2;

const char kUsageText[] =
    "Usage: ctb2imp-kit --root DIR [options]\n"
    "Writes into DIR a complete installation of ctb2imp: the machine profile DIR/machine.ini,\n"
    "the drive folder, the folders of the year 2024, the descriptor sets IMP and TCO, their field\n"
    "vectors, MESSAGGI.XML, TABTRAK.XML and LASTVER.INI, ServerConfig.ini with the table database\n"
    "of the regions and provinces, the user catalogue (user 1 ADMIN, user 2 OPERATORE, both\n"
    "without a password) with DrvUte.ini and drvArc.ini, and the export files of a demo company\n"
    "in the folder \\EXPORT DEMO of the drive. An existing user catalogue or machine profile is\n"
    "replaced only with --force; the other files of an earlier run are replaced.\n"
    "Run ctb2imp with --machine DIR/machine.ini to use it.\n"
    "\n"
    "Options:\n"
    "  -r, --root DIR        folder to write into (required; created when missing)\n"
    "  -f, --force           replace the user catalogue (its users and password hashes) and the\n"
    "                        machine profile of an installation already in DIR\n"
    "      --drive LETTER    drive of the programs and archives (default C)\n"
    "      --root-path NAME  installation root folder on the drive (default ZEFIR-STD)\n"
    "      --company NNNNN   company archive folder to create (default 00001)\n"
    "      --printer NAME    default printer of the machine (default PDF)\n"
    "      --no-printer      the machine has no default printer\n"
    "      --build N         build number written into LASTVER.INI (default 1)\n"
    "      --no-samples      do not write the demo company's export files\n"
    "      --postgres CONN   keep the company archives on a PostgreSQL server (libpq connection\n"
    "                        string such as \"service=ctb2imp\" or \"host=db dbname=MRSTUDIO-X\"; the\n"
    "                        password comes from ~/.pgpass or PGPASSWORD); the database is created\n"
    "                        when missing\n"
    "      --grant ROLE      with --postgres: give ROLE what a transfer needs (rows of the tables,\n"
    "                        sequences, functions; no right to create) and print the GRANT lines\n"
    "      --upgrade-database  with --postgres and without --root: bring the database of an\n"
    "                        earlier kit up to date (catalogue, typed columns as numeric and date\n"
    "                        with their field descriptions) without losing a row; with --grant,\n"
    "                        grant too\n"
    "  -h, --help            this text\n"
    "      --version         the version of ctb2imp-kit\n"
    "\n"
    "Exit status: 0 written, 1 not written (the message says why), 2 unusable command line.\n";

// Prints the problem and a hint to stderr and returns kUsage, so a caller can return its result
// directly.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "ctb2imp-kit: %s\nTry 'ctb2imp-kit --help'.\n", problem.c_str());
  return kUsage;
}

// Accepts only 1 to 6 decimal digits, so atoi cannot overflow and signs or spaces are refused.
// "42" gives 42, while "-1" and "1234567" fail and leave out unchanged.
bool ParseInt(const std::string& s, int& out) {
  if (s.empty() || s.size() > 6) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  out = std::atoi(s.c_str());
  return true;
}

// Options with no short letter get values from 256 up, above any char, so what getopt_long returns
// for them cannot be taken for 'r', 'f', 'h' or ':'.
enum LongOnly { kDrive = 256, kRootPath, kCompany, kPrinter, kNoPrinter, kBuild, kNoSamples, kPostgres, kVersion,
                kGrant, kUpgrade };

// The option table read by getopt_long; the all-zero entry ends it.
const option kOptions[] = {
    {"root", required_argument, nullptr, 'r'},       {"force", no_argument, nullptr, 'f'},
    {"help", no_argument, nullptr, 'h'},             {"version", no_argument, nullptr, kVersion},
    {"drive", required_argument, nullptr, kDrive},   {"root-path", required_argument, nullptr, kRootPath},
    {"company", required_argument, nullptr, kCompany}, {"printer", required_argument, nullptr, kPrinter},
    {"no-printer", no_argument, nullptr, kNoPrinter}, {"build", required_argument, nullptr, kBuild},
    {"no-samples", no_argument, nullptr, kNoSamples}, {"postgres", required_argument, nullptr, kPostgres},
    {"grant", required_argument, nullptr, kGrant},   {"upgrade-database", no_argument, nullptr, kUpgrade},
    {nullptr, 0, nullptr, 0},
};

// Reads the command line into `options` and `root`. -1 to go on, else the exit status.
int ParseCommandLine(int argc, char** argv, ctb::kit::KitOptions& options, std::string& root, bool& upgrade) {
  // opterr = 0 stops getopt's own messages. The leading ':' in the short option string makes a
  // missing value return ':' instead of '?', so each case reaches Usage with its own text.
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":r:fh", kOptions, nullptr)) != -1;) {
    // optarg is null for options without a value, so value is then empty.
    const std::string value = optarg ? optarg : "";
    switch (c) {
      case 'h': std::fputs(kUsageText, stdout); return kOk;
      case kVersion: std::printf("ctb2imp-kit %s\n", CTB2IMP_VERSION); return kOk;
      case 'r': root = value; break;
      case 'f': options.force = true; break;
      case kDrive:
        if (value.size() != 1) return Usage("--drive needs one letter, not '" + value + "'");
        options.drive = value[0];
        break;
      case kRootPath: options.rootPath = value; break;
      case kCompany: options.company = value; break;
      case kPrinter: options.printer = value; break;
      // Options are applied in order, so when --no-printer and --printer are both given, the later
      // one wins.
      case kNoPrinter: options.printer.clear(); break;
      case kBuild:
        if (!ParseInt(value, options.build)) return Usage("--build needs a number, not '" + value + "'");
        break;
      case kNoSamples: options.sampleExports = false; break;
      case kPostgres: options.postgres = value; break;
      case kGrant: options.grantRole = value; break;
      case kUpgrade: upgrade = true; break;
      case ':': return Usage(std::string("option ") + argv[optind - 1] + " needs a value");
      // Every other return, such as '?' for an unknown option, ends here.
      default: return Usage(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  // Any argument left after the options is refused.
  if (optind < argc) return Usage(std::string("unexpected argument '") + argv[optind] + "'");
  // The upgrade works on the PostgreSQL database alone, so it needs --postgres and refuses --root.
  // Every other run needs --root.
  if (upgrade && (options.postgres.empty() || !root.empty()))
    return Usage("--upgrade-database takes --postgres CONN and no --root");
  if (!upgrade && root.empty()) return Usage("--root DIR is required");
  // -1 is not an exit status, so main tells "go on" apart from kOk, kFailed and kUsage by testing
  // status >= 0.
  return -1;
}

void PrintGrants(const ctb::kit::KitOptions& options) {
  std::vector<std::string> grants;
  ctb::kit::GrantRunRights(options.postgres, options.grantRole, false, grants);
  // Each collected GRANT line is printed with a closing semicolon.
  for (const std::string& g : grants) std::printf("%s;\n", g.c_str());
}

// --upgrade-database: the database of an earlier kit brought up to date, nothing else written.
int UpgradeDatabase(const ctb::kit::KitOptions& options) {
  // Each step runs only while err is empty. So a failed option check stops the catalogue install,
  // and the grant lines are printed only when every step has succeeded.
  std::string err = ctb::kit::CheckOptions(options);
  if (err.empty()) err = ctb::kit::InstallPgCatalogue(options.postgres);
  if (err.empty()) err = ctb::kit::UpgradeTypedColumns(options.postgres);
  std::vector<std::string> grants;
  if (err.empty() && !options.grantRole.empty())
    err = ctb::kit::GrantRunRights(options.postgres, options.grantRole, true, grants);
  if (!err.empty()) {
    std::fprintf(stderr, "ctb2imp-kit: %s\n", err.c_str());
    return kFailed;
  }
  for (const std::string& g : grants) std::printf("%s;\n", g.c_str());
  std::printf("Database up to date\n");
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  ctb::kit::KitOptions options;
  std::string root;
  bool upgrade = false;
  // A status of 0 or more (help, version or an unusable command line) ends the run at once.
  if (const int status = ParseCommandLine(argc, argv, options, root, upgrade); status >= 0) return status;
  // The upgrade writes no installation files.
  if (upgrade) return UpgradeDatabase(options);
  const std::string err = ctb::kit::WriteInstallation(root, options);
  if (!err.empty()) {
    std::fprintf(stderr, "ctb2imp-kit: %s\n", err.c_str());
    return kFailed;
  }
  // Grant lines are printed only after the installation has been written.
  if (!options.grantRole.empty()) PrintGrants(options);
  const auto paths = ctb::kit::PathsOf(root, options);
  std::printf("Installation written: %s\n", paths.machineIni.string().c_str());
  // SampleExportField gives the folder in its command-line form, with "~" for the space, next to
  // the host folder.
  if (options.sampleExports)
    std::printf("Sample export files: %s (command-line field 3, quoted for the shell: '%s')\n",
                ctb::kit::SampleExportHostDir(root, options).string().c_str(),
                ctb::kit::SampleExportField(options).c_str());
  // ADMIN is seeded without a password, so the message names the catalogue path and user number to
  // pass to ctb2imp-admin.
  std::printf("User %d ADMIN has no password: set one with\n"
              "  ctb2imp-admin --catalogue '%s' set-password %d\n",
              ctb::kit::kAdminUser, ctb::kit::UserCataloguePath(root, options).c_str(), ctb::kit::kAdminUser);
  return kOk;
}
