/*
 * Scores pawn structure from white's point of view by plain board scans. The constructor records
 * each file's pawn count and rearmost pawn for both colours, and structure() combines these with
 * fresh reads of the board. The tallies are not refreshed, so the position must not change between
 * the two calls.
 */
#include "tests/support/ReferencePawns.hpp"

#include "chess/eval/Evaluate.hpp"

namespace chess {

ReferencePawns::ReferencePawns(const Position& p) : pos(p) {
    for (int x = 0; x < 8; x++) {
        nPawns[0][x] = nPawns[1][x] = 0;
        // These defaults mark files without pawns: no front pawn on y 1 to 6 has a black pawn
        // beyond 0 or a white one below 7.
        firstPawn[0][x] = 7;
        firstPawn[1][x] = 0;
        for (int y = 0; y < 8; y++) {
            const int piece = pos.squares[y * 8 + x];
            if (piece == Piece::WPAWN) {
                nPawns[0][x]++;
                if (y < firstPawn[0][x])
                    firstPawn[0][x] = y;
            } else if (piece == Piece::BPAWN) {
                nPawns[1][x]++;
                if (y > firstPawn[1][x])
                    firstPawn[1][x] = y;
            }
        }
    }
}

int ReferencePawns::structure() const {
    int nonPawn[2] = {0, 0};
    for (int sq = 0; sq < 64; sq++) {
        const int p = pos.squares[sq];
        if (p != Piece::EMPTY && p != Piece::WPAWN && p != Piece::BPAWN)
            nonPawn[Piece::isWhite(p) ? 0 : 1] += Evaluate::pieceValue[p];
    }
    int score[2] = {0, 0};
    for (int side = 0; side < 2; side++) {
        const int own = side == 0 ? Piece::WPAWN : Piece::BPAWN;
        const int forward = side == 0 ? 1 : -1;
        int doubled = 0, islands = 0, passed = 0;
        for (int x = 0; x < 8; x++) {
            if (nPawns[side][x] > 1)
                doubled += nPawns[side][x] - 1;
            // An island is counted at its leftmost file, so pawns on files 0, 1 and 3 make two.
            if (nPawns[side][x] > 0 && (x == 0 || nPawns[side][x - 1] == 0))
                islands++;
            // The front pawn among ranks 2 to 7.
            int front = -1;
            for (int y = 1; y <= 6; y++)
                if (pos.squares[y * 8 + x] == own && (front < 0 || (y - front) * forward > 0))
                    front = y;
            if (front < 0)
                continue;
            bool stopped = false;
            // An enemy pawn level with ours does not stop it, as the comparisons are strict.
            for (int f = x - 1; f <= x + 1; f++) {
                if (f < 0 || f > 7)
                    continue;
                // The enemy's rearmost pawn is the one furthest ahead of ours.
                if (side == 0 ? firstPawn[1][f] > front : (nPawns[0][f] > 0 && firstPawn[0][f] < front))
                    stopped = true;
            }
            if (stopped)
                continue;
            bool guarded = false;
            // Stepping by 2 skips the pawn's own file.
            for (int f = x - 1; f <= x + 1; f += 2)
                if (f >= 0 && f <= 7 && pos.squares[(front - forward) * 8 + f] == own)
                    guarded = true;
            const int advance = side == 0 ? front : 7 - front;
            // A guarded white pawn on y 4 earns 35 + 16 = 51.
            passed += (guarded ? 35 : 20) + 4 * advance;
        }
        // The side's own pieces decide this, so that 51 becomes 102.
        if (nonPawn[side] >= 1800)
            passed *= 2;
        score[side] = -20 * doubled - 15 * islands + passed;
    }
    return score[0] - score[1];
}

} // namespace chess
