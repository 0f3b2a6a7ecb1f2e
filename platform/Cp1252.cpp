/*
 * Converts text between UTF-8 and Windows-1252, and upper-cases Windows-1252 text. Bytes below
 * 0x80 and from 0xA0 to 0xFF equal their code points, so only 0x80..0x9F need kHigh. CodePoint
 * reads that table forwards and ByteFor reads it backwards. Utf8ToCp1252 decodes each sequence
 * with DecodeUtf8 and maps it through ByteFor. Cp1252ToUtf8 maps each byte through CodePoint and
 * encodes the result with AppendUtf8.
 */
#include "platform/Cp1252.h"

#include <cstdint>

namespace ctb {
namespace {

// Code points of bytes 0x80..0x9F; 0 marks the undefined ones.
constexpr char32_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t CodePoint(unsigned char b) {
  // Undefined bytes, the zero slots of kHigh such as 0x81, decode to U+FFFD.
  if (b >= 0x80 && b <= 0x9F) return kHigh[b - 0x80] ? kHigh[b - 0x80] : 0xFFFD;
  return b;
}

int ByteFor(char32_t cp) {
  // A code point with no Windows-1252 byte gives -1, which Utf8ToCp1252 writes as '?'. U+20AC
  // matches kHigh[0] and gives 0x80.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp && cp != 0) return 0x80 + i;
  return -1;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when invalid.
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& cp) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  // Lead bytes 0xC0 and 0xC1 are refused, because they can only start over-long two-byte forms.
  size_t len = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (b >= 0xF8) len = 0;
  if (len == 0 || i + len > s.size()) return 0;
  // 0x7F >> len keeps the payload bits of the lead byte. Example: C3 A9 gives 0x03, and (0x03 <<
  // 6) | 0x29 = 0xE9.
  cp = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

}  // namespace

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t cp = 0;
    size_t len = DecodeUtf8(utf8, i, cp);
    // An invalid sequence copies its lead byte as it is and moves on one byte, so each
    // continuation byte after it is also copied unchanged.
    if (len == 0) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    int byte = ByteFor(cp);
    out += byte < 0 ? '?' : static_cast<char>(byte);
    i += len;
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size() + cp1252.size() / 8);
  for (char c : cp1252) AppendUtf8(out, CodePoint(static_cast<unsigned char>(c)));
  return out;
}

char UpperCp1252(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
  // Lower-case letters 0xE0..0xFE sit 32 above their capitals; 0xF7, the division sign, stays as
  // it is.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 32);
  if (b == 0x9A || b == 0x9C || b == 0x9E) return static_cast<char>(b - 16);  // š œ ž
  if (b == 0xFF) return static_cast<char>(0x9F);                             // ÿ
  return c;
}

std::string UpperCp1252(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperCp1252(c);
  return out;
}

}  // namespace ctb
