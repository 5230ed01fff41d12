// ReferencePawns: the pawn-structure term worked out file by file from
// per-file pawn summaries, the slow way, as an oracle for the evaluation's
// bit-parallel pawn code and its cache of pawn formations.
//
// The summaries are read from Position::squares alone. Per side ([0] White,
// [1] Black) and file: the number of pawns, and the rank (0..7) of the
// rearmost pawn seen from its own side (White: lowest rank, 7 when none;
// Black: highest rank, 0 when none).
#pragma once

#include "chess/board/Position.hpp"

namespace chess {

class ReferencePawns {
public:
    explicit ReferencePawns(const Position& pos);

    int nPawns[2][8];
    int firstPawn[2][8];

    // Evaluate::computePawnStructure, White minus Black: -20 per doubled
    // pawn, -15 per island, and for the front pawn of each file on ranks 2
    // to 7 when no enemy pawn on its own or a neighbour file stands ahead of
    // it 20 (35 with an own pawn diagonally behind) plus 4 per rank it
    // stands beyond its side's first rank; a side's passed sum doubled while
    // it keeps 1800 in pieces.
    int structure() const;

private:
    const Position& pos;
};

} // namespace chess
