// A simulated run: before anything is read, the company's archives and files are copied into
// a private folder (mode 0700 under the temporary folder) and the path map sends the company
// folder there, so the whole transfer runs as a real one on the copy; the copy is thrown away
// at the end. Writes anywhere else are refused (the run's component asks Covers).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/PathMap.h"

namespace ctb {

class Simulation {
 public:
  explicit Simulation(PathMap& paths) : paths_(paths) {}
  ~Simulation() { Discard(); }
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // Copies each company folder (host paths; duplicates skipped, a missing folder becomes an
  // empty one) and redirects it. False with `error` when a copy fails; nothing is redirected.
  bool Prepare(const std::vector<std::string>& companyFolders, std::string& error);
  // The host path lies in the private copy.
  bool Covers(const std::string& hostPath) const;
  // Ends the redirection and removes the copy.
  void Discard();
  const std::string& Folder() const { return folder_; }
  // Called while the copies are taken, no unit of a real run under way.
  std::function<void()> WhileCopying;

 private:
  PathMap& paths_;
  std::string folder_;  // the private folder, empty when none
};

}  // namespace ctb
