/*
 * Turns a search score and the material on the board into win, draw and loss chances per mille.
 */
#include "chess/eval/WinDrawLoss.hpp"

#include <algorithm>
#include <cmath>

#include "chess/board/Bitboard.hpp"
#include "chess/eval/Evaluate.hpp"

namespace chess {

WinDrawLoss WinDrawLoss::fromScore(int score, int material) {
    const double t = std::clamp(material, MIN_MATERIAL, MAX_MATERIAL) / 96.0;
    const double a = A[0] + (A[1] + A[2] * t) * t;
    const double b = std::max(B[0] + (B[1] + B[2] * t) * t, 1.0); // a slope, never flat or reversed
    const double s = score;
    WinDrawLoss r;
    // Loss is the win formula with the score negated. Score 0 at material 96 gives a = 56.0 and b
    // = 130.6, so win and loss are 394 each and the draw gets 212.
    r.win = static_cast<int>(std::lround(1000.0 / (1.0 + std::exp((a - s) / b))));
    r.loss = static_cast<int>(std::lround(1000.0 / (1.0 + std::exp((a + s) / b))));
    // With a < 0 the two chances could overlap; the draw takes up the rest.
    if (r.win + r.loss > 1000) {
        if (s >= 0)
            r.loss = 1000 - r.win;
        else
            r.win = 1000 - r.loss;
    }
    r.draw = 1000 - r.win - r.loss;
    return r;
}

WinDrawLoss WinDrawLoss::fromMate(bool sideToMoveMates) {
    WinDrawLoss r;
    r.win = sideToMoveMates ? 1000 : 0;
    r.loss = sideToMoveMates ? 0 : 1000;
    r.draw = 0;
    return r;
}

int WinDrawLoss::material(const Position& pos) {
    int sum = 0;
    // Starting at WQUEEN skips EMPTY and WKING; BKING is inside the range but adds 0. The initial
    // position sums to 9600, giving 96 after the division.
    for (int p = Piece::WQUEEN; p < Piece::nPieceTypes; p++)
        sum += Bitboard::popCount(pos.pieceBB[p]) * Evaluate::pieceValue[p];
    return sum / Evaluate::pieceValue[Piece::WPAWN];
}

} // namespace chess
