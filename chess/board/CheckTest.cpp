/*
 * Answers the check question in two ways. The fast path tests the moved piece's attack from its
 * new square, then each line the move opens, using an occupancy computed as it will be after the
 * move while the piece bitboards still show the position before it. Castling goes to the slow
 * path, which plays the move and runs the ordinary attack test with the side to move flipped.
 */
#include "chess/board/CheckTest.hpp"

#include <cstdlib>

#include "chess/board/Bitboard.hpp"
#include "chess/board/SquaresMove.hpp"

namespace chess {

bool CheckTest::slowGivesCheck(Position& pos, const Move& m) {
    const SquaresMove played(pos, m);
    int& kingSq = pos.whiteMove ? pos.wKingSq : pos.bKingSq;
    const int savedKingSq = kingSq;
    // The king square is set by hand because the attack test reads the king's place from it, not
    // from the board.
    if (played.movingPiece() == (pos.whiteMove ? Piece::WKING : Piece::BKING))
        kingSq = m.to;
    // inCheck looks at the king of the side to move, so the opponent must be on move during the
    // test.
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
    const uint64_t kBit = Bitboard::bit(kSq);
    const uint64_t toBit = Bitboard::bit(to);
    uint64_t emptied = Bitboard::bit(from);
    // En passant empties a second square: a white capture landing on 43 removes the pawn on 35.
    if (pos.isEnPassant(m))
        emptied |= Bitboard::bit(mover == Piece::WPAWN ? to - 8 : to + 8);
    const uint64_t occ = (pos.occupied() & ~emptied) | toBit;
    const uint64_t lines = Bitboard::orthogonalLines(kSq) | Bitboard::diagonalLines(kSq);

    // The moved piece attacks the king from its new square.
    switch (placed) {
    case Piece::WKNIGHT:
    case Piece::BKNIGHT:
        if (Bitboard::knightMask(to) & kBit)
            return true;
        break;
    case Piece::WPAWN:
        if (Bitboard::pawnFrom(0, kSq) & toBit)
            return true;
        break;
    case Piece::BPAWN:
        if (Bitboard::pawnFrom(1, kSq) & toBit)
            return true;
        break;
    case Piece::WKING:
    case Piece::BKING:
        if (Bitboard::kingMask(to) & kBit)
            return true;
        break;
    default: { // queen, rook, bishop
        // Off the king's lines there is no direction from the new square to the king.
        if (!(lines & toBit))
            break;
        const int d = Bitboard::dirTo(to, kSq);
        const bool queen = placed == Piece::WQUEEN || placed == Piece::BQUEEN;
        const bool rook = placed == Piece::WROOK || placed == Piece::BROOK;
        if (!queen && rook != Bitboard::isRookLine(d))
            break;
        // Keeps the squares strictly between: a rook on 4 and a king on 36 leave 12, 20 and 28.
        const uint64_t between = Bitboard::rayMask(to, d) & ~Bitboard::rayMask(kSq, d) & ~kBit;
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
        const int d = Bitboard::dirTo(kSq, Bitboard::lsb(opened));
        // Masking with occ drops a slider that has just left its square, since its bitboard still
        // shows it there.
        const uint64_t sliders = (Bitboard::isRookLine(d) ? orthSliders : diagSliders) & occ;
        const uint64_t line = Bitboard::rayMask(kSq, d);
        if (!(line & sliders))
            continue;
        // Only the nearest piece counts, so the moved piece can block the line it opened.
        const int first = Bitboard::nearest(line & occ, d);
        if ((sliders >> first) & 1)
            return true;
    }
    return false;
}

} // namespace chess
