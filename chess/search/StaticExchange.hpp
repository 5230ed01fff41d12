// StaticExchange: the static exchange evaluation (SEE) of the moves of one
// position.
//
// value(m) is what m wins for its mover when both sides keep recapturing
// on its destination with their cheapest piece, each free to stop when
// going on would lose: captures[i] records the value that the i-th capture
// takes, and the result is folded back from the end. Sliders behind a
// capturing piece join the exchange as the occupancy loses that piece.
// Castling is played on the board for the duration, so the rook's new
// square counts. The object keeps what every move of the position shares
// (occupancy, the other side's pieces by kind); it borrows the position,
// which must not change while the object is used. One thread.
//
// Exchange values are the evaluation's piece values, but a king is worth
// more than everything else together, so capturing it ends an exchange.
// The lines to the destination are walked in Bitboard's compass order, and
// of two attackers of equal value the one on the earlier line captures
// first; the geometry is Bitboard's.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "chess/board/Bitboard.hpp"
#include "chess/board/Move.hpp"
#include "chess/board/Piece.hpp"
#include "chess/board/Position.hpp"
#include "chess/board/SquaresMove.hpp"
#include "chess/eval/Evaluate.hpp"

namespace chess {

class StaticExchange {
public:
    explicit StaticExchange(Position& pos) : pos(pos), occ0(pos.occupied()), white0(pos.whiteMove) {
        const uint64_t* bb = pos.pieceBB;
        const int o = white0 ? Piece::BKING : Piece::WKING; // the other side's pieces follow its king
        oRQ = bb[o + 2] | bb[o + 1];
        oBQ = bb[o + 3] | bb[o + 1];
        oKing = bb[o];
        oKnights = bb[o + 4];
        oPawns = bb[o + 5];
        oColour = white0 ? 1 : 0;
    }
    StaticExchange(const StaticExchange&) = delete;
    StaticExchange& operator=(const StaticExchange&) = delete;

    // The exchange value of m (a move of the position) for its mover.
    // Inlined into every caller (the move picker's hot loops); valueOf is
    // the same for one move of pos, out of line, for the other callers.
    int value(const Move& m);
    static int valueOf(Position& pos, const Move& m);

    // What m can win at most: the value on its destination. value starts
    // from it and only subtracts what the recaptures win.
    static int bound(const Position& pos, const Move& m) {
        return m.to == pos.epSquare ? pawnValue : pieceValue(pos.squares[m.to]);
    }

    static constexpr int kingValue = 9900;
    static constexpr int pawnValue = Evaluate::pieceValue[Piece::WPAWN];
    static constexpr int knightValue = Evaluate::pieceValue[Piece::WKNIGHT];
    // The exchange value of a piece (0 for an empty square).
    static constexpr int pieceValue(int piece);

private:
    struct Values {
        int v[Piece::nPieceTypes] = {};
        constexpr Values() {
            for (int p = 0; p < Piece::nPieceTypes; p++)
                v[p] = (p == Piece::WKING || p == Piece::BKING) ? kingValue : Evaluate::pieceValue[p];
        }
    };
    static const Values values;

    // The exchange on square after the first capture: occ is the occupancy
    // after it, nKnights the knights of each side that reach square.
    int exchange(uint64_t occ, int square, int captured, int valOnSquare, int nKnights[2]);

    Position& pos;
    uint64_t occ0; // before the move
    bool white0;   // the mover is white
    uint64_t oRQ, oBQ, oKing, oKnights, oPawns;
    int oColour; // the other side, as Bitboard::pawnFrom takes it
    int captures[64];
};

inline constexpr StaticExchange::Values StaticExchange::values{};

constexpr int StaticExchange::pieceValue(int piece) { return values.v[piece]; }

// The move picker asks for one value at a time in its hottest loop, where
// a call costs more than the work it saves.
__attribute__((always_inline)) inline int StaticExchange::value(const Move& m) {
    const int square = m.to;
    const int* const sqs = pos.squares;
    int captured;
    if (square == pos.epSquare) {
        captured = pawnValue;
    } else {
        captured = pieceValue(sqs[square]);
        if (captured == kingValue)
            return kingValue;
    }
    const int mover = sqs[m.from];
    const bool white = white0;
    if (mover == (white ? Piece::WKING : Piece::BKING) && std::abs(m.to - m.from) == 2 && m.from == (white ? 4 : 60)) {
        // Castling also moves a rook next to the king's new square: play it
        // on the board, which the exchange then reads.
        const SquaresMove played(pos, m);
        const uint64_t occ = played.occupancy(occ0);
        int nKnights[2] = {0, 0};
        const int8_t* const jumps = Bitboard::knightTargets(square);
        for (int k = 0; k < Bitboard::knightCount(square); k++) {
            const int p = sqs[jumps[k]];
            if (p == Piece::WKNIGHT)
                nKnights[0]++;
            else if (p == Piece::BKNIGHT)
                nKnights[1]++;
        }
        return exchange(occ, square, captured, pieceValue(sqs[square]), nKnights);
    }

    // Any other move changes the board only at its two squares (and at the
    // en passant victim's): the unchanged board, read only at squares still
    // occupied, is the board after the move.
    uint64_t occ = (occ0 & ~Bitboard::bit(m.from)) | Bitboard::bit(square);
    if ((mover == Piece::WPAWN || mover == Piece::BPAWN) && square == pos.epSquare)
        occ &= ~Bitboard::bit(mover == Piece::WPAWN ? square - 8 : square + 8);

    // The other side must capture first; without an attacker the move just
    // wins what stands on the square.
    const uint64_t oNear = (Bitboard::knightMask(square) & oKnights) | (Bitboard::kingMask(square) & oKing) |
                           (Bitboard::pawnFrom(oColour, square) & oPawns);
    if (!(oNear & occ)) {
        uint64_t lines = ((Bitboard::orthogonalLines(square) & oRQ) | (Bitboard::diagonalLines(square) & oBQ)) & occ;
        bool attacked = false;
        while (lines) {
            const int s = Bitboard::lsb(lines);
            lines &= lines - 1;
            // s attacks when it is the first piece on its line to square.
            const int d = Bitboard::dirTo(square, s);
            if (Bitboard::nearest(occ & Bitboard::rayMask(square, d), d) == s) {
                attacked = true;
                break;
            }
        }
        if (!attacked)
            return captured;
    }

    const uint64_t knights = Bitboard::knightMask(square) & occ;
    const uint64_t* const bb = pos.pieceBB;
    int nKnights[2] = {Bitboard::fewBitsCount(knights & bb[Piece::WKNIGHT]),
                       Bitboard::fewBitsCount(knights & bb[Piece::BKNIGHT])};
    const int onSquare = m.promoteTo != Piece::EMPTY ? m.promoteTo : mover;
    return exchange(occ, square, captured, pieceValue(onSquare), nKnights);
}

} // namespace chess
