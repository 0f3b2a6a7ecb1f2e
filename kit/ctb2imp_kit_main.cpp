// ctb2imp-kit: writes a complete installation of ctb2imp into a folder.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/Kit.h"
#include "kit/PgDatabase.h"
#include "kit/SampleExports.h"

namespace {

const char kUsage[] =
    "Usage: ctb2imp-kit --root DIR [options]\n"
    "Writes into DIR a complete installation of ctb2imp: the machine profile DIR/machine.ini,\n"
    "the drive folder, the folders of the year 2024, the descriptor sets IMP and TCO, their field\n"
    "vectors, MESSAGGI.XML, TABTRAK.XML and LASTVER.INI, ServerConfig.ini with the table database\n"
    "of the regions and provinces, the user catalogue (user 1 ADMIN, user 2 OPERATORE) with\n"
    "DrvUte.ini and drvArc.ini, and the export files of a demo company in the folder\n"
    "\\EXPORT DEMO of the drive. Files of an earlier run are replaced.\n"
    "Run ctb2imp with --machine DIR/machine.ini to use it.\n"
    "\n"
    "Options:\n"
    "  --root DIR        folder to write into (required; created when missing)\n"
    "  --drive LETTER    drive of the programs and archives (default C)\n"
    "  --root-path NAME  installation root folder on the drive (default ZEFIR-STD)\n"
    "  --company NNNNN   company archive folder to create (default 00001)\n"
    "  --printer NAME    default printer of the machine (default PDF)\n"
    "  --no-printer      the machine has no default printer\n"
    "  --build N         build number written into LASTVER.INI (default 1)\n"
    "  --no-samples      do not write the demo company's export files\n"
    "  --postgres CONN   keep the company archives on a PostgreSQL server (libpq connection\n"
    "                    string such as \"service=ctb2imp\" or \"host=db dbname=MRSTUDIO-X\"; the\n"
    "                    password comes from ~/.pgpass or PGPASSWORD); the database is created\n"
    "                    when missing\n"
    "  --grant ROLE      with --postgres: give ROLE what a transfer needs (rows of the tables,\n"
    "                    sequences, functions; no right to create) and print the GRANT lines\n"
    "  --upgrade-database  with --postgres and without --root: bring the database of an earlier\n"
    "                    kit up to date (catalogue, typed columns as numeric and date with their\n"
    "                    field descriptions) without losing a row; with --grant, grant too\n"
    "  --help            this text\n";

bool ParseInt(const std::string& s, int& out) {
  if (s.empty() || s.size() > 6) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  out = std::atoi(s.c_str());
  return true;
}

void PrintGrants(const ctb::kit::KitOptions& options) {
  std::vector<std::string> grants;
  ctb::kit::GrantRunRights(options.postgres, options.grantRole, false, grants);
  for (const std::string& g : grants) std::printf("%s;\n", g.c_str());
}

// --upgrade-database: the database of an earlier kit brought up to date, nothing else written.
int UpgradeDatabase(const ctb::kit::KitOptions& options, const std::string& root) {
  if (options.postgres.empty() || !root.empty()) {
    std::fprintf(stderr, "ctb2imp-kit: --upgrade-database takes --postgres CONN and no --root\n\n%s", kUsage);
    return 2;
  }
  std::string err = ctb::kit::CheckOptions(options);
  if (err.empty()) err = ctb::kit::InstallPgCatalogue(options.postgres);
  if (err.empty()) err = ctb::kit::UpgradeTypedColumns(options.postgres);
  std::vector<std::string> grants;
  if (err.empty() && !options.grantRole.empty())
    err = ctb::kit::GrantRunRights(options.postgres, options.grantRole, true, grants);
  if (!err.empty()) {
    std::fprintf(stderr, "ctb2imp-kit: %s\n", err.c_str());
    return 1;
  }
  for (const std::string& g : grants) std::printf("%s;\n", g.c_str());
  std::printf("Database up to date\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ctb::kit::KitOptions options;
  std::string root;
  bool upgrade = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--root" && value(v)) {
      root = v;
    } else if (arg == "--drive" && value(v) && v.size() == 1) {
      options.drive = v[0];
    } else if (arg == "--root-path" && value(v)) {
      options.rootPath = v;
    } else if (arg == "--company" && value(v)) {
      options.company = v;
    } else if (arg == "--printer" && value(v)) {
      options.printer = v;
    } else if (arg == "--postgres" && value(v)) {
      options.postgres = v;
    } else if (arg == "--grant" && value(v)) {
      options.grantRole = v;
    } else if (arg == "--upgrade-database") {
      upgrade = true;
    } else if (arg == "--no-samples") {
      options.sampleExports = false;
    } else if (arg == "--no-printer") {
      options.printer.clear();
    } else if (arg == "--build" && value(v) && ParseInt(v, options.build)) {
    } else {
      std::fprintf(stderr, "ctb2imp-kit: unusable argument '%s'\n\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  if (upgrade) return UpgradeDatabase(options, root);
  if (root.empty()) {
    std::fprintf(stderr, "ctb2imp-kit: --root DIR is required\n\n%s", kUsage);
    return 2;
  }
  const std::string err = ctb::kit::WriteInstallation(root, options);
  if (!err.empty()) {
    std::fprintf(stderr, "ctb2imp-kit: %s\n", err.c_str());
    return 1;
  }
  if (!options.grantRole.empty()) PrintGrants(options);
  const auto paths = ctb::kit::PathsOf(root, options);
  std::printf("Installation written: %s\n", paths.machineIni.string().c_str());
  if (options.sampleExports)
    std::printf("Sample export files: %s (command-line field 3: %s)\n",
                ctb::kit::SampleExportHostDir(root, options).string().c_str(),
                ctb::kit::SampleExportField(options).c_str());
  return 0;
}
