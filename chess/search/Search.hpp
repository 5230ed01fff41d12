// Search: finds the best move of a position.
//
// iterativeDeepening searches the given root moves to increasing depth with
// an aspiration window until its stop signal, a depth limit or a found mate
// ends it. Below the root, negaScout is a fail-soft principal-variation
// alpha-beta search with transposition table, null move, futility pruning,
// late-move reduction, check / mate-threat / recapture extensions and
// internal iterative deepening; quiesce resolves captures at the leaves.
// Moves are ordered by MovePicker (hash move, exchange value, killers,
// history). Scores are those of Score.hpp.
//
// A Search owns a copy of the position, its move generator, evaluation,
// killer and history tables; the caller's hash list, transposition table
// and stop signal are borrowed. It serves one iterativeDeepening call on one
// thread; the signal is the only way in from another thread. Nodes allocate
// nothing: move lists come from the generator's pool and scratch lives in
// fixed arrays.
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
#include "chess/board/MoveList.hpp"
#include "chess/board/Position.hpp"
#include "chess/board/UndoInfo.hpp"
#include "chess/eval/Evaluate.hpp"
#include "chess/nnue/Accumulators.hpp"
#include "chess/nnue/Network.hpp"
#include "chess/search/History.hpp"
#include "chess/search/KillerTable.hpp"
#include "chess/search/MovePicker.hpp"
#include "chess/search/StopSignal.hpp"
#include "chess/search/TranspositionTable.hpp"

namespace chess {

class Search {
public:
    // Progress receiver; all calls come from the search thread. Node counts
    // are 64-bit so that long analyses cannot overflow them.
    class Listener {
    public:
        virtual ~Listener() = default;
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
        // first Stats::PLIES of each), the time since the start and the
        // nodes so far.
        virtual void notifyIteration(int /*depth*/, const int64_t* /*nodesPerPly*/, const int64_t* /*nodesPerDepth*/,
                                     int64_t /*timeMillis*/, int64_t /*totalNodes*/) {}
    };

    // Raised by negaScout when the search has to stop; caught only by
    // iterativeDeepening.
    class StopSearch : public std::exception {
    public:
        const char* what() const noexcept override { return "search stopped"; }
    };

    // a1-a1 without promotion: carries a score into the table when there is
    // no move to store.
    static const Move emptyMove;

    // The deepest iteration: the table stores depths up to 127. Where every
    // line ends at once (all moves draw by the 50-move rule, say), the
    // iterations would otherwise run on to depth 32000 within a second.
    static constexpr int MAX_DEPTH = 127;

    // A search that stops when signal says so. Without a signal the search
    // has one of its own, whose limits the three-argument
    // iterativeDeepening sets.
    Search(const Position& pos, std::vector<uint64_t>& posHashList, TranspositionTable& tt,
           const StopSignal* signal = nullptr);
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    virtual ~Search() = default;

    void setListener(Listener* l) { listener = l; }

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
    static constexpr int64_t NODE_CAP_OVERSHOOT = 3;
    void setNodeCap(int64_t nodes) { nodeCap = nodes; }
    // A mate to look for (moves; 0: none): the search ends once line 1 is
    // a mate within that many moves, and the signal's depth limit no longer
    // applies. Set before iterativeDeepening. (No line is longer than
    // MAX_DEPTH moves: a larger target is the same.)
    void setMateTarget(int moves) { mateTarget = std::clamp(moves, 0, MAX_DEPTH); }

    // Lazy SMP roles (see ThreadPool). A helper (index 1, 2, ...) skips
    // iterations in a pattern of its own and keeps publishedNodes up to date
    // for the main search. The main search adds otherNodes() to the node
    // counts and speeds it reports.
    void setHelper(int index, std::atomic<int64_t>* publishedNodes);
    void setOtherNodes(std::function<int64_t()> f) { otherNodes = std::move(f); }
    // Called after each finished iteration with its depth and best move
    // (with the iteration's score), on the search's thread.
    void setIterationHook(std::function<void(int, const Move&)> f) { iterationHook = std::move(f); }
    // The deepest iteration this search finished, and its best move with
    // that iteration's score (the empty move before the first).
    int completedDepth() const { return completed; }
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

    int negaScout(int alpha, int beta, int ply, int depth, int recaptureSquare);
    int quiesce(int alpha, int beta, int ply, int depth);

    // True when pos repeats a position of hashList (the zobrist keys before
    // each move so far) often enough to count as a draw: one earlier
    // occurrence at index >= firstNew (inside the search), or two below it.
    static bool canClaimDrawRep(const Position& pos, const std::vector<uint64_t>& hashList, int firstNew);

    // Moves hashMove to the front of moves when it is in the list.
    static bool selectHashMove(MoveList& moves, const Move& hashMove);

