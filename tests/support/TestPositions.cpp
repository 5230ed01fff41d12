/*
 * Fills position lists by two routes: fromGames walks random legal moves from fixed starts, and
 * crowded drops random pieces on an empty board before adding the kings. Each call seeds its own
 * std::mt19937, so equal arguments give equal lists. One generator serves the whole call, so an
 * added, removed or reordered draw changes the positions that follow it.
 */
#include "tests/support/TestPositions.hpp"

#include <random>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"

namespace chess {

std::vector<Position> TestPositions::fromGames(unsigned seed, int games, int plies) {
    static const char* const starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r1bq1rk1/pp2nppp/2n1p3/3pP3/2pP4/P1P2N2/2P2PPP/R1BQKB1R w KQ - 0 9",
    };
    std::mt19937 rng(seed);
    std::vector<Position> out;
    for (const char* fen : starts) {
        for (int game = 0; game < games; game++) {
            Position pos = TextIO::readFEN(fen);
            for (int ply = 0; ply < plies; ply++) {
                // Stored before the move is made, so the start and a mate or stalemate are kept,
                // while the position after the last ply is not.
                out.push_back(pos);
                const MoveList moves = MoveGen::legalMoves(pos);
                if (moves.empty())
                    break;
                UndoInfo ui;
                pos.makeMove(moves[static_cast<int>(rng() % moves.size)], ui);
            }
        }
    }
    return out;
}

std::vector<Position> TestPositions::crowded(unsigned seed, int count) {
    std::mt19937 rng(seed);
    std::vector<Position> out;
    for (int n = 0; n < count; n++) {
        Position pos;
        // 10 to 49 placements, but squares can repeat, so fewer pieces may remain.
        const int pieces = 10 + static_cast<int>(rng() % 40);
        for (int i = 0; i < pieces; i++) {
            // Any piece but a king: a king placed later overwrites whatever
            // stands on its square, and the position records its square.
            int p = Piece::WQUEEN + static_cast<int>(rng() % 5);
            if (rng() % 2)
                p += Piece::BKING - Piece::WKING;
            pos.setPiece(static_cast<int>(rng() % 64), p);
        }
        // Kings go last so that nothing overwrites them, and Black's square is redrawn until it
        // differs from White's.
        const int wk = static_cast<int>(rng() % 64);
        int bk = static_cast<int>(rng() % 64);
        while (bk == wk)
            bk = static_cast<int>(rng() % 64);
        pos.setPiece(wk, Piece::WKING);
        pos.setPiece(bk, Piece::BKING);
        pos.setWhiteMove(rng() % 2 == 0);
        out.push_back(pos);
    }
    return out;
}

} // namespace chess
