/*
 * Keeps and restores a company's rows on a PostgreSQL server together with its folder files, for
 * undoing a run. Take copies the folder, reserves a snapshot number from the sequence of
 * ctb_undo_runs and writes it into the folder, then copies the company's rows (those whose
 * Sys_Scope is numArc_) as JSON images into ctb_undo_rows in one repeatable-read transaction.
 * Digest joins the folder digest to an md5 of the rows and remembers the row part. Restore writes
 * a journal naming the snapshot and puts the rows back in one transaction that rechecks that
 * digest; the files follow only once the commit is known. CompleteRestore reads the restored flag
 * to finish or abandon a journal left by a killed restore.
 */
#include "archives/PgArchiveStore.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/FaultPoints.h"
#include "platform/PgStatement.h"
#include "platform/SqlIdentifier.h"
#include "platform/RecordManagerCodes.h"
#include "archives/ArchiveCopy.h"
#include "services/PgLockStore.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

// Appended to a folder path, hence the leading slash; the leading dot makes IsCompanyDataFile
// reject the name, so the id file is neither copied back by a restore nor digested.
constexpr const char* kSnapshotIdFile = "/.database";  // a dot file: no data file of the company

// Both fields hold libpq text values; oid is turned into an advisory lock key in MayRestore.
struct Table {
  std::string name;
  std::string oid;
};

}  // namespace

PgArchiveStore::PgArchiveStore(std::string hostFolder, std::string conninfo, std::string numArc)
    : folder_(std::move(hostFolder)), session_(std::move(conninfo)), numArc_(std::move(numArc)) {}

PgArchiveStore::~PgArchiveStore() = default;

// The first successful check is cached in ready_, so later calls only reconnect the session; while
// the tables are missing, every call queries again and fails with the text from PgRunTheKitText.
bool PgArchiveStore::Connected(std::string& error) {
  if (ready_) return session_.Connect(error);
  PGresult* res = session_.Exec("SELECT to_regclass('ctb_undo_runs') IS NOT NULL AND to_regclass('ctb_undo_rows')"
                                " IS NOT NULL AND to_regclass('ctb_layouts') IS NOT NULL", {}, error);
  if (!res) return false;
  // A text-format boolean result reads "t" or "f".
  ready_ = PQgetvalue(res, 0, 0)[0] == 't';
  PQclear(res);
  if (!ready_) error = PgRunTheKitText("the undo tables ctb_undo_runs and ctb_undo_rows");
  return ready_;
}

PGresult* PgArchiveStore::Exec(const std::string& sql, const std::vector<std::string>& params, std::string& error) {
  return session_.Exec(sql, params, error);
}

bool PgArchiveStore::Run(const std::string& sql, const std::vector<std::string>& params, std::string& error) {
  return session_.Run(sql, params, error);
}

// The rollback's own error is dropped so that the caller's error, set by the failing step, is the
// one reported.
void PgArchiveStore::Rollback() {
  std::string ignored;
  Run("ROLLBACK", {}, ignored);
}

// Ordered by name, so Take, DatabaseDigest and PutRowsBack walk the tables in the same order.
bool PgArchiveStore::ArchiveTables(std::vector<std::string>& tables, std::string& error) {
  PGresult* res = Exec("SELECT table_name FROM ctb_layouts WHERE NOT temporary"
                       " AND to_regclass(quote_ident(table_name)) IS NOT NULL ORDER BY 1",
                       {}, error);
  if (!res) return false;
  tables.clear();
  for (int i = 0; i < PQntuples(res); ++i) tables.emplace_back(PQgetvalue(res, i, 0));
  PQclear(res);
  return true;
}

// Builds one UNION ALL query: row n=0 holds "files=" and the scope's sorted ctb_files entries, and
// row i+1 holds "<table>=" plus an md5 of the per-row md5s in pos order. With tables A and B this
// yields three parts, joined by ';' in n order and hashed again. A table with no rows of the
// company gives "A=" through coalesce, and $1 is numArc_ in every part.
bool PgArchiveStore::DatabaseDigest(std::string& digest, std::string& error) {
  std::vector<std::string> tables;
  if (!ArchiveTables(tables, error)) return false;
  // Every row as text (image, keys, typed columns, version), tables by name, rows by position.
  std::string sql = "SELECT md5(coalesce(string_agg(d, ';' ORDER BY n), '')) FROM (SELECT 0 AS n,"
                    " 'files=' || coalesce((SELECT string_agg(table_name, ',' ORDER BY table_name) FROM ctb_files"
                    " WHERE scope = $1), '') AS d";
  for (size_t i = 0; i < tables.size(); ++i) {
    // The name is used twice: as a string literal escaped by libpq against the live connection,
    // and as an identifier through QuoteIdentifier. A null result ends the digest with the
    // connection's message.
    char* literal = PQescapeLiteral(session_.Raw(), tables[i].c_str(), tables[i].size());
    if (!literal) {
      error = PgMessage(PQerrorMessage(session_.Raw()));
      return false;
    }
    sql += " UNION ALL SELECT " + std::to_string(i + 1) + ", " + literal + " || '=' || coalesce((SELECT md5(" +
           "string_agg(md5(r::text), '' ORDER BY r.pos)) FROM " + QuoteIdentifier(tables[i]) +
           " r WHERE r.\"Sys_Scope\" = $1), '')";
    PQfreemem(literal);
  }
  sql += ") s";
  PGresult* res = Exec(sql, {numArc_}, error);
  if (!res) return false;
  digest = PQgetvalue(res, 0, 0);
  PQclear(res);
  return true;
}

