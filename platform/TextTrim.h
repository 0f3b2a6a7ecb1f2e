// The one family of trimming routines: a text without the given characters at its ends (blanks
// unless the caller names others). The *View forms answer a view into their argument, for
// parsers that work on views; the others answer a copy.
#pragma once
#include <string>
#include <string_view>

namespace ctb {

inline constexpr std::string_view kBlank = " ";
inline constexpr std::string_view kWhiteSpace = " \t\r\n";

inline std::string_view TrimLeftView(std::string_view text, std::string_view cut = kBlank) {
  const size_t first = text.find_first_not_of(cut);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

inline std::string_view TrimRightView(std::string_view text, std::string_view cut = kBlank) {
  const size_t last = text.find_last_not_of(cut);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

inline std::string_view TrimView(std::string_view text, std::string_view cut = kBlank) {
  return TrimRightView(TrimLeftView(text, cut), cut);
}

// `text` without the characters of `cut` at either end.
inline std::string TrimBlanks(std::string_view text, std::string_view cut = kBlank) {
  return std::string(TrimView(text, cut));
}

// `text` without the characters of `cut` at its end.
inline std::string TrimRightBlanks(std::string_view text, std::string_view cut = kBlank) {
  return std::string(TrimRightView(text, cut));
}

}  // namespace ctb
