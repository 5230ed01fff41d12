// PositionRules: whether a position set up by hand can be played from, and
// if not, why, in words for the person who set it up.
//
// A position is refused when a side has no king or more than one, when a
// pawn stands on the first or last rank, when the side not to move is in
// check (its king could be taken), when a castling right has no king and
// rook on their first squares, or when the en passant square has no pawn
// that could just have made the double step past it. Static; no state.
#pragma once

#include <string>

#include "chess/board/Position.hpp"

namespace gui {

class PositionRules {
public:
    // The first problem found, or the empty text for a playable position.
    static std::string problem(const chess::Position& pos);
};

} // namespace gui
