/*
 * Turns numbers into fixed-size byte strings and back by copying their in-memory bytes, and gives
 * two small string helpers for record images.
 */
#include "platform/Qpro.h"

#include <bit>
#include <cstring>

namespace ctb {
namespace {

template <typename T>
std::string Image(T v) {
  // Images are the host's own bytes, so a big-endian host would write other bytes; compilation
  // stops there instead.
  static_assert(std::endian::native == std::endian::little, "little-endian host expected");
  std::string s(sizeof(T), '\0');
  std::memcpy(s.data(), &v, sizeof(T));
  return s;
}

template <typename T>
T FromImage(std::string_view s) {
  // The zeroed buffer is what pads a short input: CVL of the two bytes 01 00 reads 01 00 00 00,
  // which is 1; bytes past sizeof(T) are ignored.
  char buf[sizeof(T)] = {};
  std::memcpy(buf, s.data(), s.size() < sizeof(T) ? s.size() : sizeof(T));
  T v;
  std::memcpy(&v, buf, sizeof(T));
  return v;
}

}  // namespace

std::string MKI(int16_t v) { return Image(v); }
std::string MKL(int32_t v) { return Image(v); }
std::string MKS(float v) { return Image(v); }
std::string MKD(double v) { return Image(v); }

int16_t CVI(std::string_view s) { return FromImage<int16_t>(s); }
int32_t CVL(std::string_view s) { return FromImage<int32_t>(s); }
float CVS(std::string_view s) { return FromImage<float>(s); }
double CVD(std::string_view s) { return FromImage<double>(s); }

// An empty text never enters the loop and so counts as null.
bool CSNull(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\0' && c != '0') return false;
  return true;
}

std::string ReplaceChar(std::string s, char from, char to) {
  for (char& c : s)
    if (c == from) c = to;
  return s;
}

}  // namespace ctb
