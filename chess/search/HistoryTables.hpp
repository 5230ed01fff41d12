// HistoryTables: what the strong search learns about quiet and capturing
// moves while it runs, for move ordering, reductions and pruning.
//
// Every statistic is a 16-bit value kept inside +-MAX by "gravity": an
// update adds bonus - value * |bonus| / MAX, so that values saturate
// instead of overflowing and recent results outweigh old ones.
//   butterfly[side][from][to]                 quiet moves by origin and destination
//   capture[piece][to][captured]              captures by mover, destination and victim
//   continuation[prevPiece][prevTo][piece][to] a quiet move after the move one or two
//                                             plies before it (one shared table)
//   counter[prevPiece][prevTo]                the quiet move that last refuted a move
// Piece codes are Piece's (0..12), squares 0..63. One table per search,
// one thread, no lock; about 1.4 MB, on the heap.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "chess/board/Move.hpp"
#include "chess/board/Piece.hpp"

namespace chess {

class HistoryTables {
public:
    static constexpr int MAX = 16384;
    static constexpr int PIECES = Piece::nPieceTypes;

    // The continuation statistics following one (piece, destination) pair.
    using Continuation = int16_t[PIECES][64];

    HistoryTables();
    HistoryTables(const HistoryTables&) = delete;
    HistoryTables& operator=(const HistoryTables&) = delete;

    static void gravity(int16_t& v, int bonus) { v = static_cast<int16_t>(v + bonus - v * std::abs(bonus) / MAX); }

    int16_t& butterflyOf(bool white, const Move& m) { return butterfly[white ? 1 : 0][m.from][m.to]; }
    int16_t& captureOf(int piece, int to, int captured) { return capture[piece][to][captured]; }
    Continuation& continuationOf(int piece, int to) { return continuation[piece][to]; }
    Move& counterOf(int piece, int to) { return counter[piece][to]; }

private:
    int16_t butterfly[2][64][64];
    int16_t capture[PIECES][64][PIECES];
    Continuation continuation[PIECES][64];
    Move counter[PIECES][64];
};

} // namespace chess
