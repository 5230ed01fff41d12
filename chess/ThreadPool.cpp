/*
 * Builds the root move list and runs one search over it on the calling thread.
 */
#include "ThreadPool.hpp"

#include <algorithm>

#include "History.hpp"
#include "KillerTable.hpp"
#include "MoveGen.hpp"
#include "MovePicker.hpp"

namespace chess {

MoveList ThreadPool::rootMoves(Position& pos, const std::vector<Move>& only, bool ordered) {
    MoveList moves = MoveGen::legalMoves(pos);
    if (!only.empty()) {
        // Filtering the legal moves, rather than copying only, drops illegal entries and keeps
        // generation order; without a match the list ends up empty.
        MoveList restricted;
        for (const Move& m : moves)
            if (std::find(only.begin(), only.end(), m) != only.end())
                restricted.add(m);
        moves = restricted;
    }
    if (ordered) {
        // With empty killer and history tables, as a new search has them.
        KillerTable kt;
        History ht;
        // The false keeps quiet moves in the list; 0 is the root ply.
        MovePicker(pos, kt, ht).scoreMoveList(moves, false, 0);
    }
    return moves;
}

Move ThreadPool::search(const Position& pos, std::vector<uint64_t>& hashList, TranspositionTable& tt,
                        const StopSignal& signal, MoveList& rootMoves, Search::Listener* listener) {
    // Built per call, since a Search serves a single iterativeDeepening.
    Search sc(pos, hashList, tt, &signal);
    sc.setListener(listener);
    return sc.iterativeDeepening(rootMoves);
}

} // namespace chess
