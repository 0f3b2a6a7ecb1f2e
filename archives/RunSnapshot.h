// What lets the last real run of a company be undone: before its first write the run keeps a
// copy of the company's archives and files, and after its last write a digest of them; the
// undo puts the copy back when nothing has written to the company since, no declaration of it
// is locked and none of its archives is open. The restore survives a kill: the new files are
// prepared beside the old ones, a journal lists the renames, and a rerun of the undo finishes
// a journal it finds.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ctb {

// A company's archives as a snapshot sees them. The folder store below keeps record-manager
// files of the company folder; a server back end provides its own store.
class CompanyArchiveStore {
 public:
  virtual ~CompanyArchiveStore() = default;
  // Copies the company's archives and files into `folder` (created, empty).
  virtual bool Take(const std::string& folder, std::string& error) = 0;
  // A digest of the company's archives and files as they are now.
  virtual bool Digest(std::string& digest, std::string& error) = 0;
  // Puts the copy in `folder` in place of the company's data, recording in `journal` what is
  // left to do once the point of no return is passed; answers false, with `error`, when it
  // refused or failed before that point (nothing changed then).
  virtual bool Restore(const std::string& folder, const std::string& journal, std::string& error) = 0;
  // Finishes a restore whose journal a killed undo left and deletes the journal. `restored`
  // says whether the company is now as before the run; false: the restore had not passed its
  // point of no return and changed nothing.
  virtual bool CompleteRestore(const std::string& journal, bool& restored, std::string& error) = 0;
  // The snapshot in `folder` is being removed (pruned or restored): what the store keeps for
  // it elsewhere goes too.
  virtual void Discard(const std::string& folder) { (void)folder; }
};

// Record-manager files of a company folder (host path). Files open elsewhere (their lock
// sidecar held) refuse a restore.
class FolderArchiveStore : public CompanyArchiveStore {
 public:
  explicit FolderArchiveStore(std::string hostFolder) : folder_(std::move(hostFolder)) {}
  bool Take(const std::string& folder, std::string& error) override;
  bool Digest(std::string& digest, std::string& error) override;
  bool Restore(const std::string& folder, const std::string& journal, std::string& error) override;
  bool CompleteRestore(const std::string& journal, bool& restored, std::string& error) override;

 private:
  std::string folder_;
};

// The file side of a restore into a company folder (host paths), for the stores: copies the
// snapshot's files beside the company's as "<name>.undo-tmp" and answers the journal lines
// that put them in place ("R name") and delete the files the snapshot has not ("D name").
bool PrepareFolderRestore(const std::string& companyFolder, const std::string& snapshotFolder, std::string& steps,
                          std::string& error);
// Carries out the file lines of a journal (other lines are the store's), then deletes it.
bool ApplyFolderJournal(const std::string& companyFolder, const std::string& journal, std::string& error);
// Removes the prepared copies a journal names, then the journal: the restore did not happen.
void AbandonFolderJournal(const std::string& companyFolder, const std::string& journal);
// Writes a small file so that it is either there whole or not at all.
bool WriteFileAtomically(const std::string& path, const std::string& text);
// The whole text of a small file; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path);

// Undo snapshots of one company, in a folder of their own (host path), newest last.
class RunSnapshots {
 public:
  // The declarations of the company locked by others, as texts for a message; empty: none.
  using LockedDeclarationsFn = std::function<std::vector<std::string>()>;

  RunSnapshots(CompanyArchiveStore& store, std::string undoFolder);

  // Before the first write of a run: takes the snapshot (described by `about`, one line).
  bool BeginRun(const std::string& about, int keep, std::string& error);
  // After the last write of the run: records the digest the undo compares with, then keeps
  // only the newest `keep` snapshots.
  bool EndRun(std::string& error);
  // The run wrote nothing: its snapshot goes and the older ones stay, none pruned.
  void DropRun();

  enum class Undo { kDone, kNothing, kRefused, kFailed };
  // Restores the newest snapshot. `force` undoes a run that did not end (no digest to compare
  // with). `message` says what was done or why not.
  Undo UndoLastRun(const LockedDeclarationsFn& locked, bool force, std::string& message);

  // A killed undo left a journal: the company's archives are restored in part.
  bool InterruptedUndoPending() const;
  // Finishes the restore of such an undo and forgets its snapshot: kNothing when none is
  // pending or the killed undo had changed nothing, kFailed (with `message`) when it cannot be
  // finished now (an archive in use).
  Undo FinishInterruptedUndo(std::string& message);

  // Snapshot folders, oldest first.
  std::vector<std::string> Snapshots() const;
  std::string JournalPath() const { return folder_ + "/journal"; }

 private:
  // Removes a restored snapshot and the note of the undo under way.
  void Forget(const std::string& id);

  CompanyArchiveStore& store_;
  std::string folder_;
  std::string current_;  // the snapshot of the run in progress
  int keep_ = 0;
};

// The folder of a company's undo snapshots, inside the company folder (host paths).
inline std::string UndoFolderOf(const std::string& companyHostFolder) { return companyHostFolder + "/.ctb2imp-undo"; }

// The operation locks held on declarations of company `company` ("00001") in the lock folder
// (host path): one text per lock, naming the declaration and its holder.
std::vector<std::string> HeldDeclarationLocks(const std::string& lockHostFolder, const std::string& company);

}  // namespace ctb
