// Maps the Windows paths the program builds ("C:\ZEFIR-STD\2024") to host paths at the
// file-system boundary: the drive letter goes through the machine profile's drive table,
// backslashes become slashes, names stay as built.
#pragma once
#include <map>
#include <string>
#include <string_view>

namespace ctb {

class PathMap {
 public:
  // Maps drive `letter` (any case) to the host folder `hostFolder`.
  void SetDrive(char letter, std::string hostFolder);
  bool HasDrive(char letter) const;
  std::string DriveFolder(char letter) const;  // empty when unmapped

  // Drive used for paths that start with "\" and carry no drive letter.
  void SetCurrentDrive(char letter);
  char CurrentDrive() const { return current_; }

  // Host path of a Windows path; empty when its drive is not in the table. A path that has
  // neither a drive nor a leading backslash is relative and only has its separators turned.
  std::string Host(std::string_view winPath) const;

  // From now on host paths inside folder `from` (a host path) lie inside `to` instead: a
  // simulated run works on a private copy of the company folder. ClearRedirects undoes it.
  void Redirect(const std::string& from, const std::string& to);
  void ClearRedirects() { redirects_.clear(); }

 private:
  std::string Redirected(std::string hostPath) const;

  std::map<char, std::string> drives_;
  std::map<std::string, std::string> redirects_;
  char current_ = 'C';
};

}  // namespace ctb
