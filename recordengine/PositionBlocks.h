// The position blocks a back end of the database component hands out: the back end's mark,
// the instance that made the block and the number of its cursor. A block another back end or
// another instance made (or the caller's blank one) names no cursor here.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ctb {

class PositionBlocks {
 public:
  explicit PositionBlocks(const std::array<char, 4>& mark);
  // A block for a new cursor, whose number `cursorId` receives.
  std::string NewBlock(uint32_t& cursorId);
  // The cursor number of a block this instance made; nothing for any other block.
  std::optional<uint32_t> CursorOf(const std::string& posBlk) const;

 private:
  std::array<char, 4> mark_;
  uint64_t instance_;
  uint32_t nextCursorId_ = 1;
};

}  // namespace ctb
