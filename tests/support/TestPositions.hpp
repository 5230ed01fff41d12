// TestPositions: many varied positions for tests that compare fast code
// with a slow reference on every one of them.
//
// Game positions come from seeded random games (legal moves only) from
// opening, middlegame and endgame starts, so they hold every kind of piece
// configuration a search meets. Crowded boards are square-by-square random
// fillings with one king per side and far more pieces than a game has, pawns
// on any rank included: they reach line and edge cases games rarely do.
// Both are the same on every run.
#pragma once

#include <vector>

#include "chess/board/Position.hpp"

namespace chess {

class TestPositions {
public:
    // Every position of `games` random games per start, at most `plies` long.
    static std::vector<Position> fromGames(unsigned seed, int games, int plies);
    static std::vector<Position> crowded(unsigned seed, int count);
};

} // namespace chess
