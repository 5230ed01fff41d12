// The computer player's time limit set from another thread while it
// searches, as the window's controller does to stop it: at random moments,
// also before the search has started. Every search must end soon after the
// limit reaches 0 and still answer with a legal move. Run under
// ThreadSanitizer by the test command.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <random>
#include <string>
#include <thread>

#include "chess/board/TextIO.hpp"
#include "chess/game/ComputerPlayer.hpp"

using namespace chess;

// Both ways in from another thread: a new time limit of 0, and a stop
// request, each at a random moment, including before the search has begun.
TEST(ComputerPlayerThreads, TimeLimitOrStopFromAnotherThreadEndsTheSearch) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    ComputerPlayer cp;
    cp.verbose = false;
    cp.useBook(false);
    std::mt19937 rng(7);
    for (int i = 0; i < 40; i++) {
        const Position pos = TextIO::readFEN(fens[i % 3]);
        cp.timeLimit(100000); // far beyond the test: only the stop ends it
        cp.clearStop();
        std::future<std::string> answer =
            std::async(std::launch::async, [&cp, pos] { return cp.getCommand(pos, false, {}); });
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        if (i % 2)
            cp.timeLimit(0);
        else
            cp.requestStop();
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "search did not stop";
        std::string cmd = answer.get();
        if (cmd == "draw rep" || cmd == "draw 50")
            continue; // a claim without a move
        for (const char* claim : {"draw rep ", "draw 50 "})
            if (cmd.rfind(claim, 0) == 0)
                cmd = cmd.substr(std::string(claim).size());
        Position p(pos);
        EXPECT_TRUE(TextIO::stringToMove(p, cmd).has_value()) << cmd;
    }
}
