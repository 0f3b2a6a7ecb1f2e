// Lays a value into a print mask of "#" positions: a date mask ("##/##/####") is filled from
// the right with the value's characters; any other mask formats a number.
#pragma once
#include <string>
#include <string_view>

namespace ctb {

// Date form (mask with "/"): the left-trimmed value's characters go into the "#" positions
// from the right; unfilled "#" become spaces, every other mask character stays.
// Number form (mask without "/"): the value is read as a number (decimal comma or point) and
// written right-aligned in the mask's width with as many decimals as "#" follow the mask's
// ",", a "," before the decimals and a leading "-" when negative; a number too wide for the
// mask shows as "*" over the whole width, a value that is not a number as spaces.
// An empty (or blank) value gives as many spaces as the mask is long.
std::string FormatMask(std::string_view value, std::string_view mask);

}  // namespace ctb
