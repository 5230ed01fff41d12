// A search asked to stop from another thread must end soon even where its
// regular time checks (nodes of depth > 2) are never reached: positions full
// of queens make the quiescence search of the first iterations explode, and
// a UCI "stop" used to wait for minutes there. Also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/search/Search.hpp"
#include "chess/search/TranspositionTable.hpp"

using namespace chess;

TEST(SearchStop, StopEndsAnExplodingFirstIteration) {
    for (const char* fen : {"kqqqqqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQQQQK w - - 0 1",
                            "kqqqqqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQQQQK b - - 0 1"}) {
        SCOPED_TRACE(fen);
        Position pos = TextIO::readFEN(fen);
        std::vector<uint64_t> hashes;
        TranspositionTable tt(16);
        StopSignal signal; // no limits: only the stop ends it
        Search sc(pos, hashes, tt, &signal);
        MoveList moves = MoveGen::legalMoves(pos);
        ASSERT_FALSE(moves.empty());
        std::future<Move> best = std::async(std::launch::async, [&] { return sc.iterativeDeepening(moves); });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        signal.requestStop();
        if (best.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // The search thread cannot be abandoned cleanly: report and end.
            std::fprintf(stderr, "SearchStop: stop was not honoured within 20 s (%s)\n", fen);
            std::_Exit(3);
        }
        EXPECT_TRUE(MoveGen::legalMoves(pos).contains(best.get()));
    }
}
