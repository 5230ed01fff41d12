// UndoInfo: what Position::makeMove saves so that unMakeMove restores the
// position exactly. One record holds the data of one made move.
#pragma once

#include <cstdint>

#include "chess/board/Piece.hpp"

namespace chess {

struct UndoInfo {
    int capturedPiece = Piece::EMPTY;
    int castleMask = 0;
    int epSquare = 0;
    int halfMoveClock = 0;
    // The hash key before the move: taking a move back restores it whole
    // instead of undoing each change.
    uint64_t hashKey = 0;
};

} // namespace chess
