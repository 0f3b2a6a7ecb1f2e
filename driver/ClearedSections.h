// The sections whose rows the run has cleared, one entry per section code and declaration
// number. It grows with the declarations of the run, so an entry is one number where it can be.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace ctb {

class ClearedSections {
 public:
  // Adds the entry; false when it was there already.
  bool Insert(const std::string& code, const std::string& number) {
    uint64_t key = 0;
    if (Pack(code, number, key)) return packed_.insert(key).second;
    return others_.insert(code + '\n' + number).second;
  }
  void Erase(const std::string& code, const std::string& number) {
    uint64_t key = 0;
    if (Pack(code, number, key))
      packed_.erase(key);
    else
      others_.erase(code + '\n' + number);
  }
  void Clear() {
    codes_.clear();
    packed_.clear();
    others_.clear();
  }

 private:
  // The code's index among the codes seen, the number's length and its value: one key for each
  // code and number of up to 12 digits.
  bool Pack(const std::string& code, const std::string& number, uint64_t& key) {
    if (number.empty() || number.size() > 12) return false;
    uint64_t value = 0;
    for (char c : number) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    const uint64_t index = codes_.try_emplace(code, static_cast<uint32_t>(codes_.size())).first->second;
    if (index >= (uint64_t{1} << 20)) return false;
    key = index << 44 | static_cast<uint64_t>(number.size()) << 40 | value;
    return true;
  }

  std::unordered_map<std::string, uint32_t> codes_;
  std::unordered_set<uint64_t> packed_;
  std::unordered_set<std::string> others_;
};

}  // namespace ctb
