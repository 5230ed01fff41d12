// SearchContext: what the root and the tree search below it share.
//
// One search on one thread: a copy of the root position that the tree
// search plays its moves on, the keys of the positions before each move
// (the game's, then the search path's), the move generator, the evaluation
// in use (the hand-written one, or the network's accumulators), the
// borrowed transposition table and stop signal, the clock and the node
// counts. The tree searches (ClassicSearch, StrongSearch) keep their own
// tables and frames and reach all of this through one reference; the root
// (Search) owns it.
//
// The position, the path, the generator, the table and the statistics are
// plain members: every node reads them. The rest goes through the methods,
// each the one copy of a rule both tree searches follow: making a move or a
// null move with the accumulators along, the repetition test, when the
// clock stops the search, and the progress report it sends on the way.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "chess/board/Move.hpp"
#include "chess/board/MoveGen.hpp"
#include "chess/board/Position.hpp"
#include "chess/board/UndoInfo.hpp"
#include "chess/eval/Evaluate.hpp"
#include "chess/nnue/Accumulators.hpp"
#include "chess/search/SearchListener.hpp"
#include "chess/search/StopSignal.hpp"
#include "chess/search/TranspositionTable.hpp"

namespace chess {

class SearchContext {
public:
    // Raised by a tree search when the search has to stop; caught only by
    // the root.
    class StopSearch : public std::exception {
    public:
        const char* what() const noexcept override { return "search stopped"; }
    };

    // What the search counts: the tree and quiescence nodes of the root
    // move being searched, every node of the search, and the tree nodes of
    // the iteration under way by ply from the root and by depth left (the
    // first PLIES of each; deeper nodes are not counted there).
    struct Stats {
        static constexpr int PLIES = 20;
        int64_t nodes = 0;
        int64_t qNodes = 0;
        int64_t totalNodes = 0;
        int64_t nodesPerPly[PLIES] = {};
        int64_t nodesPerDepth[PLIES] = {};
    };

    // A node cap ends the iteration under way at this many times the cap.
    static constexpr int64_t NODE_CAP_OVERSHOOT = 3;
    // The safety net below the regular time checks: a tree that explodes
    // where there are none (quiescence in a position full of queens) would
    // run on past its limit, and past a "stop", for minutes. Every
    // LATE_CHECK_NODES-th node anywhere stops a search that is more than
    // LATE_STOP_MS past its limit.
    static constexpr int64_t LATE_CHECK_NODES = 4096;
    static constexpr int64_t LATE_STOP_MS = 100;
    // The statistics go to the listener at most once per interval.
    static constexpr int64_t STATS_INTERVAL_MS = 1000;

    // Without a signal the context has one of its own.
    SearchContext(const Position& pos, std::vector<uint64_t>& posHashList, TranspositionTable& tt,
                  const StopSignal* signal);
    SearchContext(const SearchContext&) = delete;
    SearchContext& operator=(const SearchContext&) = delete;

    // True when pos repeats a position of hashList (the zobrist keys before
    // each move so far) often enough to count as a draw: one earlier
    // occurrence at index >= firstNew (inside the search), or two below it.
    static bool canClaimDrawRep(const Position& pos, const std::vector<uint64_t>& hashList, int firstNew);
    bool isRepetitionDraw() const { return canClaimDrawRep(pos, posHashList, posHashFirstNew); }
    bool hasLegalMove();

