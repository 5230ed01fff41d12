// HumanPlayer: the person at the console. Prompts, reads one line per call
// and hands it on unchanged; an empty line repeats the last non-empty one
// (lastCmd), and the end of the input (or a read error) answers "quit". A
// line longer than LineReader::MAX_LINE is answered with tooLongLine, a text
// that is neither a command nor a move, so the game reports it as invalid.
// Reads and writes the streams given at construction (standard input and
// output by default), so successive calls consume successive lines.
#pragma once

#include <iosfwd>
#include <string>

#include "chess/game/Player.hpp"

namespace chess {

class HumanPlayer : public Player {
public:
    HumanPlayer();
    HumanPlayer(std::istream& in, std::ostream& out);

    void useBook(bool) override {}
    void timeLimit(int) override {}
    bool isHumanPlayer() const override { return true; }
    std::string getCommand(Position pos, bool drawOffer, const std::vector<Position>& history) override;

    static const std::string tooLongLine;

private:
    std::string lastCmd;
    std::istream* in;
    std::ostream* out;
};

} // namespace chess
