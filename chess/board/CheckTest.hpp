// CheckTest: whether a move gives check, without making it.
//
// givesCheck looks only at what the move changes: the moved piece's attack
// from its new square and the lines from the enemy king through the squares
// it empties. It needs a position in which the side to move cannot already
// take the enemy king (the generator then offers only that capture anyway).
// QuietChecks answers the same for the quiet moves of one position from a
// table built once per position. Stateless apart from that table; any
// thread.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "chess/board/Move.hpp"
#include "chess/board/MoveGen.hpp"
#include "chess/board/Position.hpp"

namespace chess {

class CheckTest {
public:
    // pos is restored before returning.
    static bool givesCheck(Position& pos, const Move& m);
    // The same by playing the move on the board and testing for check.
    static bool slowGivesCheck(Position& pos, const Move& m);

    // For the quiet moves of one position: which of them check the enemy
    // king. A move that empties no square on a line to the king checks
    // exactly when its piece reaches a square from which it attacks the king
    // on the board as it is; the others (and castling, en passant) go to
    // givesCheck.
    class QuietChecks {
    public:
        // Only builds the tables when needed.
        QuietChecks(const Position& pos, bool needed) : white(pos.whiteMove) {
            const int k = white ? pos.bKingSq : pos.wKingSq;
            if (!needed || k < 0)
                return; // without a king nothing checks
            kSq = k;
            targets.init(pos);
        }

        // m is a quiet move (no capture, no promotion) of pos.
        bool gives(Position& pos, const Move& m) const {
            if (kSq < 0)
                return false;
            const int mover = pos.squares[m.from];
            const bool special = (targets.kLines >> m.from) & 1 || pos.isEnPassant(m) ||
                                 (mover == (white ? Piece::WKING : Piece::BKING) && std::abs(m.to - m.from) == 2);
            if (special)
                return givesCheck(pos, m);
            return (targets.quietTo[mover] >> m.to) & 1;
        }

    private:
        const bool white;
        int kSq = -1;
        MoveGen::CheckTargets targets;
    };
};

} // namespace chess
