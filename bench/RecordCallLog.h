// The record calls of a transfer that move or read data, kept in memory as the component
// answered them (from its trace), for the plain-statement replays the back ends are measured
// against.
#pragma once
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "recordengine/DbComponent.h"

namespace ctb::bench {

class RecordCallLog {
 public:
  // A successful read is replayed as a lookup by position, a missed read as one by key.
  // UnitEnd closes a unit of work (the store's transaction).
  enum class Kind { Insert, Update, Delete, Read, Miss, UnitEnd };
  struct Call {
    Kind kind;
    int16_t table;
    int64_t pos;
    std::string key, image;
  };

  void Record(const StoreComponent::TraceEntry& e) {
    Kind kind;
    switch (e.operation) {
      case 2: kind = Kind::Insert; break;
      case 3: kind = Kind::Update; break;
      case 4: kind = Kind::Delete; break;
      case 1: case 22: case 27: return;  // close, get position, unlock: no data moves
      case StoreComponent::kTraceUnitEnd:
        if (!calls_.empty() && calls_.back().kind != Kind::UnitEnd) calls_.push_back({Kind::UnitEnd, 0, 0, {}, {}});
        return;
      default: kind = e.status == 0 ? Kind::Read : Kind::Miss;
    }
    if (kind != Kind::Read && kind != Kind::Miss && e.status != 0) return;
    calls_.push_back({kind, e.table, Position(e.posBlk), e.keyBuf,
                      kind == Kind::Read || kind == Kind::Miss ? std::string() : e.dataBuf});
  }

  const std::vector<Call>& Calls() const { return calls_; }
  size_t Count() const { return calls_.size(); }
  std::set<int16_t> Tables() const {
    std::set<int16_t> tables;
    for (const Call& c : calls_)
      if (c.kind != Kind::UnitEnd) tables.insert(c.table);
    return tables;
  }

 private:
  // The record position the component left in the last 4 bytes of the position block.
  static int64_t Position(const std::string& posBlk) {
    uint32_t pos = 0;
    if (posBlk.size() >= 4) std::memcpy(&pos, posBlk.data() + posBlk.size() - 4, 4);
    return pos;
  }
  std::vector<Call> calls_;
};

}  // namespace ctb::bench
