// ThreadPool: how every front end runs a search.
//
// The console's and the window's computer player and the UCI engine all
// search the same way: the legal root moves (restricted to the moves an
// interface names, and for the computer player pre-sorted by exchange
// value), one Search over the caller's position, hash list, table and stop
// signal, and its result. search() runs on the calling thread and returns
// when the signal or the limits end the search.
#pragma once

#include <cstdint>
#include <vector>

#include "Move.hpp"
#include "MoveList.hpp"
#include "Position.hpp"
#include "Search.hpp"
#include "StopSignal.hpp"
#include "TranspositionTable.hpp"

namespace chess {

class ThreadPool {
public:
    // The legal moves of pos, in generation order, restricted to `only`
    // when that is not empty. ordered: sorted by exchange value, best
    // first, as the computer player starts its searches.
    static MoveList rootMoves(Position& pos, const std::vector<Move>& only = {}, bool ordered = false);

    // Searches pos (rootMoves, legal and not empty) until signal ends it; the
    // moves are left in their final order with their last scores. hashList
    // holds the keys of the positions before each move of the game; it is
    // restored before the call returns.
    Move search(const Position& pos, std::vector<uint64_t>& hashList, TranspositionTable& tt,
                const StopSignal& signal, MoveList& rootMoves, Search::Listener* listener);
};

} // namespace chess
