// WinDrawLoss: the chances of a win, a draw and a loss behind a score.
//
// A model fitted to Quorvex's own games (tools/wdl_fit.py, docs/wdl.md and
// the plot docs/wdl.png): for a search score s in centipawns from the side to move's
// point of view, with the material m of both sides on the board (in pawns,
// by the evaluation's piece values: 96 at the start, clamped to
// [MIN_MATERIAL, MAX_MATERIAL]) and t = m / 96,
//   a(t) = A[0] + A[1] t + A[2] t^2,  b(t) = B[0] + B[1] t + B[2] t^2,
//   win = 1 / (1 + exp((a - s) / b)),  loss = 1 / (1 + exp((a + s) / b)),
//   draw = 1 - win - loss.
// a is the score at which a win is as likely as not, b how quickly the
// chances change with the score. Results are per mille and add up to 1000.
#pragma once

#include "chess/board/Position.hpp"

namespace chess {

class WinDrawLoss {
public:
    int win = 0, draw = 1000, loss = 0; // per mille

    // The fitted constants (tools/wdl_fit.py prints them).
    // 800 self-play games at 2 s + 0.02 s a move, 93,566 scored positions
    // (docs/wdl.md).
    static constexpr double A[3] = {245.3, -412.3, 223.0};
    static constexpr double B[3] = {114.9, 40.0, -24.3};
    static constexpr int MIN_MATERIAL = 10;
    static constexpr int MAX_MATERIAL = 96;

    // The chances of a score s (not a mate score) with material m.
    static WinDrawLoss fromScore(int score, int material);
    // A mate score: the side that mates wins for certain.
    static WinDrawLoss fromMate(bool sideToMoveMates);
    // Material of both sides of pos, in pawns (kings count 0).
    static int material(const Position& pos);
};

} // namespace chess
