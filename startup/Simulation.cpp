#include "startup/Simulation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "archives/ArchiveCopy.h"
#include "services/CompanyUnitLock.h"
#include "startup/SimulationCopies.h"

namespace ctb {
namespace {

namespace fs = std::filesystem;

std::string Clean(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool Simulation::Prepare(const std::vector<std::string>& companyFolders, std::string& error) {
  Discard();
  std::error_code ec;
  const std::string temp = fs::temp_directory_path(ec).string();
  RemoveSimulationCopiesOfEndedRuns(temp);
  std::string pattern = SimulationCopyTemplate(temp);
  if (ec || ::mkdtemp(pattern.data()) == nullptr) {  // mkdtemp makes it 0700
    error = "cannot create a private folder for the simulation under " + temp;
    return false;
  }
  folder_ = pattern;
  // No unit of a real run commits while the copies are taken: they are one state of the company.
  // Each folder once, however it is spelled: a second lock on it would wait for the first.
  std::set<std::string> companies;
  for (const std::string& raw : companyFolders) {
    if (Clean(raw).empty()) continue;
    const fs::path canonical = fs::canonical(Clean(raw), ec);
    companies.insert(ec ? Clean(raw) : canonical.string());
  }
  std::vector<std::unique_ptr<CompanyUnitLock>> unitLocks;
  for (const std::string& company : companies) {
    unitLocks.push_back(std::make_unique<CompanyUnitLock>());
    if (!unitLocks.back()->Take(company, error)) {
      Discard();
      return false;
    }
  }
  if (WhileCopying) WhileCopying();
  std::set<std::string> seen;
  std::vector<std::pair<std::string, std::string>> copies;
  for (const std::string& raw : companyFolders) {
    const std::string from = Clean(raw);
    if (from.empty() || !seen.insert(from).second) continue;
    // A company without a folder yet gets an empty copy: what the run creates stays there.
    const std::string to = folder_ + "/" + std::to_string(copies.size() + 1);
    if (!fs::is_directory(from, ec) ? !fs::create_directories(to, ec) : !CopyCompanyFolder(from, to, error)) {
      if (error.empty()) error = "cannot create " + to + ": " + ec.message();
      Discard();
      return false;
    }
    copies.emplace_back(from, to);
  }
  for (const auto& [from, to] : copies) paths_.Redirect(from, to);
  return true;
}

bool Simulation::Covers(const std::string& hostPath) const {
  return !folder_.empty() && hostPath.size() > folder_.size() && hostPath.compare(0, folder_.size(), folder_) == 0 &&
         hostPath[folder_.size()] == '/';
}

void Simulation::Discard() {
  if (folder_.empty()) return;
  paths_.ClearRedirects();
  std::error_code ec;
  fs::remove_all(folder_, ec);
  folder_.clear();
}

}  // namespace ctb
