#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/search/Perft.hpp"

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

// A count far deeper than any search (depth 1000) used to walk one move
// list deep per level until the stack ran out. It is capped at the search's
// depth limit: the walk goes down to it, keeps counting and obeys a stop.
TEST(Perft, DepthBeyondTheLimitIsCappedAndStops) {
    EXPECT_EQ(Perft::capDepth(1000), Perft::MAX_DEPTH);
    EXPECT_EQ(Perft::capDepth(-5), 0);
    EXPECT_EQ(Perft::capDepth(4), 4);
    for (const char* fen :
         {"k7/8/8/8/8/8/8/K7 w - - 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"}) {
        SCOPED_TRACE(fen);
        Position pos = TextIO::readFEN(fen);
        const Position before(pos);
        StopSignal stop;
        Perft perft(&stop);
        uint64_t total = 1;
        bool done = true;
        std::thread counter([&] {
            done = perft.divide(
                pos, 1000, [](const Move&, uint64_t) {}, total);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.requestStop();
        counter.join();
        EXPECT_FALSE(done);
        EXPECT_TRUE(pos.equals(before));
    }
}
