/*
 * Maps a rating to a search depth and a noise range, then picks a move by score plus random noise.
 */
#include "Strength.hpp"

#include <algorithm>
#include <cmath>

namespace chess {

Strength::Strength(int e) : elo(std::clamp(e, MIN_ELO, MAX_ELO)) {
    // t runs from 0 at MIN_ELO to 1 at MAX_ELO.
    const double t = double(elo - MIN_ELO) / (MAX_ELO - MIN_ELO);
    depth = 1 + static_cast<int>(std::lround(t * 7));
    // Noise falls quadratically: t = 0.5 gives depth 5 and noise 20 + 95 = 115.
    noiseCp = static_cast<int>(std::lround(20 + 380 * (1 - t) * (1 - t)));
}

Move Strength::choose(const Move* moves, int n, SecureRandom& rng) const {
    if (!limited() || n <= 1)
        return moves[0];
    int best = 0;
    long bestValue = 0;
    for (int i = 0; i < n; i++) {
        // Adds 0 to noiseCp, so a move trailing the best score by more is never chosen.
        const long value = moves[i].score + static_cast<long>(rng() % static_cast<unsigned>(noiseCp + 1));
        if (i == 0 || value > bestValue) {
            best = i;
            bestValue = value;
        }
    }
    return moves[best];
}

} // namespace chess
