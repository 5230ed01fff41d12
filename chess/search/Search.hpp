// Search: finds the best move of a position.
//
// The root of every search: iterativeDeepening searches the given root
// moves to increasing depth with an aspiration window until its stop
// signal, a depth or node limit or a found mate ends it; it keeps the lines
// (MultiPV), tells the listener what it finds, and plays a Lazy SMP
// helper's part when it is one. Below each root move it asks one tree
// search (TreeSearch): the classic one (ClassicSearch, the default) or the
// strong one (StrongSearch). Scores are those of Score.hpp.
//
// A Search owns the SearchContext it shares with its tree search (a copy
// of the position, the move generator, the evaluation, the clock and the
// counts), and the tree search; the caller's hash list, transposition table
// and stop signal are borrowed. It serves one iterativeDeepening call on
// one thread; the signal is the only way in from another thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/MoveList.hpp"
#include "chess/board/Position.hpp"
#include "chess/nnue/Network.hpp"
#include "chess/search/SearchContext.hpp"
#include "chess/search/SearchListener.hpp"
#include "chess/search/SearchMode.hpp"
#include "chess/search/StopSignal.hpp"
#include "chess/search/TimeBudget.hpp"
#include "chess/search/TranspositionTable.hpp"
#include "chess/search/TreeSearch.hpp"

namespace chess {

struct StrongSearchMemory;

class Search {
public:
    using Listener = SearchListener;
    using StopSearch = SearchContext::StopSearch;
    using Stats = SearchContext::Stats;

    // a1-a1 without promotion: the answer when there is no move.
    static const Move emptyMove;

    // The deepest iteration: the table stores depths up to 127. Where every
    // line ends at once (all moves draw by the 50-move rule, say), the
    // iterations would otherwise run on to depth 32000 within a second.
    static constexpr int MAX_DEPTH = 127;

    // A search that stops when signal says so. Without a signal the search
    // has one of its own, whose limits the three-argument
    // iterativeDeepening sets. mode picks the tree search; the strong one
    // learns into memory (kept by the caller from one search to the next),
    // or without one into fresh tables of its own.
    Search(const Position& pos, std::vector<uint64_t>& posHashList, TranspositionTable& tt,
           const StopSignal* signal = nullptr, SearchMode mode = SearchMode::CLASSIC,
           StrongSearchMemory* memory = nullptr);
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    ~Search();

    void setListener(Listener* l) { ctx.listener = l; }

    // Evaluates with net (borrowed; it must outlive the search) instead of
    // the hand-written evaluation; null goes back to that. Set before
    // iterativeDeepening.
    void setNetwork(const Network* net);

    // Lines (MultiPV): the first `searched` root moves get exact scores each
    // iteration, and the first `reported` of them are reported as lines;
    // 1 and 1 is the plain search. Set before iterativeDeepening.
    static constexpr int MAX_LINES = 64;
    void setLines(int searched, int reported) {
        searchedLines = std::clamp(searched, 1, MAX_LINES);
        reportedLines = std::clamp(reported, 1, searchedLines);
    }
    // A depth the search stops at on its own, whatever the signal says
    // (negative: none). Set before iterativeDeepening.
    void setDepthCap(int depth) { depthCap = depth; }
    // A node count the search stops at on its own (negative: none): no new
    // iteration once it is reached, and the iteration under way ends at
    // NODE_CAP_OVERSHOOT times it. Set before iterativeDeepening.
    static constexpr int64_t NODE_CAP_OVERSHOOT = SearchContext::NODE_CAP_OVERSHOOT;
    void setNodeCap(int64_t nodes) { ctx.nodeCap = nodes; }
    // A mate to look for (moves; 0: none): the search ends once line 1 is
    // a mate within that many moves, and the signal's depth limit no longer
    // applies. Set before iterativeDeepening. (No line is longer than
    // MAX_DEPTH moves: a larger target is the same.)
    void setMateTarget(int moves) { ctx.mateTarget = std::clamp(moves, 0, MAX_DEPTH); }

