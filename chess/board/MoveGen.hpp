// MoveGen: pseudo-legal move generation, the legality filter and attack tests.
//
// Generation scans the board file by file (a1, a2, ..., a8, b1, ...) and for
// each piece of the side to move emits rook lines, bishop lines, knight jumps,
// king steps and castling, and pawn moves, in that fixed order (lines and
// jumps in Bitboard's orders): the search's move ordering starts from it.
// One generator serves three lists, each the full list with moves left out:
// all moves, captures and promotions, and captures with the moves that may
// check. When the side to move can capture the enemy king the list holds
// just the first such capture (the position is illegal).
//
// Lists come from a per-object pool (MoveListPool) so the search generates at
// every node without allocating; each generating call returns a handle that
// gives its list back when it goes out of scope. Moves are values inside the
// list, so recycling a list recycles its moves. A MoveGen and its pool
// belong to one thread. The attack tests and removeIllegal are static.
#pragma once

#include "chess/board/MoveList.hpp"
#include "chess/board/MoveListPool.hpp"
#include "chess/board/Position.hpp"

namespace chess {

class MoveGen {
public:
    using List = MoveListPool::Handle;

    MoveGen() = default;
    MoveGen(const MoveGen&) = delete;
    MoveGen& operator=(const MoveGen&) = delete;

    // Pseudo-legal moves of the side to move, in generation order, in a
    // list lent by this generator's pool for as long as the handle lives.
    List pseudoLegalMoves(const Position& pos);
    // The captures (en passant aside) and promotions among them, in the
    // same order: what quiescence keeps of pseudoLegalMoves when it looks
    // at captures only. Also from the pool.
    List pseudoLegalCaptures(const Position& pos);
    // pseudoLegalMoves without the quiet moves that cannot check the enemy
    // king, in the same order: every capture, promotion, castling and en
    // passant capture, and the quiet moves that may give check (some of
    // them may not: a move off a line to the king is kept whether or not
    // it uncovers an attack). What quiescence looks at near the leaves.
    List pseudoLegalCapturesAndChecks(const Position& pos);
    MoveListPool& listPool() { return pool; }

    // The moves of `moves` that do not leave the mover's king attacked, in
    // order. The position is changed during the call and restored.
    static MoveList removeIllegal(Position& pos, const MoveList& moves);
    // Convenience for front ends: the legal moves of pos. Allocates nothing.
    static MoveList legalMoves(Position& pos);

    // True when a piece of the side NOT to move attacks square.
    static bool sqAttacked(const Position& pos, int square);
    static bool inCheck(const Position& pos) {
        const int k = pos.getKingSq(pos.whiteMove);
        return k >= 0 && sqAttacked(pos, k);
    }
    // True when the side to move attacks the enemy king.
    static bool canTakeKing(Position& pos);

    // For the enemy king of the side to move: the squares on its lines, and
    // per own piece the squares from which that piece would attack the king
    // on the board as it is. A quiet move checks only by reaching such a
    // square or by leaving a line square (a discovered check, or a slider
    // moving along its own line); castling and en passant need their own
    // test.
    struct CheckTargets {
        uint64_t kLines = 0;
        uint64_t quietTo[Piece::nPieceTypes] = {};

        void init(const Position& pos);
        // Where a quiet move of piece from square `from` may check.
        uint64_t targets(int piece, int from) const { return ((kLines >> from) & 1) ? ~uint64_t(0) : quietTo[piece]; }
    };

private:
    MoveListPool pool;
};

} // namespace chess
