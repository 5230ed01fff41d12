/*
 * Keeps success and failure counts current, with a ready-made score beside them. addSuccess and
 * addFail take the lock, raise one counter, refresh that pair's score, then call countUpdate,
 * which halves everything when due. updateScore and countUpdate take no lock themselves, so the
 * caller must hold it.
 */
#include "chess/search/History.hpp"

#include <cstdint>

namespace chess {

History::History() {
    for (int p = 0; p < Piece::nPieceTypes; p++)
        for (int sq = 0; sq < 64; sq++)
            countSuccess[p][sq] = countFail[p][sq] = score[p][sq] = 0;
}

void History::updateScore(int p, int sq) {
    const int s = countSuccess[p][sq];
    const int f = countFail[p][sq];
    // 64-bit product: a count above 43 million would overflow 49 * s.
    score[p][sq] = s + f > 0 ? static_cast<int>(int64_t(49) * s / (s + f)) : 0;
}

void History::countUpdate() {
    if (++numUpdates >= RESCALE_LIMIT) {
        for (int p = 0; p < Piece::nPieceTypes; p++) {
            for (int sq = 0; sq < 64; sq++) {
                countSuccess[p][sq] /= 2;
                countFail[p][sq] /= 2;
                // Integer halving can move the ratio, so the score is recomputed: counts 3 and 1
                // score 36, then 1 and 0 score 49.
                updateScore(p, sq);
            }
        }
        numUpdates /= 2;
    }
}

void History::addSuccess(const Position& pos, const Move& m) {
    std::lock_guard<Lock> lock(mutex);
    const int p = pos.getPiece(m.from);
    countSuccess[p][m.to]++;
    updateScore(p, m.to);
    countUpdate();
}

void History::addFail(const Position& pos, const Move& m) {
    std::lock_guard<Lock> lock(mutex);
    const int p = pos.getPiece(m.from);
    countFail[p][m.to]++;
    updateScore(p, m.to);
    countUpdate();
}

} // namespace chess
