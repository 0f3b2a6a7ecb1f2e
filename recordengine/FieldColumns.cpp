#include "recordengine/FieldColumns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Cp1252.h"
#include "platform/TextTrim.h"

namespace ctb {

std::string FieldColumnName(int16_t iTab, int16_t iField) {
  char name[16];
  std::snprintf(name, sizeof name, "T%03d_F%03d", static_cast<int>(iTab), static_cast<int>(iField));
  return name;
}

bool NumericFieldType(int16_t type) { return type == 6 || type == 7 || type == 8 || type == 9 || type == 28; }

std::optional<std::string> FieldColumnValue(int16_t type, std::size_t offset, std::size_t length,
                                            std::string_view image) {
  if (offset >= image.size()) return std::nullopt;
  const std::string_view bytes = image.substr(offset, std::min<std::size_t>(length, image.size() - offset));
  auto little = [&](std::size_t n) {
    uint64_t v = 0;
    for (std::size_t i = std::min(n, bytes.size()); i-- > 0;) v = (v << 8) | static_cast<uint8_t>(bytes[i]);
    return v;
  };
  char text[64];
  switch (type) {
    case 6:
      if (bytes.size() < 2) return std::nullopt;
      return std::to_string(static_cast<int16_t>(little(2)));
    case 9:
      if (bytes.size() < 4) return std::nullopt;
      return std::to_string(static_cast<int32_t>(little(4)));
    case 7: {
      if (bytes.size() < 4) return std::nullopt;
      const uint32_t bits = static_cast<uint32_t>(little(4));
      float v;
      std::memcpy(&v, &bits, 4);
      if (!std::isfinite(v)) return std::nullopt;
      std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
      return std::string(text);
    }
    case 8:
    case 28: {
      if (bytes.size() < 8) return std::nullopt;
      const uint64_t bits = little(8);
      double v;
      std::memcpy(&v, &bits, 8);
      if (!std::isfinite(v)) return std::nullopt;
      std::snprintf(text, sizeof text, "%.17g", v);
      return std::string(text);
    }
    default: {
      std::string s(bytes);
      std::replace(s.begin(), s.end(), '\0', ' ');
      return Cp1252ToUtf8(TrimRightBlanks(s));
    }
  }
}

}  // namespace ctb
