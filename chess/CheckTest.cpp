/*
 * Tells whether a move checks the enemy king, by bitboard tests on the occupancy the move would
 * leave. givesCheck first tests the moved piece on its new square, then the lines from the king
 * that the move opens; castling goes to slowGivesCheck, which plays the move on the position and
 * restores the king square and side it changed.
 */
#include "CheckTest.hpp"

#include <bit>
#include <cstdlib>

#include "SeeTables.hpp"
#include "SquaresMove.hpp"

namespace chess {

bool CheckTest::slowGivesCheck(Position& pos, const Move& m) {
    const SquaresMove played(pos, m);
    int& kingSq = pos.whiteMove ? pos.wKingSq : pos.bKingSq;
    const int savedKingSq = kingSq;
    if (played.movingPiece() == (pos.whiteMove ? Piece::WKING : Piece::BKING))
        kingSq = m.to;
    // The side is flipped so that inCheck looks at the opponent's king, the one the move may
    // attack.
    pos.whiteMove = !pos.whiteMove;
    const bool check = MoveGen::inCheck(pos);
    pos.whiteMove = !pos.whiteMove;
    kingSq = savedKingSq;
    return check;
}

bool CheckTest::givesCheck(Position& pos, const Move& m) {
    const bool white = pos.whiteMove;
    const int kSq = white ? pos.bKingSq : pos.wKingSq;
    if (kSq < 0)
        return false;
    const int from = m.from, to = m.to;
    const int mover = pos.squares[from];
    if (mover == (white ? Piece::WKING : Piece::BKING) && std::abs(to - from) == 2 && from == (white ? 4 : 60))
        return slowGivesCheck(pos, m); // castling: the rook may give the check
    const int placed = m.promoteTo != Piece::EMPTY ? m.promoteTo : mover;
    const uint64_t kBit = uint64_t(1) << kSq;
    const uint64_t toBit = uint64_t(1) << to;
    uint64_t emptied = uint64_t(1) << from;
    // En passant also clears the pawn behind the target: White landing on 43 removes the pawn on
    // 35.
    if ((mover == Piece::WPAWN || mover == Piece::BPAWN) && to == pos.epSquare)
        emptied |= uint64_t(1) << (mover == Piece::WPAWN ? to - 8 : to + 8);
    const uint64_t occ = (pos.occupied() & ~emptied) | toBit;
    const uint64_t lines = see::seeTb.orthMask[kSq] | see::seeTb.diagMask[kSq];

    // The moved piece attacks the king from its new square.
    switch (placed) {
    case Piece::WKNIGHT:
    case Piece::BKNIGHT:
        if (see::seeTb.knightMask[to] & kBit)
            return true;
        break;
    case Piece::WPAWN:
        if (see::seeTb.pawnMask[0][kSq] & toBit)
            return true;
        break;
    case Piece::BPAWN:
        if (see::seeTb.pawnMask[1][kSq] & toBit)
            return true;
        break;
    case Piece::WKING:
    case Piece::BKING:
        if (see::seeTb.kingMask[to] & kBit)
            return true;
        break;
    default: { // queen, rook, bishop
        if (!(lines & toBit))
            break;
        const int d = see::seeTb.dirTo[to][kSq];
        const bool queen = placed == Piece::WQUEEN || placed == Piece::BQUEEN;
        const bool rook = placed == Piece::WROOK || placed == Piece::BROOK;
        // Even directions are ranks and files, odd ones diagonals, so a rook or bishop must match
        // the kind.
        if (!queen && rook != (d % 2 == 0))
            break;
        // Squares strictly between: from square 0 to a king on 24, the ray 8 to 56 loses 32 to 56
        // and 24 itself, leaving 8 and 16.
        const uint64_t between = see::seeTb.rayMask[to][d] & ~see::seeTb.rayMask[kSq][d] & ~kBit;
        if (!(between & occ))
            return true;
    }
    }

    // A line from the king opened by a square the move empties. Every
    // other attack was there before the move, and there is none: the
    // generator gives a side that can take the king no move but that.
    const uint64_t* const bb = pos.pieceBB;
    const uint64_t queens = bb[white ? Piece::WQUEEN : Piece::BQUEEN];
    const uint64_t orthSliders = bb[white ? Piece::WROOK : Piece::BROOK] | queens;
    const uint64_t diagSliders = bb[white ? Piece::WBISHOP : Piece::BBISHOP] | queens;
    for (uint64_t opened = emptied & lines; opened; opened &= opened - 1) {
        const int d = see::seeTb.dirTo[kSq][std::countr_zero(opened)];
        // Masking with occ drops a slider from the square it has just left.
        const uint64_t sliders = (d % 2 == 0 ? orthSliders : diagSliders) & occ;
        const uint64_t line = see::seeTb.rayMask[kSq][d];
        if (!(line & sliders))
            continue;
        const uint64_t b = line & occ;
        // Directions below 4 run towards higher squares, so the nearest piece is the lowest bit;
        // otherwise it is the highest. b cannot be zero, since a slider lies on the line.
        const int first = d < 4 ? std::countr_zero(b) : 63 - std::countl_zero(b);
        if ((sliders >> first) & 1)
            return true;
    }
    return false;
}

} // namespace chess
