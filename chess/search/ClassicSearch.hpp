// ClassicSearch: the default tree search below the root.
//
// negaScout is a fail-soft principal-variation alpha-beta search with
// transposition table, null move, futility pruning, late-move reduction,
// check / mate-threat / recapture extensions and internal iterative
// deepening; quiesce resolves captures (and, in its first plies, checks) at
// the leaves. Moves are ordered by MovePicker (hash move, exchange value,
// killers, history). Scores are those of Score.hpp. It searches every move
// to the depth it was given (less only by the reduction of late quiet
// moves and the futility of quiet moves near the horizon), so an iteration
// sees every mate within its depth.
//
// It owns its killer and history tables and its move picker over the
// context's position; everything else is the context's. Nodes allocate
// nothing: move lists come from the generator's pool.
#pragma once

#include "chess/board/Move.hpp"
#include "chess/board/MoveList.hpp"
#include "chess/search/History.hpp"
#include "chess/search/KillerTable.hpp"
#include "chess/search/MovePicker.hpp"
#include "chess/search/SearchContext.hpp"
#include "chess/search/TreeSearch.hpp"

namespace chess {

class ClassicSearch : public TreeSearch, private SearchContextRefs {
public:
    explicit ClassicSearch(SearchContext& ctx);

    int searchNode(const Move& /*lastMove*/, int alpha, int beta, int ply, int depth) override {
        return negaScout(alpha, beta, ply, depth, -1);
    }
    bool seesEveryMateWithinDepth() const override { return true; }

    // A capture onto recaptureSquare extends (an even exchange there).
    int negaScout(int alpha, int beta, int ply, int depth, int recaptureSquare);
    int quiesce(int alpha, int beta, int ply, int depth);

    // Moves hashMove to the front of moves when it is in the list.
    static bool selectHashMove(MoveList& moves, const Move& hashMove);

    // The move ordering of this search (its killer and history tables).
    MovePicker& movePicker() { return picker; }

private:
    // quiesce for a node whose check status is known (the public quiesce
    // tests it for a ply past the checking plies; deeper nodes count as not
    // in check).
    int quiesce(int alpha, int beta, int ply, int depth, bool inCheck);

    KillerTable kt;
    History ht;
    MovePicker picker{pos, kt, ht};
};

} // namespace chess
