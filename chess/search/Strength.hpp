// Strength: playing like a weaker player, at a chosen Elo.
//
// A limited search looks at a few candidate moves (a multi-line search, so
// each gets an exact score), stops at a shallow depth that grows with the
// Elo, and then picks among the candidates at random: each candidate's score
// gets a random bonus up to `noise` centipawns, and the best sum is played.
// Noise shrinks and depth grows as the Elo rises; MAX_ELO is the engine at
// full strength (its Elo on the scale depends on the thinking time; the
// levels below it do not, as they stop at a fixed depth). A mate in one is
// always played, and a lost queen is worth more than any bonus, so every
// level mates in one and takes a hanging queen. The levels were set by matches against Stockfish's
// own UCI_Elo scale (see docs/performance.md). Values only; choose() draws
// from the generator it is given.
#pragma once

#include "chess/board/Move.hpp"
#include "chess/util/SecureRandom.hpp"

namespace chess {

class Strength {
public:
    static constexpr int MIN_ELO = 1000;
    static constexpr int MAX_ELO = 1900;
    static constexpr int CANDIDATES = 4;

    // Full strength.
    Strength() = default;
    // A level, clamped to MIN_ELO..MAX_ELO (MAX_ELO is full strength).
    explicit Strength(int elo);

    bool limited() const { return elo != 0; }
    int getElo() const { return elo; }
    // What the search has to do: lines to score and the depth to stop at.
    int lines() const { return limited() ? CANDIDATES : 1; }
    int depthCap() const { return limited() ? depth : -1; }
    int noise() const { return limited() ? noiseCp : 0; }

    // One of n candidates (a finished iteration's lines with their exact
    // scores, best first); full strength takes the first.
    Move choose(const Move* lines, int n, SecureRandom& rng) const;

private:
    int elo = 0;
    int depth = -1;
    int noiseCp = 0;
};

} // namespace chess
