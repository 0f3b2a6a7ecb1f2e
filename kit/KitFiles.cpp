/*
 * Writes a byte string to a file, replacing any earlier content and creating missing parent
 * folders first. Returns an empty string on success, otherwise a message naming the folder or file
 * that failed.
 */
#include <fstream>
#include <system_error>

#include "kit/KitWriters.h"

namespace ctb::kit {

std::string WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return "cannot create folder " + path.parent_path().string() + ": " + ec.message();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return "cannot write " + path.string();
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return "cannot write " + path.string();
  return "";
}

}  // namespace ctb::kit
