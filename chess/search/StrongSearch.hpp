// StrongSearch: the optional strong tree search below the root.
//
// A fail-soft principal-variation search whose moves are ordered by history
// statistics (HistoryTables) and which prunes and reduces by the published
// techniques named in its tuning block (StrongSearch.cpp); pvs reads as the
// numbered steps of one node. Quiescence resolves captures with a table
// probe and exchange pruning. It prunes and reduces: an iteration that
// finds a mate has not seen every shorter one.
//
// Per ply the search keeps a Frame on a fixed stack: the move played to
// reach the next ply, its continuation statistics, the static evaluation,
// the killers and a move excluded by a singular test. Everything a node
// needs lives on that stack, in the move generator's pool or in the shared
// SearchContext; nodes allocate nothing. One object per search and thread.
//
// evaluate() is the one place where the search asks for a static score:
// the evaluation the context was given (the hand-written one, or the
// network's, whose inputs the context's makeMove keeps along).
#pragma once

#include <memory>
#include <optional>

#include "chess/board/Move.hpp"
#include "chess/board/MoveList.hpp"
#include "chess/search/CorrectionHistory.hpp"
#include "chess/search/HistoryTables.hpp"
#include "chess/search/SearchContext.hpp"
#include "chess/search/StaticExchange.hpp"
#include "chess/search/TreeSearch.hpp"

namespace chess {

// What a strong search learns that stays useful for the next one on the
// same thread: its history and correction tables.
struct StrongSearchMemory {
    HistoryTables hist;
    CorrectionHistory corr;
};

class StrongSearch : public TreeSearch, private SearchContextRefs {
public:
    using Memory = StrongSearchMemory;

    // A search that learns into memory (kept by the caller from one search
    // to the next), or without one into fresh tables of its own.
    explicit StrongSearch(SearchContext& ctx, Memory* memory = nullptr);

    // The deepest ply a line may reach; beyond it a node returns its
    // static score.
    static constexpr int MAX_PLY = 200;

    int searchNode(const Move& lastMove, int alpha, int beta, int ply, int depth) override;
    // Pruned and reduced lines can hide a short mate from an iteration
    // that finds a longer one: the iterations go on.
    bool seesEveryMateWithinDepth() const override { return false; }

private:
    struct Frame {
        Move move;                                   // played from this ply (a null move: from == to)
        HistoryTables::Continuation* cont = nullptr; // statistics following that move
        int staticEval = 0;
        Move killers[2];
        Move excluded; // from == to: none
    };
    // What the table knows of a node (type T_EMPTY: nothing).
    struct TableHit {
        Move move;
        int score = 0;
        int depth = -1;
        int type = TranspositionTable::T_EMPTY;
    };
    // What step 11a decides for one move.
    enum class MovePruning { KEEP, SKIP, SKIP_QUIETS };

    int pvs(int alpha, int beta, int ply, int depth);
    int qsearch(int alpha, int beta, int ply);
    int evaluate();

    // The steps of pvs that are more than a few lines (see StrongSearch.cpp).
    void countNode(int ply, int depth);
    TableHit probe(uint64_t key, int ply) const;
    bool isImproving(int ply, int staticEval) const;
    // Puts the table move first and returns true, or scores every move.
    bool orderMoves(MoveList& moves, int ply, const Move& ttMove);
    std::optional<int> pruneNode(int beta, int ply, int depth, int evalScore, bool improving);
    MovePruning pruneMove(const Move& m, bool prunableQuiet, int depth, int reduction, int quietsSeen, bool improving,
                          bool inCheck, int staticEval, int alpha, int histScore, StaticExchange& see) const;
    int searchChild(int alpha, int beta, int ply, int depth, int newDepth, int legal, bool quiet, bool pvNode,
                    int reduction, bool improving, bool killerOrCounter, int histScore);
    void storeResult(uint64_t key, int ply, int depth, int bestScore, const Move& bestMove, int alphaOrig, int beta,
                     bool inCheck, int staticEval);

    // Stops the search when its time is up; keeps reports going. The clock
    // leaves the first FIRST_ITERATION_NODES nodes of depth 1 alone: a
    // search that begins after its time is up (a process starved of the CPU
    // between "go" and its first node) still scores every root move once
    // instead of playing the first one generated, a mate in one included.
    // A stop request, a node cap or a depth limit ends it as ever.
    void pollStop();
    static constexpr int64_t FIRST_ITERATION_NODES = 4096;
    // Ordering scores for moves[start..] of the current position; with
    // noisyOnly the quiet moves are dropped from the list.
    void scoreMoves(MoveList& moves, int ply, const Move& ttMove, bool noisyOnly, int start);
    int quietScore(const Move& m, int ply) const;
    // Brings the best-scored move of moves[j..] to j.
    static void pickBest(MoveList& moves, int j);
    bool isNoisy(const Move& m) const { return m.promoteTo != Piece::EMPTY || pos.capturedPiece(m) != Piece::EMPTY; }
    void setPlayed(int ply, const Move& m, int piece);
    // A cut-off by best: its statistics gain, those of the moves tried
    // before it (indices into moves) lose.
    void updateQuietStats(int ply, int depth, const Move& best, const MoveList& moves, const int* tried, int nTried);
    void updateCaptureStats(int depth, const Move& best, bool bestIsCapture, const MoveList& moves, const int* tried,
                            int nTried);
    bool hasNonPawnMaterial(bool white) const;

    Frame stack[MAX_PLY + 8];
    Frame* frame(int ply) { return &stack[ply + 2]; }
    const Frame* frame(int ply) const { return &stack[ply + 2]; }
    std::unique_ptr<Memory> ownMemory; // without the caller's
    HistoryTables* hist;
    CorrectionHistory* corr;
    int lmrTable[64][64];
};

} // namespace chess
