// Search: finds the best move of a position.
//
// iterativeDeepening searches the given root moves to increasing depth with
// an aspiration window until a time limit, a depth limit or a found mate
// stops it. Below the root, negaScout is a fail-soft principal-variation
// alpha-beta search with transposition table, null move, futility pruning,
// late-move reduction, check / mate-threat / recapture extensions and
// internal iterative deepening; quiesce resolves captures at the leaves.
// Moves are ordered by hash move, static exchange value (SEE), killers and
// history.
//
// Scores are centipawns from the side to move. A side checkmated ply
// half-moves from the root scores ply - 31999; a side that can capture the
// enemy king scores 32000 - ply; beyond +-16000 a score is a mate score.
//
// A Search owns a copy of the position, its move generator, evaluation,
// killer and history tables; the caller's hash list and transposition table
// are borrowed. It serves one iterativeDeepening call on one thread; only
// timeLimit may be called from another thread. Nodes allocate nothing: move
// lists come from the generator's pool and scratch lives in fixed arrays.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <vector>

#include "Evaluate.hpp"
#include "History.hpp"
#include "KillerTable.hpp"
#include "Move.hpp"
#include "MoveGen.hpp"
#include "MoveList.hpp"
#include "Position.hpp"
#include "TranspositionTable.hpp"
#include "UndoInfo.hpp"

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
    };

    // Raised by negaScout when the time limit has passed; caught only by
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

    Search(const Position& pos, std::vector<uint64_t>& posHashList, TranspositionTable& tt);
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    void setListener(Listener* l) { listener = l; }
    // Thread-safe. Counts from the start of iterativeDeepening; negative
    // means no limit, 0 stops the search at its next time check.
    void timeLimit(int64_t millis) { maxTimeMillis.store(millis); }

    // Searches scMoves (legal root moves) and returns the best, with its
    // score, after at most MAX_DEPTH iterations. scMoves is reordered and
    // every move keeps its last score. An empty list returns emptyMove at
    // once.
    Move iterativeDeepening(MoveList& scMoves, int maxTimeMillis, int maxDepth, bool verbose);

    int negaScout(int alpha, int beta, int ply, int depth, int recaptureSquare);
    int quiesce(int alpha, int beta, int ply, int depth);

    // True when pos repeats a position of hashList (the zobrist keys before
    // each move so far) often enough to count as a draw: one earlier
    // occurrence at index >= firstNew (inside the search), or two below it.
    static bool canClaimDrawRep(const Position& pos, const std::vector<uint64_t>& hashList, int firstNew);

    // Moves hashMove to the front of moves when it is in the list.
    static bool selectHashMove(MoveList& moves, const Move& hashMove);

    // Static exchange value of m in the current position for its mover.
    int SEE(const Move& m);
    // Distance along direction dir from square to the next attacker
    // beyond distance, or -1.
    int nextAttacker(int square, int dir, int distance) const;
    // Scores moves[start..] (SEE plus killer / history bonus), drops quiet
    // moves when capturesOnly, and sorts that part, highest score first.
    void scoreMoveList(MoveList& moves, bool capturesOnly, int ply, int start = 0);

    // Stable sort by score, highest first, without the buffer std::stable_sort
    // allocates.
    static void sortByScore(Move* first, Move* last);

    // The same order as scoreMoveList, worked out only as far as the search
    // reaches: boundMoves gives every move its killer / history bonus at
    // once but only a bound for its exchange value, and pickLazy(moves, j)
    // then brings to j the move the sorted list would hold there, computing
    // exchange values until no bound can beat it. A node that cuts off
    // after one or two moves never evaluates the exchanges of the rest.
    // Between the calls pos must be the position the moves belong to; a
    // move's score is final once it has been picked.
    void boundMoves(MoveList& moves, bool capturesOnly, int ply, int start = 0, bool checksToo = false);
    void pickLazy(MoveList& moves, int j);

    const Position& getPos() const { return pos; }

    // Counters: nodes / qNodes per root move, totalNodes per call,
    // nodesPlyVec / nodesDepthVec per iteration.
    int64_t nodes = 0;
    int64_t qNodes = 0;
    int64_t totalNodes = 0;
    int64_t nodesPlyVec[20] = {};
    int64_t nodesDepthVec[20] = {};

    static const int dirDx[8];
    static const int dirDy[8];

private:
    static int64_t currentTimeMillis();
    // The safety net below the regular time checks (nodes of depth > 2): a
    // tree that explodes where there are none (quiescence in a position full
    // of queens) would run on past its limit, and past a "stop", for
    // minutes. Every LATE_CHECK_NODES-th node anywhere stops a search that
    // is more than LATE_STOP_MS past its limit.
    static constexpr int64_t LATE_CHECK_NODES = 4096;
    static constexpr int64_t LATE_STOP_MS = 100;
    void lateStopCheck();
    bool hasLegalMove();
    // The hash key after m in most cases (not where m changes castling
    // rights or creates an en passant square): good enough for a prefetch.
    uint64_t keyAfter(const Move& m) const;
    // The hash key after the null move (side to move changes, en passant
    // square goes).
    uint64_t keyAfterNull() const;
    // quiesce for a node whose check status is known (depth > -4 tests it,
    // deeper nodes count as not in check).
    int quiesce(int alpha, int beta, int ply, int depth, bool inCheck);
    // Whether m, made in pos, attacks the enemy king (pos is left as it was).
    // Looks only at what the move changes, so it needs a position where the
    // side to move cannot already take the king.
    bool givesCheck(const Move& m);
    // The same by playing the move on the board and testing for check.
    bool slowGivesCheck(const Move& m);
    // scoreMoveList without the sort; with checksToo it also keeps the quiet
    // moves that check. With bound, the exchange value is left as its upper
    // bound, in the doubled form pickLazy reads: 2 * score + 1 for a bound,
    // 2 * score for an exact score.
    template <bool bound>
    void scoreMoves(MoveList& moves, bool capturesOnly, int ply, int start, bool checksToo);
    // The pick after the first LAZY_PICKS evaluates and sorts the whole
    // rest at once: a node that got that far usually searches every move.
    static constexpr int LAZY_PICKS = 2;
    // What the move can win at most: the value on its destination.
    int exchangeBound(const Move& m) const;
    void resolvePending(MoveList& moves, int start);
    class QuietChecks;
    struct SeeSetup;
    int SEE(const Move& m, const SeeSetup& setup);
    // The exchange on square after the first capture: occ is the occupancy
    // after it, nKnights the knights of each side that reach square.
    int exchange(uint64_t occ, int square, int captured, int valOnSquare, int nKnights[2]);
    void notifyPV(int depth, int score, bool upperBound, bool lowerBound, const Move& m);
    void notifyStats();
    int npsOf(int64_t time) const;

    Position pos;
    std::vector<uint64_t>& posHashList;
    int posHashFirstNew;
    MoveGen moveGen;
    Evaluate eval;
    KillerTable kt;
    History ht;
    TranspositionTable& tt;
    Listener* listener = nullptr;

    int64_t tStart = 0;
    std::atomic<int64_t> maxTimeMillis{-1};
    int64_t tLastStats = 0;

    // Exchange evaluation scratch.
    int captures[64];
};

} // namespace chess