// A missing or unreadable file reads as empty. Only an all-digit id is returned, so it can be
// passed as a bigint parameter, and callers treat empty as "no database snapshot".
std::string PgArchiveStore::SnapshotId(const std::string& folder) {
  std::string id = ReadSmallFile(folder + kSnapshotIdFile);
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) return {};
  return id;
}

// The order matters: the number is drawn with nextval outside the transaction and written into the
// folder before any row is kept. BeginRun's cleanup can then hand a dead run's .partial folder to
// Discard, which deletes the ctb_undo_runs row with that number.
bool PgArchiveStore::Take(const std::string& folder, std::string& error) {
  if (!CopyCompanyFolder(folder_, folder, error) || !Connected(error)) return false;
  // The number first, in the folder: a run killed while copying leaves a folder that says
  // which rows to discard.
  PGresult* res = Exec("SELECT nextval(pg_get_serial_sequence('ctb_undo_runs', 'id'))", {}, error);
  if (!res) return false;
  const std::string id = PQgetvalue(res, 0, 0);
  PQclear(res);
  if (!WriteFileAtomically(folder + kSnapshotIdFile, id + "\n")) {
    error = "cannot write " + folder + kSnapshotIdFile;
    return false;
  }
  std::vector<std::string> tables;
  // Repeatable read makes the catalogue entries and every table's rows come from one view of the
  // database. With no entries for the scope, array_agg yields null and coalesce stores an empty
  // array.
  bool ok = Run("BEGIN ISOLATION LEVEL REPEATABLE READ", {}, error) && ArchiveTables(tables, error) &&
            Run("INSERT INTO ctb_undo_runs(id, num_arc, files) SELECT $1::bigint, $2,"
                " coalesce(array_agg(table_name ORDER BY table_name), '{}') FROM ctb_files WHERE scope = $2",
                {id, numArc_}, error);
  for (size_t i = 0; ok && i < tables.size(); ++i)
    ok = Run("INSERT INTO ctb_undo_rows(undo_id, table_name, image) SELECT $1::bigint, $2, to_jsonb(r) FROM " +
                 QuoteIdentifier(tables[i]) + " r WHERE r.\"Sys_Scope\" = $3",
             {id, tables[i], numArc_}, error);
  // COMMIT is attempted only when every step succeeded; any failure rolls back, and the snapshot
  // number stays in the folder for Discard.
  ok = ok && Run("COMMIT", {}, error);
  if (!ok) {
    Rollback();
    error = "cannot keep the company's rows: " + error;
  }
  return ok;
}

// The rows part is computed in its own repeatable-read transaction and kept in checkedDigest_ only
// on success. UndoLastRun compares the whole "files-rows" string with the manifest's after value,
// and this call leaves the value MayRestore later compares again under the unit lock.
bool PgArchiveStore::Digest(std::string& digest, std::string& error) {
  std::string files, rows;
  if (!DigestCompanyFolder(folder_, files, error) || !Connected(error)) return false;
  const bool ok = Run("BEGIN ISOLATION LEVEL REPEATABLE READ", {}, error) && DatabaseDigest(rows, error) &&
                  Run("COMMIT", {}, error);
  if (!ok) {
    Rollback();
    return false;
  }
  checkedDigest_ = rows;
  digest = files + "-" + rows;
  return true;
}

