// Strength: playing like a weaker player, at a chosen Elo.
//
// Two kinds of level share one scale. From MIN_ELO to CLASSIC_TOP_ELO the
// classic engine plays: a limited search looks at a few candidate moves (a
// multi-line search, so each gets an exact score), stops at a shallow depth
// that grows with the Elo, and then picks among the candidates at random:
// each candidate's score gets a random bonus up to `noise` centipawns, and
// the best sum is played. Noise shrinks and depth grows as the Elo rises;
// CLASSIC_TOP_ELO is the classic engine at full strength. Above it the strong
// engine plays (the strong search with the built-in network), held back by a
// node count per move that grows with the Elo, up to MAX_ELO, the strong
// engine at full strength. A mate in one is always played, and a lost queen
// is worth more than any bonus, so every level mates in one and takes a
// hanging queen. Every level searches on one thread. The levels were set by
// matches against Stockfish's own UCI_Elo scale at 60 s + 0.6 s (see
// docs/performance.md); the two tops are full strength at that clock, and
// change with it, while the levels below them, which stop at a depth or a
// node count, hardly do. Values only; choose() draws from the generator it
// is given. levels() is the list a player chooses from, the two tops among
// them, so the window shows the figures measured here and nowhere else.
#pragma once

#include <cstdint>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/search/SearchMode.hpp"
#include "chess/util/SecureRandom.hpp"

namespace chess {

class Strength {
public:
    static constexpr int MIN_ELO = 1000;
    static constexpr int CLASSIC_TOP_ELO = 1900;
    static constexpr int MAX_ELO = 2600;
    static constexpr int CANDIDATES = 4;
    // The spacing of the levels offered to a player.
    static constexpr int LEVEL_STEP = 100;

    // No level: the engine as configured, at full strength.
    Strength() = default;
    // A level, clamped to MIN_ELO..MAX_ELO.
    explicit Strength(int elo);

    bool limited() const { return elo != 0; }
    int getElo() const { return elo; }
    // The tree search a level plays; only meaningful when limited().
    SearchMode engine() const { return elo > CLASSIC_TOP_ELO ? SearchMode::STRONG : SearchMode::CLASSIC; }
    // Whether the level evaluates with the built-in network.
    bool neural() const { return engine() == SearchMode::STRONG; }
    // A top of the scale, CLASSIC_TOP_ELO or MAX_ELO: its engine at full
    // strength, the Elo what that measured.
    bool fullStrength() const { return limited() && depth < 0 && nodes < 0; }
    // What the search has to do: lines to score, the depth and node count
    // to stop at (negative: none).
    int lines() const { return noiseCp > 0 ? CANDIDATES : 1; }
    int depthCap() const { return depth; }
    int64_t nodeCap() const { return nodes; }
    int noise() const { return noiseCp; }

    // One of n candidates (a finished iteration's lines with their exact
    // scores, best first); a level without noise takes the first.
    Move choose(const Move* lines, int n, SecureRandom& rng) const;

    // The Elos a player chooses from, strongest first: MAX_ELO down to
    // MIN_ELO every LEVEL_STEP, CLASSIC_TOP_ELO and MIN_ELO always among
    // them.
    static std::vector<int> levels();

private:
    int elo = 0;
    int depth = -1;
    int64_t nodes = -1;
    int noiseCp = 0;
};

} // namespace chess
