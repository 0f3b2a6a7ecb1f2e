/*
 * Builds and checks fixed-length position blocks: a four-byte mark at offset 0, this object's
 * instance number at offset 4 and a cursor number at offset 12, all copied in host byte order.
 * CursorOf accepts a block only when its length, mark and instance all match.
 */
#include "recordengine/PositionBlocks.h"

#include <unistd.h>

#include <cstring>
#include <random>

#include "platform/DatabaseComponent.h"

namespace ctb {
namespace {

constexpr std::size_t kInstanceAt = 4;
constexpr std::size_t kCursorAt = 12;

}  // namespace

PositionBlocks::PositionBlocks(const std::array<char, 4>& mark) : mark_(mark) {
  std::random_device rd;
  // Two random draws, one shifted into the high half, are mixed with the process id, so blocks
  // made by another instance fail the instance check in CursorOf.
  instance_ = (static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(::getpid());
}

std::string PositionBlocks::NewBlock(uint32_t& cursorId) {
  cursorId = nextCursorId_++;
  std::string posBlk(kPosBlkLength, '\0');
  std::memcpy(posBlk.data(), mark_.data(), mark_.size());
  std::memcpy(posBlk.data() + kInstanceAt, &instance_, sizeof instance_);
  std::memcpy(posBlk.data() + kCursorAt, &cursorId, sizeof cursorId);
  return posBlk;
}

std::optional<uint32_t> PositionBlocks::CursorOf(const std::string& posBlk) const {
  if (posBlk.size() != kPosBlkLength || std::memcmp(posBlk.data(), mark_.data(), mark_.size()) != 0)
    return std::nullopt;
  uint64_t instance = 0;
  uint32_t id = 0;
  std::memcpy(&instance, posBlk.data() + kInstanceAt, sizeof instance);
  std::memcpy(&id, posBlk.data() + kCursorAt, sizeof id);
  if (instance != instance_) return std::nullopt;
  return id;
}

}  // namespace ctb
