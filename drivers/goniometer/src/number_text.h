#pragma once
// Numbers in the controllers' command texts and replies: "." whatever the
// locale, decimal only.
#include <optional>
#include <string>

namespace goniometer {

// printf-style formatting in the "C" numeric locale.
std::string FormatCommand(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A decimal number at the start of text, after blanks: sign, digits, fraction,
// exponent; anything after it is ignored. None without a digit, and for hex,
// infinities and not-a-number, which no controller sends.
std::optional<double> LeadingDecimal(const char* text);
// A decimal integer at the start of text, after blanks; none without a digit or
// beyond the range of int.
std::optional<int> LeadingInteger(const char* text);

}  // namespace goniometer