// The journal's first line "P <id>" is skipped by ApplyJournal and AbandonFolderJournal, which
// read only "R " and "D " lines, while CompleteRestore reads it to find the snapshot. The copies
// and the journal exist before the row transaction starts, so a kill at any later point leaves a
// journal to decide from.
bool PgArchiveStore::Restore(const std::string& folder, const std::string& journal, std::string& error) {
  const std::string id = SnapshotId(folder);
  if (id.empty()) {
    error = "the snapshot " + folder + " does not say which rows of the database it kept";
    return false;
  }
  if (!Connected(error)) return false;
  std::string steps;
  if (!PrepareFolderRestore(folder_, folder, steps, error)) return false;
  FaultPoint("prepared");
  if (!WriteFileAtomically(journal, "P " + id + "\n" + steps)) {
    AbandonFolderJournal(folder_, journal);
    error = "cannot write the journal " + journal;
    return false;
  }
  switch (PutRowsBack(id, error)) {
    case Commit::kDone:
      // If applying the journal fails here, the journal stays, and CompleteRestore finishes it
      // because restored is already true in the database.
      return ApplyFolderJournal(folder_, journal, error);
    // Rollback ends the transaction PutRowsBack left open, then the prepared copies and the
    // journal are removed.
    case Commit::kNotDone:  // the rows are as they were: so are the files
      Rollback();
      AbandonFolderJournal(folder_, journal);
      return false;
    case Commit::kUnknown:  // the journal stays: the next undo asks the database which way it went
    default:
      error = "connection to the database server lost while restoring: run undo-last-run again";
      return false;
  }
}

// FOR UPDATE holds the snapshot's row until the transaction ends. The snapshot is usable only when
// exactly one row of this company exists with restored still "f".
bool PgArchiveStore::MayRestore(const std::string& id, std::string& error) {
  PGresult* res = Exec("SELECT restored FROM ctb_undo_runs WHERE id = $1::bigint AND num_arc = $2 FOR UPDATE",
                       {id, numArc_}, error);
  if (!res) return false;
  const bool usable = PQntuples(res) == 1 && std::strcmp(PQgetvalue(res, 0, 0), "f") == 0;
  PQclear(res);
  if (!usable) {
    error = "the database no longer holds the rows of snapshot " + id;
    return false;
  }
  // Under the unit lock no run writes now: the rows must still be those the check saw.
  std::string now;
  // When no Digest has succeeded on this store, checkedDigest_ is empty and the comparison is
  // skipped.
  if (!checkedDigest_.empty()) {
    if (!DatabaseDigest(now, error)) return false;
    if (now != checkedDigest_) {
      error = "un altro passaggio ha scritto negli archivi dell'azienda durante il controllo: ripristino rifiutato";
      return false;
    }
  }
  // Nobody may have a file of the company open: the open lock of each table, taken here.
  res = Exec("SELECT table_name, to_regclass(quote_ident(table_name))::oid::bigint FROM ctb_layouts"
             " WHERE NOT temporary AND to_regclass(quote_ident(table_name)) IS NOT NULL ORDER BY 1",
             {}, error);
  if (!res) return false;
  std::vector<Table> files;
  for (int i = 0; i < PQntuples(res); ++i) files.push_back({PQgetvalue(res, i, 0), PQgetvalue(res, i, 1)});
  PQclear(res);
  for (const Table& t : files) {
    // Each key comes from the table's oid and the company, and pg_try_advisory_xact_lock does not
    // wait. A lock taken stays held until the restore's transaction ends, and the first busy table
    // refuses the restore.
    const int64_t key = pglock::FileOpenKey(std::stoll(t.oid), numArc_);
    res = Exec("SELECT pg_try_advisory_xact_lock($1::bigint)", {std::to_string(key)}, error);
    if (!res) return false;
    const bool free = std::strcmp(PQgetvalue(res, 0, 0), "t") == 0;
    PQclear(res);
    if (!free) {
      error = "l'archivio " + t.name + " e' in uso da un altro programma: chiuderlo e ripetere";
      return false;
    }
  }
  return true;
}

