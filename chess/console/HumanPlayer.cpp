/*
 * Turns one line of console input into the reply of getCommand. LineReader bounds the line and its
 * status picks the answer.
 */
#include "chess/console/HumanPlayer.hpp"

#include <iostream>

#include "chess/console/LineReader.hpp"

namespace chess {

const std::string HumanPlayer::tooLongLine =
    "<line longer than " + std::to_string(LineReader::MAX_LINE) + " characters>";

HumanPlayer::HumanPlayer() : HumanPlayer(std::cin, std::cout) {}

HumanPlayer::HumanPlayer(std::istream& in_, std::ostream& out_) : in(&in_), out(&out_) {}

std::string HumanPlayer::getCommand(Position pos, bool, const std::vector<Position>&) {
    *out << "Enter move (" << (pos.isWhiteMove() ? "white" : "black") << "):" << std::flush;
    std::string line;
    switch (LineReader::read(*in, line)) {
    case LineReader::Status::END: return "quit";
    case LineReader::Status::TOO_LONG: return tooLongLine;
    case LineReader::Status::LINE: break;
    }
    if (line.empty())
        return lastCmd;
    // Stored only after the checks above, so neither an over-long line nor the end of input
    // changes what an empty line repeats.
    lastCmd = line;
    return line;
}

} // namespace chess
