// Score: what search scores mean, and the mate scale.
//
// Scores are 32-bit centipawns from the side to move at the node (pawn 100);
// a draw is 0. Mates are counted from MATE = 32000 down by the distance from
// the root in plies: a side to move that is checkmated ply half-moves from
// the root scores matedIn(ply) = ply - 31999, so the side that mates reads
// mateIn(ply) = 31999 - ply; a side to move that can take the enemy king
// (the previous move was illegal) scores kingCapture(ply) = 32000 - ply.
// Every score beyond MATE_BOUND is a mate score, and no score reaches
// INFINITE, the bound of the widest window.
#pragma once

namespace chess {

class Score {
public:
    static constexpr int MATE = 32000;
    static constexpr int INFINITE = 32000;
    static constexpr int MATE_BOUND = 16000;
    // The table stores scores beyond this relative to the node, so that a
    // mate found at one distance from the root reads right at another.
    static constexpr int TABLE_MATE_BOUND = 31000;

    static constexpr int matedIn(int ply) { return ply - (MATE - 1); }
    static constexpr int mateIn(int ply) { return (MATE - 1) - ply; }
    static constexpr int kingCapture(int ply) { return MATE - ply; }

    static constexpr bool isMateScore(int s) { return s > MATE_BOUND || s < -MATE_BOUND; }
    // The plies from the root within which a mate score's mate happens: a
    // search that deep has seen every shorter mate.
    static constexpr int mateDepth(int s) { return MATE - (s < 0 ? -s : s); }
    // Moves (not plies) to mate, as interfaces show them: positive when the
    // side to move mates, negative when it is mated (mate in one, 31998,
    // is 1; mated after the opponent's reply, -31997, is -1).
    static constexpr int movesToMate(int s) { return s > 0 ? (MATE - s) / 2 : -((s + (MATE - 1)) / 2); }
};

} // namespace chess
