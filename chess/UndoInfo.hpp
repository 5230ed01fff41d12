// UndoInfo: what Position::makeMove saves so that unMakeMove restores the
// position exactly. One record holds the data of one made move.
#pragma once

#include "Piece.hpp"

namespace chess {

struct UndoInfo {
    int capturedPiece = Piece::EMPTY;
    int castleMask = 0;
    int epSquare = 0;
    int halfMoveClock = 0;
};

} // namespace chess
