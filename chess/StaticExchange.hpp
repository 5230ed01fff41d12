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
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>

#include "Move.hpp"
#include "Position.hpp"
#include "SeeTables.hpp"
#include "SquaresMove.hpp"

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
        oPawnFrom = see::seeTb.pawnMask[white0 ? 1 : 0];
    }
    StaticExchange(const StaticExchange&) = delete;
    StaticExchange& operator=(const StaticExchange&) = delete;

    // The exchange value of m (a move of the position) for its mover.
    int value(const Move& m);

    // What m can win at most: the value on its destination. value starts
    // from it and only subtracts what the recaptures win.
    static int bound(const Position& pos, const Move& m) {
        return m.to == pos.epSquare ? see::pV() : see::seeValue(pos.squares[m.to]);
    }

private:
    // The exchange on square after the first capture: occ is the occupancy
    // after it, nKnights the knights of each side that reach square.
    int exchange(uint64_t occ, int square, int captured, int valOnSquare, int nKnights[2]);

    Position& pos;
    uint64_t occ0; // before the move
    bool white0;   // the mover is white
    uint64_t oRQ, oBQ, oKing, oKnights, oPawns;
    const uint64_t* oPawnFrom; // per square, where an attacking pawn of the other side stands
    int captures[64];
};

inline int StaticExchange::value(const Move& m) {
    const int square = m.to;
    const int* const sqs = pos.squares;
    int captured;
    if (square == pos.epSquare) {
        captured = see::pV();
    } else {
        captured = see::seeValue(sqs[square]);
        if (captured == see::kV)
            return see::kV;
    }
    const int mover = sqs[m.from];
    const bool white = white0;
    if (mover == (white ? Piece::WKING : Piece::BKING) && std::abs(m.to - m.from) == 2 && m.from == (white ? 4 : 60)) {
        // Castling also moves a rook next to the king's new square: play it
        // on the board, which the exchange then reads.
        const SquaresMove played(pos, m);
        const uint64_t occ = played.occupancy(occ0);
        int nKnights[2] = {0, 0};
        for (int k = 0; k < see::seeTb.nKnight[square]; k++) {
            const int p = sqs[see::seeTb.knight[square][k]];
            if (p == Piece::WKNIGHT)
                nKnights[0]++;
            else if (p == Piece::BKNIGHT)
                nKnights[1]++;
        }
        return exchange(occ, square, captured, see::seeValue(sqs[square]), nKnights);
    }

    // Any other move changes the board only at its two squares (and at the
    // en passant victim's): the unchanged board, read only at squares still
    // occupied, is the board after the move.
    uint64_t occ = (occ0 & ~(uint64_t(1) << m.from)) | (uint64_t(1) << square);
    if ((mover == Piece::WPAWN || mover == Piece::BPAWN) && square == pos.epSquare)
        occ &= ~(uint64_t(1) << (mover == Piece::WPAWN ? square - 8 : square + 8));

    // The other side must capture first; without an attacker the move just
    // wins what stands on the square.
    const uint64_t oNear = (see::seeTb.knightMask[square] & oKnights) | (see::seeTb.kingMask[square] & oKing) |
                           (oPawnFrom[square] & oPawns);
    if (!(oNear & occ)) {
        uint64_t lines = ((see::seeTb.orthMask[square] & oRQ) | (see::seeTb.diagMask[square] & oBQ)) & occ;
        bool attacked = false;
        while (lines) {
            const int s = std::countr_zero(lines);
            lines &= lines - 1;
            // s attacks when it is the first piece on its line to square.
            const int d = see::seeTb.dirTo[square][s];
            const uint64_t b = occ & see::seeTb.rayMask[square][d];
            if ((d < 4 ? std::countr_zero(b) : 63 - std::countl_zero(b)) == s) {
                attacked = true;
                break;
            }
        }
        if (!attacked)
            return captured;
    }

    const uint64_t knights = see::seeTb.knightMask[square] & occ;
    const uint64_t* const bb = pos.pieceBB;
    int nKnights[2] = {see::countBits(knights & bb[Piece::WKNIGHT]), see::countBits(knights & bb[Piece::BKNIGHT])};
    const int onSquare = m.promoteTo != Piece::EMPTY ? m.promoteTo : mover;
    return exchange(occ, square, captured, see::seeValue(onSquare), nKnights);
}

} // namespace chess
