#include <gtest/gtest.h>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"

using namespace chess;

namespace {

uint64_t perft(MoveGen& gen, Position& pos, int depth) {
    const MoveList moves = MoveGen::removeIllegal(pos, *gen.pseudoLegalMoves(pos));
    if (depth == 1)
        return moves.size;
    uint64_t n = 0;
    UndoInfo ui;
    for (const Move& m : moves) {
        pos.makeMove(m, ui);
        n += perft(gen, pos, depth - 1);
        pos.unMakeMove(m, ui);
    }
    return n;
}

struct PerftCase {
    const char* fen;
    uint64_t counts[3];
};

} // namespace

TEST(Perft, KnownCountsToDepthThree) {
    const PerftCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {20, 400, 8902}},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {48, 2039, 97862}},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812}},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467}},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379}},
        // Mirrored copy of the fourth position: black to move.
        {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", {6, 264, 9467}},
    };
    MoveGen gen;
    for (const PerftCase& c : cases) {
        Position pos = TextIO::readFEN(c.fen);
        const Position before(pos);
        for (int d = 1; d <= 3; d++)
            EXPECT_EQ(perft(gen, pos, d), c.counts[d - 1]) << c.fen << " depth " << d;
        EXPECT_TRUE(pos.equals(before));
    }
}
