// The fields of a record as columns: the name a field's column takes ("T001_F005") and its
// value read out of a record image as text (numbers in C notation, texts in UTF-8 without
// trailing blanks, dates as stored).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ctb {

std::string FieldColumnName(int16_t iTab, int16_t iField);
// Types 6, 7, 8, 9 and 28 are numbers; every other type is text.
bool NumericFieldType(int16_t type);
// The value of a field of `type` at byte `offset` of `length` bytes; nothing when the image
// does not hold it or the number is not finite.
std::optional<std::string> FieldColumnValue(int16_t type, std::size_t offset, std::size_t length,
                                            std::string_view image);

}  // namespace ctb
