// The company's unit lock ("TRANSFER.LCK" in the company folder), which every unit of work of
// a transfer holds from its first write to its commit: while a process holds it, no unit
// commits in that company, so the company's files may be read as one consistent state.
#pragma once
#include <string>

namespace ctb {

class CompanyUnitLock {
 public:
  CompanyUnitLock() = default;
  ~CompanyUnitLock() { Release(); }
  CompanyUnitLock(const CompanyUnitLock&) = delete;
  CompanyUnitLock& operator=(const CompanyUnitLock&) = delete;

  // Waits for the lock of the company folder (host path); false with `error` when it cannot
  // be taken. A folder that does not exist needs none: true, nothing held.
  bool Take(const std::string& companyFolder, std::string& error);
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace ctb
