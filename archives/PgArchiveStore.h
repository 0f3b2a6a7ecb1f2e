// A company's archives on a PostgreSQL server, as the undo of a run keeps and restores them:
// the company's rows of every archive table (copied into ctb_undo_rows, one JSON image per row,
// under a numbered snapshot of ctb_undo_runs) and the files of the company folder (registers,
// copied files), which the snapshot folder holds as for record-manager files. The rows go back
// in one transaction under the unit lock, after checking that nothing wrote to them since the
// digest was taken; the files follow by a journal whose first line names the database snapshot,
// so that the undo of a killed restore finishes it only when that transaction committed.
#pragma once
#include <string>
#include <vector>

#include "platform/PgSession.h"
#include "archives/RunSnapshot.h"

namespace ctb {

class PgArchiveStore : public CompanyArchiveStore {
 public:
  // hostFolder: the company folder; conninfo: the archives' libpq connection string (no
  // password); numArc: the company archive ("00001").
  PgArchiveStore(std::string hostFolder, std::string conninfo, std::string numArc);
  ~PgArchiveStore() override;
  PgArchiveStore(const PgArchiveStore&) = delete;
  PgArchiveStore& operator=(const PgArchiveStore&) = delete;

  bool Take(const std::string& folder, std::string& error) override;
  bool Digest(std::string& digest, std::string& error) override;
  bool Restore(const std::string& folder, const std::string& journal, std::string& error) override;
  bool CompleteRestore(const std::string& journal, bool& restored, std::string& error) override;
  void Discard(const std::string& folder) override;

 private:
  bool Connected(std::string& error);
  // Runs a statement with text parameters; the result (text format), or nullptr with error.
  PGresult* Exec(const std::string& sql, const std::vector<std::string>& params, std::string& error);
  bool Run(const std::string& sql, const std::vector<std::string>& params, std::string& error);
  // The archive tables whose rows belong to companies (not temporary files), by name.
  bool ArchiveTables(std::vector<std::string>& tables, std::string& error);
  // A digest of the company's rows and catalogue entries; inside the caller's transaction.
  bool DatabaseDigest(std::string& digest, std::string& error);
  // Inside the restore's transaction: the snapshot is there, the rows are as the check saw
  // them and no other process has a file of the company open (kept from opening until the end).
  bool MayRestore(const std::string& id, std::string& error);
  enum class Commit { kDone, kNotDone, kUnknown };
  // The transaction that puts the company's rows and catalogue entries back.
  Commit PutRowsBack(const std::string& id, std::string& error);
  // The database snapshot a snapshot folder names; empty when none.
  static std::string SnapshotId(const std::string& folder);
  void Rollback();

  std::string folder_;
  PgSession session_;
  std::string numArc_;
  bool ready_ = false;  // the undo tables are there
  std::string checkedDigest_;  // the rows' digest the last Digest saw: a restore requires it
};

// The operation locks held in the database on records of company `company` ("00001"), as texts
// for a message (declaration and holder); a text saying why when they cannot be read.
std::vector<std::string> HeldDeclarationLocksOnServer(const std::string& conninfo, const std::string& company);

}  // namespace ctb
