/*
 * Prompts for a move and returns the typed line, which an empty answer repeats; end of input gives
 * "quit".
 */
#include "HumanPlayer.hpp"

#include <iostream>

namespace chess {

HumanPlayer::HumanPlayer() : HumanPlayer(std::cin, std::cout) {}

// Both streams are kept by pointer, so they must outlive the player.
HumanPlayer::HumanPlayer(std::istream& in_, std::ostream& out_) : in(&in_), out(&out_) {}

std::string HumanPlayer::getCommand(Position pos, bool, const std::vector<Position>&) {
    *out << "Enter move (" << (pos.isWhiteMove() ? "white" : "black") << "):" << std::flush;
    std::string line;
    if (!std::getline(*in, line))
        return "quit";
    if (line.empty())
        return lastCmd;
    lastCmd = line;
    return line;
}

} // namespace chess
