/*
 * Counts, for each piece and target square, how often a move succeeded or failed, and turns both
 * counts into a score from 0 to 49. The methods that add or read counts lock one mutex.
 */
#include "chess/History.hpp"

#include <cstdint>

namespace chess {

History::History() {
    for (int p = 0; p < Piece::nPieceTypes; p++)
        for (int sq = 0; sq < 64; sq++)
            countSuccess[p][sq] = countFail[p][sq] = 0;
}

// Callers already hold the mutex. Halving ages old results and roughly keeps the ratios, though
// small counts round down: 3 and 1 become 1 and 0.
void History::countUpdate() {
    if (++numUpdates >= RESCALE_LIMIT) {
        for (int p = 0; p < Piece::nPieceTypes; p++) {
            for (int sq = 0; sq < 64; sq++) {
                countSuccess[p][sq] /= 2;
                countFail[p][sq] /= 2;
            }
        }
        numUpdates /= 2;
    }
}

void History::addSuccess(const Position& pos, const Move& m) {
    std::lock_guard<std::mutex> lock(mutex);
    countSuccess[pos.getPiece(m.from)][m.to]++;
    countUpdate();
}

void History::addFail(const Position& pos, const Move& m) {
    std::lock_guard<std::mutex> lock(mutex);
    countFail[pos.getPiece(m.from)][m.to]++;
    countUpdate();
}

// 3 successes and 1 failure give 147 / 4 = 36.
int History::getHistScore(const Position& pos, const Move& m) {
    std::lock_guard<std::mutex> lock(mutex);
    const int p = pos.getPiece(m.from);
    const int s = countSuccess[p][m.to];
    const int f = countFail[p][m.to];
    // 64-bit product: a count above 43 million would overflow 49 * s.
    return s + f > 0 ? static_cast<int>(int64_t(49) * s / (s + f)) : 0;
}

} // namespace chess
