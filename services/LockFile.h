// Lock files owned by keeping them open: the owner holds an exclusive open-file-description
// lock on the file for as long as the lock lasts, so a file that nobody holds is stale. The
// lock vanishes when the owner closes the file or dies, even by kill -9.
#pragma once
#include <string>

namespace ctb {

enum class TakeResult { Taken, Held, Error };

// Takes the lock file at hostPath atomically: opens or creates it, locks it without waiting
// and makes sure the locked file is still the one on disk (another process may have deleted
// a stale file meanwhile). On Taken `fd` is the open, locked descriptor; on Error `err` is
// the errno value.
TakeResult TakeLockFile(const std::string& hostPath, int& fd, int& err);

// Replaces the content of a held lock file; false with `err` on a write error.
bool RewriteLockFile(int fd, const std::string& content, int& err);

// Deletes the file unless some open file holds its lock (this process's own included);
// true when no file is left at hostPath.
bool DeleteIfFree(const std::string& hostPath);

// Whether some open file holds the lock file at hostPath, found without taking, changing or
// deleting anything; a file that cannot be opened to look counts as held.
bool LockFileHeld(const std::string& hostPath);

// Deletes a lock file this process holds through `fd` and closes it.
void DeleteHeldLockFile(const std::string& hostPath, int fd);

// Moves a held lock file from one name to another without replacing a file already there;
// the lock goes with the file. False (nothing moved) when `to` exists or the file at `from`
// is not the one held through `fd`.
bool MoveHeldLockFile(int fd, const std::string& from, const std::string& to);

}  // namespace ctb
