// Player: one side of a Game, asked for its next command when its side is to
// move. The answer is text that Game::processString interprets: a move, a
// draw claim or offer, or any other command.
#pragma once

#include <string>
#include <vector>

#include "chess/board/Position.hpp"

namespace chess {

class Player {
public:
    virtual ~Player() = default;

    // Allow or forbid opening-book moves.
    virtual void useBook(bool bookOn) = 0;
    // Thinking time per move, in milliseconds.
    virtual void timeLimit(int millis) = 0;
    // True for a person at the console.
    virtual bool isHumanPlayer() const = 0;
    // The next command. pos is the player's own copy and may be changed;
    // drawOffer tells whether the opponent's last move offered a draw;
    // history holds the earlier positions relevant to repetition, oldest
    // first (Game::getHistory).
    virtual std::string getCommand(Position pos, bool drawOffer, const std::vector<Position>& history) = 0;
};

} // namespace chess
