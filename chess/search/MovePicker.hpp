// MovePicker: move ordering, kept out of the tree search.
//
// A move's ordering score is its static exchange value, plus 50 + 4 / 3
// for this ply's first / second killer (2 / 1 for those of ply - 2) or else
// its history score. scoreMoveList scores a list and sorts it stably; the
// search instead uses boundMoves and pickLazy, which give exactly the same
// order but compute exchange values only as far as the search gets: a node
// that cuts off after its first move never evaluates the exchanges of the
// rest. One picker per search, reading that search's position, killer and
// history tables; one thread.
#pragma once

#include "chess/board/Move.hpp"
#include "chess/board/MoveList.hpp"
#include "chess/board/Position.hpp"
#include "chess/search/History.hpp"
#include "chess/search/KillerTable.hpp"

namespace chess {

class MovePicker {
public:
    // The first LAZY_PICKS picks compute only what they need; the next one
    // evaluates and sorts the whole rest at once, since a node that got that
    // far usually searches every move.
    static constexpr int LAZY_PICKS = 2;

    MovePicker(Position& pos, const KillerTable& kt, History& ht) : pos(pos), kt(kt), ht(ht) {}
    MovePicker(const MovePicker&) = delete;
    MovePicker& operator=(const MovePicker&) = delete;

    // Scores moves[start..] (SEE plus killer / history bonus), drops quiet
    // moves when capturesOnly, and sorts that part, highest score first.
    void scoreMoveList(MoveList& moves, bool capturesOnly, int ply, int start = 0);

    // Stable sort by score, highest first, without the buffer std::stable_sort
    // allocates.
    static void sortByScore(Move* first, Move* last);

    // The same order as scoreMoveList, worked out only as far as the search
    // reaches: boundMoves gives every move its killer / history bonus at
    // once but only a bound for its exchange value (with checksToo it also
    // keeps the quiet moves that check), and pickLazy(moves, j) then brings
    // to j the move the sorted list would hold there, computing exchange
    // values until no bound can beat it. Picks come for j = start, start + 1,
    // ... in turn. Between the calls pos must be the position the moves
    // belong to; a move's score is final once it has been picked.
    void boundMoves(MoveList& moves, bool capturesOnly, int ply, int start = 0, bool checksToo = false);
    void pickLazy(MoveList& moves, int j) {
        if (j <= LAZY_PICKS)
            pickFirst(moves, j); // past it, the list is in its final order
    }

private:
    void pickFirst(MoveList& moves, int j);
    // scoreMoveList without the sort; with checksToo it also keeps the quiet
    // moves that check. With bound, the exchange value is left as its upper
    // bound, in the doubled form pickLazy reads: 2 * score + 1 for a bound,
    // 2 * score for an exact score.
    template <bool bound>
    void scoreMoves(MoveList& moves, bool capturesOnly, int ply, int start, bool checksToo);
    void resolvePending(MoveList& moves, int start);

    Position& pos;
    const KillerTable& kt;
    History& ht;
};

} // namespace chess
