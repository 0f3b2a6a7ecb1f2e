// The conversion library: binary images of numbers inside record images, and the string tests
// the record code uses. Images are little-endian two's complement (MKI, MKL) and IEEE 754
// (MKS, MKD); a record image is a std::string of bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace ctb {

std::string MKI(int16_t v);   // 2 bytes
std::string MKL(int32_t v);   // 4 bytes
std::string MKS(float v);     // 4 bytes
std::string MKD(double v);    // 8 bytes

// Read an image back; a short input is read as if padded with NUL bytes.
int16_t CVI(std::string_view s);
int32_t CVL(std::string_view s);
float CVS(std::string_view s);
double CVD(std::string_view s);

// True when the text holds nothing: empty, or only blanks, NULs and '0' characters.
bool CSNull(std::string_view s);

// Every occurrence of character `from` in s replaced by `to`.
std::string ReplaceChar(std::string s, char from, char to);

}  // namespace ctb
