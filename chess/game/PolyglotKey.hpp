// PolyglotKey: the position key of Polyglot opening book files.
//
// Books in that format identify a position by a Zobrist key of their own,
// independent of Position::hashKey: the exclusive or of one fixed random
// number per piece on the board, per castling right, for the en passant file
// and for White to move. The 781 numbers (random64) are part of the format's
// definition; they are laid out as 768 piece numbers (index
// 64 * kind + square, kind 0..11 = black pawn, white pawn, black knight,
// white knight, ..., black king, white king, square a1 = 0 ... h8 = 63), then
// white short, white long, black short, black long castling, then the eight
// en passant files a..h, then the side-to-move number.
#pragma once

#include <cstdint>

#include "chess/board/Position.hpp"

namespace chess {

class PolyglotKey {
public:
    static constexpr int N_RANDOMS = 781;
    static constexpr int CASTLE_OFFSET = 768;
    static constexpr int EP_OFFSET = 772;
    static constexpr int TURN_OFFSET = 780;
    static const uint64_t random64[N_RANDOMS];

    // The key of pos. The en passant file counts only when a pawn of the side
    // to move stands beside the pawn that has just moved two squares (whether
    // or not the capture is legal), as the format prescribes.
    static uint64_t compute(const Position& pos);
    // The format's piece kind (0..11) of a Piece, -1 for EMPTY.
    static int kindOf(int piece);
};

} // namespace chess
