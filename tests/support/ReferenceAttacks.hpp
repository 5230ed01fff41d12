// ReferenceAttacks: attacks and mobility worked out the slow way, by walking
// the board square by square from a piece, as oracles for the table-driven
// code (Bitboard's lines and slider attacks, MoveGen's attack test, the
// evaluation's mobility counts).
//
// Squares are given as file x and rank y (0..7) or as square numbers
// (8 * y + x); pieces are read from Position::squares alone: no bit mask,
// king square or table of the engine is consulted.
#pragma once

#include "chess/board/Position.hpp"

namespace chess {

class ReferenceAttacks {
public:
    // Steps from (x, y) by (dx, dy): true when the first square holds piece1,
    // or, with multiStep, when the first occupied square holds piece1 or
    // piece2.
    static bool checkDirection(const Position& pos, int x, int y, int dx, int dy, int piece1, int piece2,
                               bool multiStep);
    // The knights of the given colour a knight's jump away from square.
    static int numKnightAttacks(const Position& pos, int square, bool white);
    // Whether a piece of the given colour attacks square.
    static bool attacked(const Position& pos, int square, bool byWhite);

    // Moves of a piece of colour `white` on (x, y) along (dx, dy): the empty
    // squares up to the first occupied one, plus that one when it holds an
    // enemy piece. What stands on (x, y) itself does not matter.
    static int dirMobility(const Position& pos, bool white, int x, int y, int dx, int dy);
    static int rookMobility(const Position& pos, bool white, int x, int y);
    static int bishopMobility(const Position& pos, bool white, int x, int y);
};

} // namespace chess
