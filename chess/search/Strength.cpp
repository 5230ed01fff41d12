#include "chess/search/Strength.hpp"

#include <algorithm>
#include <cmath>

#include "chess/search/Score.hpp"

namespace chess {

namespace {

// The levels measured against Stockfish's UCI_Elo scale (docs/performance.md);
// between two of them depth and noise are interpolated. MAX_ELO itself is
// full strength.
struct Anchor {
    int elo;
    int depth;
    int noise;
};
constexpr Anchor ANCHORS[] = {
    {Strength::MIN_ELO, 1, 400},
    {1400, 3, 189},
    {1700, 5, 86},
    {Strength::MAX_ELO, 10, 0},
};

} // namespace

Strength::Strength(int e) : elo(std::clamp(e, MIN_ELO, MAX_ELO)) {
    if (elo == MAX_ELO) {
        elo = 0; // the top of the scale is the engine itself
        return;
    }
    int i = 0;
    while (ANCHORS[i + 1].elo <= elo)
        i++;
    const Anchor& lo = ANCHORS[i];
    const Anchor& hi = ANCHORS[i + 1];
    const double t = double(elo - lo.elo) / (hi.elo - lo.elo);
    depth = lo.depth + static_cast<int>(std::lround(t * (hi.depth - lo.depth)));
    noiseCp = static_cast<int>(std::lround(lo.noise + t * (hi.noise - lo.noise)));
}

Move Strength::choose(const Move* moves, int n, SecureRandom& rng) const {
    if (!limited() || n <= 1)
        return moves[0];
    // A mate in one is played at every level. Its score lies only a few
    // points above the mates in two or three that other candidates often
    // have, which the bonus would outweigh.
    if (moves[0].score >= Score::mateIn(1))
        return moves[0];
    int best = 0;
    long bestValue = 0;
    for (int i = 0; i < n; i++) {
        const long value = moves[i].score + static_cast<long>(rng() % static_cast<unsigned>(noiseCp + 1));
        if (i == 0 || value > bestValue) {
            best = i;
            bestValue = value;
        }
    }
    return moves[best];
}

} // namespace chess
