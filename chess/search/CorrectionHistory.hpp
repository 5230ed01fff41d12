// CorrectionHistory: how far the static evaluation has recently been off
// from search results in positions with the same pawns, used to correct
// the evaluation before pruning decisions read it.
//
// entry[side][pawnKey % SIZE] holds the error in 1/GRAIN centipawns (16
// bits, so that the table stays in the second-level cache); an
// update moves it toward the new error with a weight that grows with the
// depth of the search that measured it, and keeps it within +-LIMIT.
// Index by the side to move and a hash of both sides' pawn bitboards. One
// table per search, one thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "chess/board/Piece.hpp"
#include "chess/board/Position.hpp"

namespace chess {

class CorrectionHistory {
public:
    static constexpr int SIZE = 16384;
    static constexpr int GRAIN = 256;
    static constexpr int LIMIT = GRAIN * 64;
    static constexpr int MAX_WEIGHT = 16;

    CorrectionHistory() { std::memset(entry, 0, sizeof entry); }

    int correct(const Position& pos, int rawEval) const {
        return rawEval + entry[pos.whiteMove ? 1 : 0][index(pos)] / GRAIN;
    }
    // The search found score where the static evaluation said staticEval.
    void update(const Position& pos, int depth, int score, int staticEval) {
        int16_t& e = entry[pos.whiteMove ? 1 : 0][index(pos)];
        const int weight = std::min(depth + 1, MAX_WEIGHT);
        const int target = std::clamp(score - staticEval, -LIMIT / GRAIN, LIMIT / GRAIN) * GRAIN;
        e = static_cast<int16_t>(std::clamp((e * (GRAIN - weight) + target * weight) / GRAIN, -LIMIT, LIMIT));
    }

private:
    static int index(const Position& pos) {
        const uint64_t k = pos.pieceBB[Piece::WPAWN] * 0x9E3779B97F4A7C15ULL ^
                           (pos.pieceBB[Piece::BPAWN] + 0x632BE59BD9B4E019ULL) * 0xC2B2AE3D27D4EB4FULL;
        return static_cast<int>((k >> 40) % SIZE);
    }

    int16_t entry[2][SIZE];
};

} // namespace chess
