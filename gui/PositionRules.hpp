// PositionRules: whether a position set up by hand can be played from, and
// if not, why, in words for the person who set it up.
//
// A position is refused when a side has no king or more than one, when a
// pawn stands on the first or last rank, when the side not to move is in
// check (its king could be taken), when a castling right has no king and
// rook on their first squares (in Chess960: the king on its back rank and
// the right's rook on its side), or when the en passant square has no pawn
// that could just have made the double step past it. A FEN typed by a
// person is held to its eight ranks of eight squares, named where one is
// short or long: read leniently, a short rank would shift its pieces and
// silently drop a castling right. Static; no state.
#pragma once

#include <string>

#include "chess/board/Position.hpp"

namespace gui {

class PositionRules {
public:
    // The first problem found, or the empty text for a playable position.
    static std::string problem(const chess::Position& pos);
    // What is wrong with the piece placement of a FEN (its first word), or
    // the empty text when it has eight ranks of eight squares.
    static std::string fenProblem(const std::string& fen);
};

} // namespace gui