    // Lazy SMP roles (see ThreadPool). A helper (index 1, 2, ...) skips
    // iterations in a pattern of its own and keeps publishedNodes up to date
    // for the main search. The main search adds otherNodes() to the node
    // counts and speeds it reports.
    void setHelper(int index, std::atomic<int64_t>* publishedNodes);
    void setOtherNodes(std::function<int64_t()> f) { ctx.otherNodes = std::move(f); }
    // Called after each finished iteration with its depth and best move
    // (with the iteration's score), on the search's thread.
    void setIterationHook(std::function<void(int, const Move&)> f) { iterationHook = std::move(f); }
    // The deepest iteration this search finished, and its best move with
    // that iteration's score (the empty move before the first).
    int completedDepth() const { return ctx.completed; }
    const Move& completedBest() const { return completedMove; }
    // The lines of the deepest finished iteration, best first, each with
    // its exact score (none before the first). A search stopped in the
    // middle of an iteration leaves bounds in its root list; these stay
    // exact.
    int completedLineCount() const { return completedLines; }
    const Move* completedLineMoves() const { return completedLine; }

    // Searches scMoves (legal root moves) and returns the best, with its
    // score, after at most MAX_DEPTH iterations, under the signal's limits.
    // scMoves is reordered and every move keeps its last score. An empty
    // list returns emptyMove at once.
    Move iterativeDeepening(MoveList& scMoves);
    // The same for a search with its own signal, which gets these limits
    // (negative: none).
    Move iterativeDeepening(MoveList& scMoves, int maxTimeMillis, int maxDepth);

    // The tree search below the root, for a caller that searches one node.
    TreeSearch& tree() { return *treeSearch; }

    // See SearchContext::canClaimDrawRep.
    static bool canClaimDrawRep(const Position& pos, const std::vector<uint64_t>& hashList, int firstNew) {
        return SearchContext::canClaimDrawRep(pos, hashList, firstNew);
    }

    const Position& getPos() const { return ctx.pos; }
    const Stats& stats() const { return ctx.st; }

private:
    // The root (see iterativeDeepening in Search.cpp).
    struct Window {
        int alpha;
        int beta;
    };
    // Root move m searched to depth in the root window, its nodes counted
    // afresh; the score is from the root's side.
    int searchRootMove(const Move& m, Window w, int depth);
    // One line's pass of an iteration: the moves from index `line` on, the
    // first in an aspiration window around lastScore, the others in a null
    // window at the best so far; returns the pass's best score.
    int searchLine(MoveList& moves, int line, int depth, int lastScore, Move& best);

    // What the listener hears and when: the one place of that policy.
    void reportRootResult(Listener::RootResult kind, const Move& m, int score, int line, int depth, bool raisedAlpha,
                          bool hasPV);
    void reportIteration(const MoveList& moves, int lines, int depth);
    // Line pvNumber with its score and bounds, to notifyPV (one line) or
    // notifyMultiPV.
    void reportLine(int pvNumber, int depth, int score, bool upperBound, bool lowerBound, const Move& m);
    // Whether this helper leaves out the iteration of depth.
    bool skipsDepth(int depth) const;

    SearchContext ctx;
    std::unique_ptr<TreeSearch> treeSearch;
    // The context's, named as the root uses them.
    Position& pos;
    std::vector<uint64_t>& posHashList;
    TranspositionTable& tt;
    Stats& st;

    Move completedMove = emptyMove;
    int completedLines = 0;
    Move completedLine[MAX_LINES];

    int searchedLines = 1;
    int reportedLines = 1;
    int depthCap = -1;

    int helperIndex = 0; // 0: the main search

    // The strong search's time: the soft limit's scaling, and the nodes
    // each root move took in the iteration under way, by from * 64 + to (a
    // pawn's promotions to different pieces share one count).
    const bool strongTime;
    TimeBudget budget;
    int64_t rootMoveNodes[64 * 64] = {};
    std::function<void(int, const Move&)> iterationHook;
};

} // namespace chess
