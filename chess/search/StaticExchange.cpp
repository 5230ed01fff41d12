#include "chess/search/StaticExchange.hpp"

#include <algorithm>

namespace chess {

namespace {

// Per piece the lines along which it attacks the exchange square, by their
// place i in the compass order: bit i when it attacks from any distance on
// line i, bit 8 + i when only from the adjacent square.
struct LineAttackers {
    uint16_t lines[Piece::nPieceTypes] = {};
    constexpr LineAttackers() {
        uint16_t orth = 0, diag = 0, whitePawn = 0, blackPawn = 0;
        for (int i = 0; i < 8; i++) {
            const int d = Bitboard::compass[i];
            (Bitboard::isRookLine(d) ? orth : diag) |= 1 << i;
            // A white pawn attacks the square from diagonally below it, a
            // black one from diagonally above.
            if (d == Bitboard::SOUTH_WEST || d == Bitboard::SOUTH_EAST)
                whitePawn |= 1 << (8 + i);
            if (d == Bitboard::NORTH_WEST || d == Bitboard::NORTH_EAST)
                blackPawn |= 1 << (8 + i);
        }
        lines[Piece::WKING] = lines[Piece::BKING] = 0xff00;
        lines[Piece::WQUEEN] = lines[Piece::BQUEEN] = orth | diag;
        lines[Piece::WROOK] = lines[Piece::BROOK] = orth;
        lines[Piece::WBISHOP] = lines[Piece::BBISHOP] = diag;
        lines[Piece::WPAWN] = whitePawn;
        lines[Piece::BPAWN] = blackPawn;
    }
};
constexpr LineAttackers lineAttackers;

// The first attacker of square on line i (compass order) for the occupied
// squares occ: its square, or -1 when the first piece on the line does not
// attack along it. Pieces already used in the exchange are taken out of
// occ, which lets the walk see through them.
inline int firstAttacker(const int* sqs, uint64_t occ, int square, int i) {
    const int d = Bitboard::compass[i];
    const uint64_t b = occ & Bitboard::rayMask(square, d);
    if (!b)
        return -1;
    const int a = Bitboard::nearest(b, d);
    const uint16_t mask = (Bitboard::kingMask(square) >> a) & 1 ? (0x101 << i) : (1 << i);
    return (lineAttackers.lines[sqs[a]] & mask) ? a : -1;
}

} // namespace

int StaticExchange::valueOf(Position& pos, const Move& m) { return StaticExchange(pos).value(m); }

int StaticExchange::exchange(uint64_t occ, int square, int captured, int valOnSquare, int nKnights[2]) {
    const int* const sqs = pos.squares;
    captures[0] = captured;
    // Per line (compass order) the square and value of its next attacker,
    // and per side ([0] White) the lines that have one.
    int attSq[8], attValue[8];
    unsigned live[2] = {0, 0};
    auto findAttacker = [&](int i) {
        const int a = firstAttacker(sqs, occ, square, i);
        if (a >= 0) {
            attSq[i] = a;
            attValue[i] = pieceValue(sqs[a]);
            live[Piece::isWhite(sqs[a]) ? 0 : 1] |= 1u << i;
        }
    };
#pragma GCC unroll 8
    for (int i = 0; i < 8; i++) // unrolled: each line's direction a constant
        findAttacker(i);

    bool white = !pos.whiteMove;
    int i = 1;
    for (;;) {
        const int side = white ? 0 : 1;
        // The cheapest attacker; on equal values the earliest line.
        int bestDir = -1;
        int bestValue = 0;
        for (unsigned dirs = live[side]; dirs; dirs &= dirs - 1) {
            const int line = Bitboard::lsb(dirs);
            if (bestDir < 0 || attValue[line] < bestValue) {
                bestDir = line;
                bestValue = attValue[line];
            }
        }
        int& ownKnights = nKnights[side];
        const bool useKnight = ownKnights > 0 && (bestDir < 0 || knightValue < bestValue);
        if (!useKnight && bestDir < 0)
            break;
        captures[i++] = valOnSquare;
        if (valOnSquare == kingValue)
            break;
        if (useKnight) {
            ownKnights--;
            bestValue = knightValue;
        } else {
            live[side] &= ~(1u << bestDir);
            occ &= ~Bitboard::bit(attSq[bestDir]);
            findAttacker(bestDir);
        }
        valOnSquare = bestValue;
        white = !white;
    }
    int score = 0;
    for (int j = i - 1; j > 0; j--)
        score = std::max(0, captures[j] - score);
    return captures[0] - score;
}

} // namespace chess
