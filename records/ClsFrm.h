// The form state of a section: which tables it works on (ColTabDb), whether it wants new or
// stored records (BufState) and whether inserts take a progressive number under lock
// (WriteLockPrg). The suite kept these on a form component; here a plain object keeps them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ctb {

class ClsFrm {
 public:
  // 1 new records, 2 and 4 stored records; 4 also makes the row writers write nothing.
  int16_t BufState() const { return bufState_; }
  void BufState(int16_t value) { bufState_ = value; }

  // Table numbers as text ("103", "030"); the first one leads the section.
  const std::vector<std::string>& ColTabDb() const { return colTabDb_; }
  void AddColTabDb(const std::string& table) { colTabDb_.push_back(table); }
  void ClearColTabDb() { colTabDb_.clear(); }
  // Table number of item i (0-based), 0 past the end or for a text that is not a number.
  int16_t ColTabDbTable(size_t i) const;

  // True (-1) makes inserts take their progressive number under lock; False (0) unless set.
  int16_t WriteLockPrg() const { return writeLockPrg_; }
  void WriteLockPrg(int16_t value) { writeLockPrg_ = value; }

 private:
  int16_t bufState_ = 0;
  std::vector<std::string> colTabDb_;
  int16_t writeLockPrg_ = 0;
};

}  // namespace ctb
