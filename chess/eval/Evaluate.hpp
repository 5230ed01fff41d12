// Evaluate: the static evaluation of a position in centipawns.
//
// Every term is computed from White's point of view (positive favours White);
// only evalPos turns the sum round when Black is to move. All arithmetic is
// 32-bit int with division truncating toward zero.
//
// Data layout. The piece-square tables are stored as a board diagram is read,
// index 0 = a8 ... 7 = h8, 56 = a1 ... 63 = h1. A white piece on square sq
// reads entry sq ^ 56 (its own square), a black piece reads entry sq (the
// square mirrored top to bottom), so one table serves both colours. The
// king, pawn, knight and rook tables are also kept pre-interpolated for every
// material level that can occur, so a piece's value is one table read.
//
// Scratch state, all rewritten by every evalPos: the material sums and one
// 64-bit mask per piece kind (bit n = square n, as in Bitboard), both from
// computeMaterial; the masks are the position's own, which every term reads.
// The terms therefore read the state of the last computeMaterial call for the
// same position, exactly as evalPos calls them. A cache of pawn-formation
// terms (pawnCache) outlives calls; its entries depend on the pawns alone.
// Not thread safe: one object per searching thread. Nothing is allocated
// after construction.
#pragma once

#include <cstdint>

#include "chess/board/Piece.hpp"
#include "chess/board/Position.hpp"

namespace chess {

class Evaluate {
public:
    static constexpr int pieceValue[Piece::nPieceTypes] = {
        0,                           // EMPTY
        0, 1200, 600, 400, 400, 100, // WKING WQUEEN WROOK WBISHOP WKNIGHT WPAWN
        0, 1200, 600, 400, 400, 100, // BKING BQUEEN BROOK BBISHOP BKNIGHT BPAWN
    };

    // Piece-square tables and the a8/h1 corner distance, layout as above.
    static const int kt1[64], kt2[64], pt1[64], pt2[64], nt1[64], nt2[64];
    static const int bt1[64], qt1[64], rt1[64], distToH1A8[64];

    // Material sums, pawns included (the king counts 0), and pawn sums.
    int wMtrl, bMtrl, wMtrlPawns, bMtrlPawns;

    Evaluate();

    // Score from the point of view of the side to move.
    int evalPos(const Position& pos);

    // Recomputes the material sums (and points at the piece masks) from the board.
    void computeMaterial(const Position& pos);
    int material(const Position& pos, bool white) {
        computeMaterial(pos);
        return white ? wMtrl : bMtrl;
    }

    // The positional terms, White minus Black, in evalPos order. Each needs
    // computeMaterial(pos) first; bishopEval and endGameEval take the score
    // summed so far. The piece-square term includes the queens' mobility.
    int pieceSquareEval(const Position& pos) const;
    int tradeBonus(const Position& pos) const;
    int castleBonus(const Position& pos) const;
    int computePawnStructure(const Position& pos) const;
    int rookBonus(const Position& pos) const;
    int kingSafety(const Position& pos) const;
    int bishopEval(const Position& pos, int score) const;
    int endGameEval(const Position& pos, int score) const;

    // y0 below x0, y1 above x1, linear (truncated) in between.
    static constexpr int interpolate(int x, int x0, int y0, int x1, int y1) {
        if (x < x0)
            return y0;
        if (x > x1)
            return y1;
        return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
    }

private:
    // What depends on the pawns alone, kept per pawn formation: pawn
    // formations repeat all over a search tree. An entry holds the doubled
    // and island terms and the unscaled passed-pawn sums, and the pawns'
    // piece-square sums for the table rows last used with it.
    struct PawnEntry {
        uint64_t wp = ~uint64_t(0), bp = ~uint64_t(0); // no real formation
        int structure = 0, wPassed = 0, bPassed = 0;
        const int* wRow = nullptr;
        const int* bRow = nullptr;
        int wPsq = 0, bPsq = 0;
    };
    static constexpr int PAWN_ENTRIES_LOG2 = 9;
    PawnEntry& pawnEntry() const;
    mutable PawnEntry pawnCache[1 << PAWN_ENTRIES_LOG2];

    // Squares of each piece kind (pieceBB[EMPTY] is unused): the masks of
    // the position last given to computeMaterial, read in place. And the
    // squares of all white pieces, all black pieces.
    const uint64_t* pieceBB;
    uint64_t whiteBB, blackBB;
};

} // namespace chess
