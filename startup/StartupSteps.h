// What the start-up and the close-down of a run ask of the modules that come after them
// (user-management session, table update, progress window, descriptors and areas, database
// connection, report, the declaration loop). Every member has a neutral default; the real run
// overrides them all, a test only those it watches.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "startup/QUORVA_.h"

namespace ctb {

class Lib_UTIWIN2;
class MachineProfile;
class MessageBoxSink;
class PathMap;

class StartupSteps {
 public:
  virtual ~StartupSteps() = default;

  // Entry point.
  virtual void LoadHostForm() {}    // hidden host form FrmRidotto
  virtual void UnloadHostForm() {}
  virtual void CloseAllFiles() {}   // when the record engine has position blocks
  virtual void EndSession() {}      // user-management session, not forced

  // Start-up of the transfer driver, in the order they are called. A false result stops the
  // driver (the module has shown its own message).
  virtual void SetPathProgramma(const std::string& /*programDrive*/) {}
  // With run.UserEnv.Number set (attached start) or 0 (stand-alone: initialise and log in as
  // the program; a refused login leaves run.UserEnv.Number at 0).
  virtual bool OpenSession(QUORVA_& /*run*/) { return true; }
  virtual bool CopyTablesIfNew(QUORVA_& /*run*/) { return true; }
  virtual void LoadProgressWindow(QUORVA_& /*run*/) {}
  // Vector tables and descriptors of "IMP" then "TCO" (which loads the message catalogue),
  // areas of all tables with their options.
  virtual void LoadTables(QUORVA_& /*run*/) {}
  // The database connection object (application 37) and the company archive number.
  virtual void OpenDatabaseConnection(QUORVA_& /*run*/) {}
  // Table 1 of year "2024" can be counted; false shows message 89.
  virtual bool YearArchiveExists(QUORVA_& /*run*/) { return true; }
  // The database is not older than its update scripts; false shows message 162.
  virtual bool DatabaseUpToDate(QUORVA_& /*run*/) { return true; }
  // The archives of the company and the table database can be used; false after one message
  // that says what is wrong and where.
  virtual bool InstallationUsable(QUORVA_& /*run*/) { return true; }
  // Where the year's archive was looked for (Windows and host form), for the line that follows
  // message 89; empty when there is nothing to name.
  virtual std::string YearArchivePlace(QUORVA_& /*run*/) { return {}; }
  // The export folder holds at least one export file; false after a message naming the folder
  // looked in. Asked before the report, the change list or an undo snapshot is replaced.
  virtual bool ExportFilesPresent(QUORVA_& /*run*/) { return true; }
  // A real run keeps what the undo of the run needs before its first write; false after a
  // message saying why it cannot (undo switched off by the profile never fails).
  virtual bool KeepUndo(QUORVA_& /*run*/) { return true; }
  // Creates the empty report file (replacing an old one); false after a message saying why not.
  virtual bool CreateReport(QUORVA_& /*run*/, const std::string& /*reportFile*/) { return true; }
  // Loads the field descriptions of the export tables and runs the declaration loop.
  virtual void TransferDeclarations(QUORVA_& /*run*/) {}

  // Final step of the driver.
  virtual void ReleaseDatabaseConnection() {}
  virtual void ViewReport(QUORVA_& /*run*/, const std::string& /*reportFile*/) {}
  virtual void UnloadProgressWindow() {}
};

// What a run owns, handed to the factory that makes the steps of the later modules.
struct ProgramContext {
  MachineProfile& Machine;
  PathMap& Paths;
  MessageBoxSink& Box;
  Lib_UTIWIN2& Messages;
  QUORVA_& Run;
};

using StartupStepsFactory = std::function<std::unique_ptr<StartupSteps>(ProgramContext&)>;

}  // namespace ctb
