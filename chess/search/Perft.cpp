/*
 * Counts leaves by making and unmaking moves on the caller's own position. count and divide clamp
 * the depth and rely on walk, which throws Stopped once a stop is seen. Each level then takes its
 * move back before passing the exception on, so the position is restored either way.
 */
#include "chess/search/Perft.hpp"

#include "chess/search/Search.hpp"

namespace chess {

static_assert(Perft::MAX_DEPTH == Search::MAX_DEPTH, "a count goes as deep as a search");

uint64_t Perft::walk(Position& pos, int depth) {
    if (stop && depth >= 3 && stop->stopRequested())
        throw Stopped();
    const MoveList moves = MoveGen::removeIllegal(pos, *gen.pseudoLegalMoves(pos));
    // Depth 1 counts the list without playing its moves. Anything lower is one leaf, including the
    // -1 divide passes for depth 0.
    if (depth <= 1)
        return depth == 1 ? moves.size : 1;
    uint64_t n = 0;
    UndoInfo ui;
    for (const Move& m : moves) {
        pos.makeMove(m, ui);
        try {
            n += walk(pos, depth - 1);
        } catch (const Stopped&) {
            pos.unMakeMove(m, ui);
            throw;
        }
        pos.unMakeMove(m, ui);
    }
    return n;
}

uint64_t Perft::count(Position& pos, int depth) {
    try {
        return walk(pos, capDepth(depth));
    } catch (const Stopped&) {
        return 0;
    }
}

bool Perft::divide(Position& pos, int depth, const std::function<void(const Move&, uint64_t)>& report,
                   uint64_t& total) {
    total = 0;
    depth = capDepth(depth);
    const MoveList moves = MoveGen::legalMoves(pos);
    UndoInfo ui;
    for (const Move& m : moves) {
        pos.makeMove(m, ui);
        uint64_t n;
        try {
            n = walk(pos, depth - 1);
        } catch (const Stopped&) {
            // The interrupted move is neither reported nor added to total.
            pos.unMakeMove(m, ui);
            return false;
        }
        pos.unMakeMove(m, ui);
        report(m, n);
        total += n;
    }
    return true;
}

} // namespace chess
