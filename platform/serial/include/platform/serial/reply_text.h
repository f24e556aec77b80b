#pragma once
// Numbers in the text of instruments' commands and replies: "." whatever the
// user's locale, decimal only.
#include <optional>
#include <string>

#include "platform/serial/export.h"

namespace serial {

// printf in the "C" numeric locale; at most 255 characters.
STATION_SERIAL_API std::string FormatCommand(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The decimal number at the start of a reply, after white space (line ends
// included): sign, digits, fraction, exponent; what follows it is ignored. None
// where no digit starts the text, for infinities, not-a-number and hexadecimal
// forms, which no instrument sends, and, for the integer, beyond 32 bits.
// With BlanksOnly only blanks and tabs are skipped, so a reply that starts with
// a line end left over from an earlier one is no number.
enum class LeadingSpace { WithLineEnds, BlanksOnly };
STATION_SERIAL_API std::optional<double> LeadingDecimal(const char* text,
                                                        LeadingSpace space = LeadingSpace::WithLineEnds);
STATION_SERIAL_API std::optional<int> LeadingInteger(const char* text, LeadingSpace space = LeadingSpace::WithLineEnds);

}  // namespace serial
