/*
 * Computes the book key of a position from scratch, by combining entries of the fixed number table
 * with exclusive or. The order of the steps does not matter, but each index must match the table's
 * layout, or no book lookup would find its position.
 */
#include "chess/game/PolyglotKey.hpp"

namespace chess {

int PolyglotKey::kindOf(int piece) {
    // Black before white, pawn up to king.
    switch (piece) {
    case Piece::BPAWN: return 0;
    case Piece::WPAWN: return 1;
    case Piece::BKNIGHT: return 2;
    case Piece::WKNIGHT: return 3;
    case Piece::BBISHOP: return 4;
    case Piece::WBISHOP: return 5;
    case Piece::BROOK: return 6;
    case Piece::WROOK: return 7;
    case Piece::BQUEEN: return 8;
    case Piece::WQUEEN: return 9;
    case Piece::BKING: return 10;
    case Piece::WKING: return 11;
    default: return -1;
    }
}

uint64_t PolyglotKey::compute(const Position& pos) {
    uint64_t key = 0;
    for (int sq = 0; sq < 64; sq++) {
        // Empty squares give -1 and add nothing. A white pawn on e2 uses index 64 * 1 + 12 = 76.
        const int kind = kindOf(pos.getPiece(sq));
        if (kind >= 0)
            key ^= random64[64 * kind + sq];
    }
    if (pos.h1Castle())
        key ^= random64[CASTLE_OFFSET + 0];
    if (pos.a1Castle())
        key ^= random64[CASTLE_OFFSET + 1];
    if (pos.h8Castle())
        key ^= random64[CASTLE_OFFSET + 2];
    if (pos.a8Castle())
        key ^= random64[CASTLE_OFFSET + 3];
    if (pos.epSquare >= 0) {
        // The pawn that moved two squares stands just beyond the en passant
        // square, seen from the side to move.
        const int x = Position::getX(pos.epSquare);
        // With White to move the en passant square is on the sixth rank and the pushed pawn on the
        // fifth, y = 4. The tests on x keep the neighbour squares on the board.
        const int y = pos.whiteMove ? 4 : 3;
        const int ownPawn = pos.whiteMove ? Piece::WPAWN : Piece::BPAWN;
        const bool besides = (x > 0 && pos.getPiece(Position::getSquare(x - 1, y)) == ownPawn) ||
                             (x < 7 && pos.getPiece(Position::getSquare(x + 1, y)) == ownPawn);
        if (besides)
            key ^= random64[EP_OFFSET + x];
    }
    if (pos.whiteMove)
        key ^= random64[TURN_OFFSET];
    return key;
}

} // namespace chess
