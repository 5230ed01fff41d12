#include "StaticExchange.hpp"

#include <algorithm>

namespace chess {

namespace {

// The first attacker of square along direction d for the occupied squares
// occ: its square, or -1 when the first piece on the line does not attack
// along it. Pieces already used in the exchange
// are taken out of occ, which lets the walk see through them.
inline int firstAttacker(const int* sqs, uint64_t occ, int square, int d) {
    const uint64_t b = occ & see::seeTb.rayMask[square][d];
    if (!b)
        return -1;
    const int a = d < 4 ? std::countr_zero(b) : 63 - std::countl_zero(b);
    const uint16_t mask = a == see::seeTb.ray[square][d][0] ? (0x101 << d) : (1 << d);
    return (see::seeTb.attacks[sqs[a]] & mask) ? a : -1;
}

} // namespace

int StaticExchange::exchange(uint64_t occ, int square, int captured, int valOnSquare, int nKnights[2]) {
    const int* const sqs = pos.squares;
    captures[0] = captured;
    // Per direction the square and value of its next attacker, and per side
    // ([0] White) the directions that have one.
    int attSq[8], attValue[8];
    unsigned live[2] = {0, 0};
    auto findAttacker = [&](int d) {
        const int a = firstAttacker(sqs, occ, square, d);
        if (a >= 0) {
            attSq[d] = a;
            attValue[d] = see::seeValue(sqs[a]);
            live[Piece::isWhite(sqs[a]) ? 0 : 1] |= 1u << d;
        }
    };
    for (int d = 0; d < 8; d++)
        findAttacker(d);
    const int knightValue = see::nV();

    bool white = !pos.whiteMove;
    int i = 1;
    for (;;) {
        const int side = white ? 0 : 1;
        // The cheapest attacker; on equal values the lowest direction.
        int bestDir = -1;
        int bestValue = 0;
        for (unsigned dirs = live[side]; dirs; dirs &= dirs - 1) {
            const int d = std::countr_zero(dirs);
            if (bestDir < 0 || attValue[d] < bestValue) {
                bestDir = d;
                bestValue = attValue[d];
            }
        }
        int& ownKnights = nKnights[side];
        const bool useKnight = ownKnights > 0 && (bestDir < 0 || knightValue < bestValue);
        if (!useKnight && bestDir < 0)
            break;
        captures[i++] = valOnSquare;
        if (valOnSquare == see::kV)
            break;
        if (useKnight) {
            ownKnights--;
            bestValue = knightValue;
        } else {
            live[side] &= ~(1u << bestDir);
            occ &= ~(uint64_t(1) << attSq[bestDir]);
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
