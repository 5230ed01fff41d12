// Perft: counts the leaves of the legal move tree to a given depth, the
// standard check of a move generator against others (and of its speed).
//
// count walks the tree with one generator and one list per level from the
// generator's pool; divide gives the count below each legal root move, in
// generation order. A stop signal, when given, is looked at once per node
// with at least two plies below it: a stopped count returns early and
// reports that it did not finish.
#pragma once

#include <cstdint>
#include <functional>

#include "chess/board/Move.hpp"
#include "chess/board/MoveGen.hpp"
#include "chess/board/Position.hpp"
#include "chess/search/StopSignal.hpp"

namespace chess {

class Perft {
public:
    // The deepest count, the search's own ply limit: each level of the walk
    // keeps a move list on the stack, and a deeper walk would run out of it
    // (a count that deep never ends anyway, but a stop reaches it).
    static constexpr int MAX_DEPTH = 127;
    // depth clamped to 0..MAX_DEPTH.
    static int capDepth(int depth) { return depth < 0 ? 0 : depth > MAX_DEPTH ? MAX_DEPTH : depth; }

    explicit Perft(const StopSignal* stop = nullptr) : stop(stop) {}

    // Leaves of pos at depth (1 for depth 0; capDepth applies); pos is
    // restored.
    uint64_t count(Position& pos, int depth);

    // For each legal root move in generation order, its move and the leaves
    // below it at depth - 1 (capDepth applies), reported as it is counted;
    // the total. False when stopped before the end (the total is then the
    // part counted).
    bool divide(Position& pos, int depth, const std::function<void(const Move&, uint64_t)>& report, uint64_t& total);

private:
    struct Stopped {};
    uint64_t walk(Position& pos, int depth);

    MoveGen gen;
    const StopSignal* stop;
};

} // namespace chess
