// ConsoleSearchListener: the console's table of a search's progress.
//
// For each root move of each iteration one line: the move, its score, the
// nodes and quiescence nodes of its search, ">=" / "<=" for a fail high /
// low before its re-search, "*" when it became the best so far, and its
// principal variation from the transposition table. After each iteration
// the node counts per ply and per remaining depth, and the time and speed.
// Prints to standard output on the search thread; the table it reads the
// variations from must be the one the search writes.
#pragma once

#include <cstdint>
#include <vector>

#include "chess/search/Search.hpp"
#include "chess/search/TranspositionTable.hpp"

namespace chess {

class ConsoleSearchListener : public Search::Listener {
public:
    explicit ConsoleSearchListener(const TranspositionTable& tt) : tt(tt) {}

    void notifyDepth(int) override {}
    void notifyCurrMove(const Move&, int) override {}
    void notifyPV(int, int, int, int64_t, int, bool, bool, bool, const std::vector<Move>&) override {}
    void notifyStats(int64_t, int, int) override {}
    void notifyRootMove(const Position& root, const Move& m, int score, int64_t nodes, int64_t qNodes, RootResult kind,
                        bool raisedAlpha, bool hasPV) override;
    void notifyIteration(int depth, const int64_t* nodesPerPly, const int64_t* nodesPerDepth, int64_t timeMillis,
                         int64_t totalNodes) override;

private:
    const TranspositionTable& tt;
};

} // namespace chess