    const Position& getPos() const { return pos; }
    // The move ordering of this search (its killer and history tables).
    MovePicker& movePicker() { return picker; }

    // What the search counts: the tree and quiescence nodes of the root
    // move being searched, every node of the iterativeDeepening call, and
    // the tree nodes of the iteration under way by ply from the root and by
    // depth left (the first PLIES of each; deeper nodes are not counted
    // there).
    struct Stats {
        static constexpr int PLIES = 20;
        int64_t nodes = 0;
        int64_t qNodes = 0;
        int64_t totalNodes = 0;
        int64_t nodesPerPly[PLIES] = {};
        int64_t nodesPerDepth[PLIES] = {};
    };
    const Stats& stats() const { return st; }

protected:
    // The search below a root move, already played: the score from the
    // side to move after it, within (alpha, beta), depth plies deep. A
    // different tree search below the same root overrides it.
    virtual int searchRootChild(const Move& /*played*/, int alpha, int beta, int depth) {
        return negaScout(alpha, beta, 1, depth, -1);
    }

    static int64_t currentTimeMillis();
    // The time limit in force: a stop request counts as a limit of 0, so
    // that the search ends exactly as when its time runs out.
    int64_t timeLimit() const { return signal->stopRequested() ? 0 : signal->timeLimitMillis(); }
    // Whether the search has to end now: the time is up (unless byClock is
    // false, when only a stop request ends it), or a depth limit set
    // meanwhile lies below the iteration under way.
    bool mustStop(int64_t tNow, bool byClock = true) const {
        const int64_t limit = timeLimit();
        if (limit >= 0 && (byClock || signal->stopRequested()) && tNow - tStart >= limit)
            return true;
        if (nodeCap >= 0 && st.totalNodes >= nodeCap * NODE_CAP_OVERSHOOT)
            return true;
        const int maxDepth = depthLimit();
        return maxDepth >= 0 && iterationDepth > maxDepth;
    }
    // The signal's depth limit, unless a mate target replaces it.
    int depthLimit() const { return mateTarget > 0 ? -1 : signal->depthLimit(); }
    // Whether an iteration of depth d has seen every mate within d plies:
    // true of a full-width search, whose iterations can then end at the
    // first mate they find. A search that prunes says no.
    virtual bool seesEveryMateWithinDepth() const { return true; }
    // The safety net below the regular time checks (nodes of depth > 2): a
    // tree that explodes where there are none (quiescence in a position full
    // of queens) would run on past its limit, and past a "stop", for
    // minutes. Every LATE_CHECK_NODES-th node anywhere stops a search that
    // is more than LATE_STOP_MS past its limit.
    static constexpr int64_t LATE_CHECK_NODES = 4096;
    static constexpr int64_t LATE_STOP_MS = 100;
    void lateStopCheck();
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
    // The hash key after m in most cases (not where m changes castling
    // rights or creates an en passant square): good enough for a prefetch.
    uint64_t keyAfter(const Move& m) const;
    // The hash key after the null move (side to move changes, en passant
    // square goes).
    uint64_t keyAfterNull() const;
    // quiesce for a node whose check status is known (the public quiesce
    // tests it for a ply past the checking plies; deeper nodes count as not
    // in check).
    int quiesce(int alpha, int beta, int ply, int depth, bool inCheck);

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
    void notifyStats();
    // All threads' nodes, as reports give them.
    int64_t reportedNodes() const { return otherNodes ? st.totalNodes + otherNodes() : st.totalNodes; }
    int npsOf(int64_t time) const;
    // Whether this helper leaves out the iteration of depth.
    bool skipsDepth(int depth) const;

    Position pos;
    std::vector<uint64_t>& posHashList;
    int posHashFirstNew;
    MoveGen moveGen;
    Evaluate eval;
    std::unique_ptr<Accumulators> nnue; // the neural evaluation's, when in use
    KillerTable kt;
    History ht;
    MovePicker picker{pos, kt, ht};
    TranspositionTable& tt;
    StopSignal ownSignal;
    const StopSignal* signal;
    Listener* listener = nullptr;
    Stats st;

    int64_t tStart = 0;
    int64_t tLastStats = 0;
    int iterationDepth = 0;
    int completed = 0;
    Move completedMove = emptyMove;
    int completedLines = 0;
    Move completedLine[MAX_LINES];

    int searchedLines = 1;
    int reportedLines = 1;
    int depthCap = -1;
    int64_t nodeCap = -1;
    int mateTarget = 0;

    int helperIndex = 0; // 0: the main search
    std::atomic<int64_t>* publishedNodes = nullptr;
    std::function<int64_t()> otherNodes;
    std::function<void(int, const Move&)> iterationHook;
};

} // namespace chess
