// SearchListener: what a search tells the one who runs it, as it goes.
//
// All calls come from the search thread. Node counts are 64-bit so that
// long analyses cannot overflow them. Search::Listener names this type.
#pragma once

#include <cstdint>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/Position.hpp"

namespace chess {

class SearchListener {
public:
    virtual ~SearchListener() = default;
    virtual void notifyDepth(int depth) = 0;
    virtual void notifyCurrMove(const Move& m, int moveNr) = 0;
    // score is centipawns, or moves to mate when isMate (negative: the
    // side to move is mated). pv starts with the root move.
    virtual void notifyPV(int depth, int score, int time, int64_t nodes, int nps, bool isMate, bool upperBound,
                          bool lowerBound, const std::vector<Move>& pv) = 0;
    virtual void notifyStats(int64_t nodes, int nps, int time) = 0;
    // With several lines (MultiPV), after each iteration: line pvNumber
    // (1 the best), with the same values as notifyPV. By default line 1
    // goes to notifyPV and the others are dropped.
    virtual void notifyMultiPV(int pvNumber, int depth, int score, int time, int64_t nodes, int nps, bool isMate,
                               bool upperBound, bool lowerBound, const std::vector<Move>& pv) {
        if (pvNumber == 1)
            notifyPV(depth, score, time, nodes, nps, isMate, upperBound, lowerBound, pv);
    }

    // The detail a console shows, ignored by default. notifyRootMove
    // reports each root move's search in an iteration: a fail high or
    // fail low before its re-search, then its final result; `nodes` and
    // `qNodes` count that search alone. `raisedAlpha`: the final score
    // beat the best so far; `hasPV`: the table holds its line (not for
    // a later move that failed low). root is the position searched.
    enum class RootResult { FAIL_HIGH, FAIL_LOW, FINAL };
    virtual void notifyRootMove(const Position& /*root*/, const Move& /*m*/, int /*score*/, int64_t /*nodes*/,
                                int64_t /*qNodes*/, RootResult /*kind*/, bool /*raisedAlpha*/, bool /*hasPV*/) {}
    // After each iteration: nodes per ply and per remaining depth (the
    // first SearchContext::Stats::PLIES of each), the time since the start
    // and the nodes so far.
    virtual void notifyIteration(int /*depth*/, const int64_t* /*nodesPerPly*/, const int64_t* /*nodesPerDepth*/,
                                 int64_t /*timeMillis*/, int64_t /*totalNodes*/) {}
};

} // namespace chess
