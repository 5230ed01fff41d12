// ChessParseError: raised for malformed FEN text; the message is shown to the
// user as it stands. A clock word that is not a number raises
// NumberFormatError instead, which callers report separately.
#pragma once

#include <stdexcept>
#include <string>

namespace chess {

class ChessParseError : public std::runtime_error {
public:
    explicit ChessParseError(const std::string& msg) : std::runtime_error(msg) {}
};

} // namespace chess
