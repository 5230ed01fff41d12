#include "chess/search/Strength.hpp"

#include <algorithm>
#include <cmath>

#include "chess/search/Score.hpp"

namespace chess {

namespace {

// The classic levels measured against Stockfish's UCI_Elo scale
// (docs/performance.md); between two of them depth and noise are
// interpolated. CLASSIC_TOP_ELO itself is the classic engine at full
// strength.
struct ClassicAnchor {
    int elo;
    int depth;
    int noise;
};
constexpr ClassicAnchor CLASSIC_ANCHORS[] = {
    {Strength::MIN_ELO, 1, 400},
    {1400, 3, 189},
    {1700, 5, 86},
    {Strength::CLASSIC_TOP_ELO, 10, 0},
};

// The strong levels: nodes a move, interpolated in their logarithm between
// two anchors. 2000 and 2200 were measured; the classic top's neighbour
// starts below 2000, and the last anchor, MAX_ELO, is about what full
// strength searches a move at 60 s + 0.6 s (MAX_ELO itself plays without a
// cap).
struct StrongAnchor {
    int elo;
    int64_t nodes;
};
constexpr StrongAnchor STRONG_ANCHORS[] = {
    {Strength::CLASSIC_TOP_ELO, 10000},
    {2000, 22000},
    {2200, 130000},
    {Strength::MAX_ELO, 2000000},
};
constexpr int STRONG_ANCHOR_COUNT = sizeof(STRONG_ANCHORS) / sizeof(STRONG_ANCHORS[0]);

int64_t strongNodes(int elo) {
    int i = 0;
    while (i + 2 < STRONG_ANCHOR_COUNT && STRONG_ANCHORS[i + 1].elo <= elo)
        i++;
    const StrongAnchor& lo = STRONG_ANCHORS[i];
    const StrongAnchor& hi = STRONG_ANCHORS[i + 1];
    const double t = double(elo - lo.elo) / (hi.elo - lo.elo);
    const double logNodes = std::log(double(lo.nodes)) + t * (std::log(double(hi.nodes)) - std::log(double(lo.nodes)));
    return std::max<int64_t>(1000, std::llround(std::exp(logNodes)));
}

} // namespace

Strength::Strength(int e) : elo(std::clamp(e, MIN_ELO, MAX_ELO)) {
    if (elo >= MAX_ELO || elo == CLASSIC_TOP_ELO)
        return; // a full-strength engine: no caps, one line
    if (elo > CLASSIC_TOP_ELO) {
        nodes = strongNodes(elo);
        return;
    }
    int i = 0;
    while (CLASSIC_ANCHORS[i + 1].elo <= elo)
        i++;
    const ClassicAnchor& lo = CLASSIC_ANCHORS[i];
    const ClassicAnchor& hi = CLASSIC_ANCHORS[i + 1];
    const double t = double(elo - lo.elo) / (hi.elo - lo.elo);
    depth = lo.depth + static_cast<int>(std::lround(t * (hi.depth - lo.depth)));
    noiseCp = static_cast<int>(std::lround(lo.noise + t * (hi.noise - lo.noise)));
}

std::vector<int> Strength::levels() {
    std::vector<int> elos;
    for (int elo = MAX_ELO; elo > MIN_ELO; elo -= LEVEL_STEP) {
        if (elo < CLASSIC_TOP_ELO && elos.back() > CLASSIC_TOP_ELO)
            elos.push_back(CLASSIC_TOP_ELO);
        elos.push_back(elo);
    }
    elos.push_back(MIN_ELO);
    return elos;
}

Move Strength::choose(const Move* moves, int n, SecureRandom& rng) const {
    if (noiseCp <= 0 || n <= 1)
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