// Everything happens in one transaction. pg_advisory_xact_lock waits for the unit lock, then each
// table's company rows are deleted and rebuilt from the kept images. A table without kept images
// is left empty for the company. OVERRIDING SYSTEM VALUE lets identity columns take their kept
// values. Any failure returns kNotDone with the transaction still open, for the caller to roll
// back.
PgArchiveStore::Commit PgArchiveStore::PutRowsBack(const std::string& id, std::string& error) {
  std::vector<std::string> tables;
  if (!Run("BEGIN", {}, error) ||
      !Run("SELECT pg_advisory_xact_lock(" + pglock::UnitLockArguments("$1") + ")", {numArc_}, error) ||
      !ArchiveTables(tables, error) || !MayRestore(id, error))
    return Commit::kNotDone;
  for (const std::string& t : tables) {
    const std::string table = QuoteIdentifier(t);
    if (!Run("DELETE FROM " + table + " WHERE \"Sys_Scope\" = $1", {numArc_}, error) ||
        !Run("INSERT INTO " + table +
                 " OVERRIDING SYSTEM VALUE SELECT r.* FROM ctb_undo_rows u CROSS JOIN LATERAL"
                 " jsonb_populate_record(NULL::" +
                 table + ", u.image) r WHERE u.undo_id = $1::bigint AND u.table_name = $2",
             {id, t}, error))
      return Commit::kNotDone;
  }
  // Marking restored = true in the same transaction as the rows is what lets CompleteRestore learn
  // later whether this transaction committed.
  if (!Run("DELETE FROM ctb_files WHERE scope = $1", {numArc_}, error) ||
      !Run("INSERT INTO ctb_files(table_name, scope) SELECT unnest(files), num_arc FROM ctb_undo_runs"
           " WHERE id = $1::bigint",
           {id}, error) ||
      !Run("UPDATE ctb_undo_runs SET restored = true WHERE id = $1::bigint", {id}, error) ||
      !Run("DELETE FROM ctb_undo_rows WHERE undo_id = $1::bigint", {id}, error))
    return Commit::kNotDone;
  FaultPoint("restoring");
  // A COMMIT of a transaction that already failed reports "ROLLBACK" as its command status, so
  // only the status "COMMIT" counts as done.
  PGresult* res = Exec("COMMIT", {}, error);
  const bool committed = res && std::strcmp(PQcmdStatus(res), "COMMIT") == 0;
  if (res) PQclear(res);
  if (committed) return Commit::kDone;
  // With the connection gone, the commit may or may not have happened; the database's restored
  // flag answers that later.
  if (session_.Lost()) return Commit::kUnknown;
  error = "the database refused the restore: " + error;
  return Commit::kNotDone;
}

// Any id that is missing or not all digits fails without touching the files. A snapshot row that
// is missing, or still "f", means the rows never went back: the copies and the journal are
// dropped, and it returns true with restored false.
bool PgArchiveStore::CompleteRestore(const std::string& journal, bool& restored, std::string& error) {
  restored = false;
  std::istringstream in(ReadSmallFile(journal));
  std::string first;
  std::getline(in, first);
  const std::string id = first.rfind("P ", 0) == 0 ? first.substr(2) : std::string();
  if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
    error = "the journal " + journal + " does not name a database snapshot";
    return false;
  }
  if (!Connected(error)) return false;
  PGresult* res = Exec("SELECT restored FROM ctb_undo_runs WHERE id = $1::bigint", {id}, error);
  if (!res) return false;
  const bool committed = PQntuples(res) == 1 && std::strcmp(PQgetvalue(res, 0, 0), "t") == 0;
  PQclear(res);
  if (!committed) {  // killed before the rows went back: the files stay too
    AbandonFolderJournal(folder_, journal);
    return true;
  }
  restored = ApplyFolderJournal(folder_, journal, error);
  return restored;
}

// Best effort: without an id or a connection nothing happens, and a failing delete is ignored.
void PgArchiveStore::Discard(const std::string& folder) {
  const std::string id = SnapshotId(folder);
  std::string error;
  if (id.empty() || !Connected(error)) return;
  Run("DELETE FROM ctb_undo_runs WHERE id = $1::bigint AND num_arc = $2", {id, numArc_}, error);
}

// The lock names are read in a session of their own, closed at the end of the block before
// PgLockStore is used. SQLSTATE 42P01 (undefined table) yields an empty list. Any other error
// becomes a single entry, so a caller that refuses on a non-empty list also refuses when locks
// cannot be read.
std::vector<std::string> HeldDeclarationLocksOnServer(const std::string& conninfo, const std::string& company) {
  std::vector<std::string> names;
  std::vector<std::string> held;
  {
    PgSession session(conninfo);
    std::string error;
    PGresult* res = session.Exec("SELECT name FROM ctb_locks WHERE name LIKE '%-' || $1 || '-%.ope' ORDER BY name",
                                 {company}, error);
    if (res) {
      for (int i = 0; i < PQntuples(res); ++i) names.emplace_back(PQgetvalue(res, i, 0));
      PQclear(res);
    } else if (session.LastState() != "42P01") {  // no table of locks: nobody ever locked
      return {"(i blocchi non si possono leggere: " + error + ")"};
    }
  }
  PgLockStore store(conninfo);
  for (const std::string& name : names) {
    const std::optional<LockHolder> holder = store.Holder(name);
    if (!holder) continue;  // a row whose process has gone
    // The last four characters are dropped (".ope"), and the key is what follows the last '-'. For
    // example, "x-00001-42.ope" gives "42".
    std::string key = name.substr(0, name.size() - 4);
    key = key.substr(key.rfind('-') + 1);
    held.push_back("dichiarazione " + key + (holder->userName.empty() ? "" : " (utente " + holder->userName + ")"));
  }
  return held;
}

}  // namespace ctb