    // The static score of pos for the side to move, by the evaluation in use.
    int staticScore() { return nnue ? nnue->evaluate(pos) : eval.evalPos(pos); }
    // Make and take back a move on pos, keeping the network's inputs along.
    void makeMove(const Move& m, UndoInfo& ui) {
        if (nnue)
            nnue->push(pos, m);
        pos.makeMove(m, ui);
    }
    void unMakeMove(const Move& m, UndoInfo& ui) {
        pos.unMakeMove(m, ui);
        if (nnue)
            nnue->pop();
    }
    // The null move: the other side to move, and the en passant square gone
    // for the duration (left in place it would let the side now to move
    // "capture" onto its own pawn's passed-over square, which make/unmake
    // cannot take back). unMakeNullMove takes the square makeNullMove
    // returned.
    int makeNullMove() {
        const int epSave = pos.epSquare;
        pos.setWhiteMove(!pos.whiteMove);
        pos.setEpSquare(-1);
        if (nnue)
            nnue->pushNull();
        return epSave;
    }
    void unMakeNullMove(int epSave) {
        if (nnue)
            nnue->pop();
        pos.setEpSquare(epSave);
        pos.setWhiteMove(!pos.whiteMove);
    }
    // The hash key after m in most cases (not where m changes castling
    // rights or creates an en passant square): good enough for a prefetch.
    uint64_t keyAfter(const Move& m) const;
    // The hash key after the null move (side to move changes, en passant
    // square goes).
    uint64_t keyAfterNull() const;

    static int64_t currentTimeMillis();
    // The time limit in force: a stop request counts as a limit of 0, so
    // that the search ends exactly as when its time runs out.
    int64_t timeLimit() const { return signal->stopRequested() ? 0 : signal->timeLimitMillis(); }
    // The signal's depth limit, unless a mate target replaces it.
    int depthLimit() const { return mateTarget > 0 ? -1 : signal->depthLimit(); }
    // Whether the search has to end now: the time is up (unless byClock is
    // false, when only a stop request ends it), the node cap is far passed,
    // or a depth limit set meanwhile lies below the iteration under way.
    bool mustStop(int64_t tNow, bool byClock = true) const {
        const int64_t limit = timeLimit();
        if (limit >= 0 && (byClock || signal->stopRequested()) && tNow - tStart >= limit)
            return true;
        if (nodeCap >= 0 && st.totalNodes >= nodeCap * NODE_CAP_OVERSHOOT)
            return true;
        const int maxDepth = depthLimit();
        return maxDepth >= 0 && iterationDepth > maxDepth;
    }
    // The check of a tree node at tNow: throws StopSearch when the search
    // has to end (see mustStop), else keeps the helper's published node
    // count and the listener's statistics going.
    void checkStop(int64_t tNow, bool byClock = true) {
        if (mustStop(tNow, byClock))
            throw StopSearch();
        if (publishedNodes)
            publishedNodes->store(st.totalNodes, std::memory_order_relaxed);
        if (tNow - tLastStats >= STATS_INTERVAL_MS)
            notifyStats();
    }
    // The safety net (see LATE_CHECK_NODES).
    void lateStopCheck();
    void notifyStats();
    // All threads' nodes, as reports give them.
    int64_t reportedNodes() const { return otherNodes ? st.totalNodes + otherNodes() : st.totalNodes; }
    int npsOf(int64_t time) const;

    Position pos;
    std::vector<uint64_t>& posHashList;
    const int posHashFirstNew; // the first key pushed inside the search
    MoveGen moveGen;
    Evaluate eval;
    std::unique_ptr<Accumulators> nnue; // the neural evaluation's, when in use
    TranspositionTable& tt;
    Stats st;

    // The clock and the limits, set by the root.
    StopSignal ownSignal;
    const StopSignal* signal;
    SearchListener* listener = nullptr;
    int64_t tStart = 0;
    int64_t tLastStats = 0;
    int iterationDepth = 0;
    int completed = 0; // the deepest iteration finished
    int64_t nodeCap = -1;
    int mateTarget = 0;
    std::atomic<int64_t>* publishedNodes = nullptr; // a helper's, read by the main search
    std::function<int64_t()> otherNodes;            // the main search's view of the helpers
};

// The context's parts that every node of a tree search uses, under the
// names the nodes give them; a tree search derives from it privately.
struct SearchContextRefs {
    explicit SearchContextRefs(SearchContext& c)
        : ctx(c), pos(c.pos), posHashList(c.posHashList), moveGen(c.moveGen), tt(c.tt), st(c.st) {}

    SearchContext& ctx;
    Position& pos;
    std::vector<uint64_t>& posHashList;
    MoveGen& moveGen;
    TranspositionTable& tt;
    SearchContext::Stats& st;
};

} // namespace chess
