// Copies and digests of the files of a company folder: SQLite archives are copied through
// SQLite's online backup (consistent while other processes write) and digested by content
// (their rows, not their pages, so a checkpoint changes nothing); other files byte for byte.
// The record manager's sidecar and journal files are no part of a company's data.
#pragma once
#include <string>
#include <vector>

namespace ctb {

// A file of the company folder that belongs to its data (not a lock sidecar, a -wal/-shm
// journal, or a temporary file of a restore).
bool IsCompanyDataFile(const std::string& name);
// The file begins with the SQLite header.
bool IsSqliteFile(const std::string& hostPath);

// The data files directly in a host folder, sorted by name.
std::vector<std::string> CompanyDataFiles(const std::string& hostFolder);

// Copies one file: SQLite files through the online backup into a file in rollback-journal
// mode, others byte for byte; the copy is synced to disk. False with `error` on failure.
bool CopyCompanyFile(const std::string& source, const std::string& target, std::string& error);

// Copies every data file of `sourceFolder` into `targetFolder` (created when missing).
bool CopyCompanyFolder(const std::string& sourceFolder, const std::string& targetFolder, std::string& error);

// A digest (hex) of the names and contents of the data files of a folder.
bool DigestCompanyFolder(const std::string& hostFolder, std::string& digest, std::string& error);

// Syncs a file or folder to disk; false on failure.
bool SyncPath(const std::string& hostPath);

}  // namespace ctb
