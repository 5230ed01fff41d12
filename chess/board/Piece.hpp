// Piece: the thirteen possible contents of a square.
//
// The numeric value of each constant (0..12) is its index in every table
// indexed by piece: Zobrist keys, piece values, piece-square tables, history
// counters. The order is therefore binding. Pieces are stored as plain ints.
#pragma once

namespace chess {

class Piece {
public:
    enum : int {
        EMPTY,
        WKING,
        WQUEEN,
        WROOK,
        WBISHOP,
        WKNIGHT,
        WPAWN,
        BKING,
        BQUEEN,
        BROOK,
        BBISHOP,
        BKNIGHT,
        BPAWN,
    };
    static constexpr int nPieceTypes = 13;

    // EMPTY counts as white; callers test for EMPTY before asking for a colour.
    static constexpr bool isWhite(int piece) { return piece < BKING; }

    // The same kind of piece in the other colour (EMPTY stays EMPTY).
    static constexpr int swapColor(int piece) {
        return piece == EMPTY ? EMPTY : (piece < BKING ? piece + 6 : piece - 6);
    }
    static constexpr int makeWhite(int piece) { return piece < BKING ? piece : piece - 6; }
};

} // namespace chess
