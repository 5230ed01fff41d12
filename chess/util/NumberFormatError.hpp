// NumberFormatError: a text that should be a decimal integer is not one.
// Distinct from ChessParseError so callers can report it in their own words.
#pragma once

#include <stdexcept>
#include <string>

namespace chess {

class NumberFormatError : public std::runtime_error {
public:
    explicit NumberFormatError(const std::string& text) : std::runtime_error(text) {}
};

// Parses a whole text as a 32-bit decimal integer (optional sign); throws
// NumberFormatError for anything else, including values out of range.
int parseInt(const std::string& text);
// The same for 64-bit values.
long long parseLong(const std::string& text);
// A whole text as a decimal integer (optional sign) taken into low..high: a
// number beyond them, however many digits it has, is the nearer bound.
// Throws NumberFormatError only for a text that is no decimal integer.
long long parseClamped(const std::string& text, long long low, long long high);

} // namespace chess
