// Hand-offs between the UCI command thread and the search thread: start,
// stop, ponderhit, quit, a new "go" during a search and Hash changes during
// a search. Also run under ThreadSanitizer. The test thread plays the
// command loop and feeds lines to the protocol object directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "../support/LineCapture.hpp"
#include "chess/Resources.hpp"
#include "uci/UCIProtocol.hpp"

using namespace std::chrono_literals;

namespace {

// A command that should return at once but hangs (a lost "stop") would
// block the whole run: end the process with a message instead.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread([this, limit] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!cv.wait_for(lock, limit, [this] { return done; })) {
                  std::fprintf(stderr, "watchdog: the test hangs\n");
                  std::_Exit(3);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        cv.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread thread;
};

class UciThreads : public ::testing::Test {
protected:
    Watchdog watchdog{std::chrono::seconds(120)};
    LineCapture out;
    uci::UCIProtocol uci{out};

    void cmd(const std::string& line) { uci.handleCommand(line); }
    size_t count(const std::string& prefix) const { return out.matching(prefix).size(); }
    std::string last() const {
        const auto lines = out.snapshot();
        return lines.empty() ? "" : lines.back();
    }
};

} // namespace

TEST_F(UciThreads, InfiniteRunsUntilStopAndIsReadyIsAnsweredMeanwhile) {
    cmd("position startpos moves e2e4 e7e5");
    cmd("go infinite");
    ASSERT_TRUE(out.waitFor("info depth 2"));
    cmd("isready");
    ASSERT_TRUE(out.waitFor("readyok"));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(count("bestmove"), 0u);
    cmd("stop"); // returns only after the bestmove line
    EXPECT_EQ(count("bestmove"), 1u);
    EXPECT_EQ(last().rfind("bestmove ", 0), 0u);
    cmd("stop"); // nothing running: nothing happens
    EXPECT_EQ(count("bestmove"), 1u);
}

TEST_F(UciThreads, StopAndPonderhitRightAfterGoAreNotLost) {
    // The search takes its limits when it starts; a stop or ponderhit that
    // arrives before then must still end it.
    for (int i = 0; i < 20; i++) {
        cmd("go infinite");
        cmd("stop");
        ASSERT_EQ(count("bestmove"), size_t(2 * i + 1));
        cmd("go ponder movetime 1");
        cmd("ponderhit");
        ASSERT_TRUE(out.waitFor("bestmove", 2 * i + 2));
    }
}

TEST_F(UciThreads, PonderHoldsBestmoveUntilPonderhit) {
    cmd("position startpos moves e2e4");
    cmd("go ponder wtime 3000 btime 3000"); // 50 ms once the ponder move is played
    ASSERT_TRUE(out.waitFor("info depth 1"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(count("bestmove"), 0u);
    cmd("ponderhit");
    EXPECT_TRUE(out.waitFor("bestmove"));

    // A ponder search whose "go" had no limits becomes an infinite one.
    cmd("go ponder infinite");
    cmd("ponderhit");
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(count("bestmove"), 1u);
    cmd("stop");
    EXPECT_EQ(count("bestmove"), 2u);

    // "stop" ends a ponder search too.
    cmd("go ponder wtime 60000 btime 60000");
    std::this_thread::sleep_for(50ms);
    cmd("stop");
    EXPECT_EQ(count("bestmove"), 3u);
}

TEST_F(UciThreads, PonderhitAppliesTheDepthLimitOfGoPonder) {
    // The search began without limits; after ponderhit it must end at the
    // depth the "go ponder" asked for, whether it is below or past it.
    cmd("position startpos moves e2e4");
    cmd("go ponder depth 30");
    ASSERT_TRUE(out.waitFor("info depth 1"));
    cmd("ponderhit");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(count("bestmove"), 0u);
    cmd("stop");
    EXPECT_EQ(count("bestmove"), 1u);

    cmd("go ponder depth 2");
    ASSERT_TRUE(out.waitFor("info depth 4"));
    cmd("ponderhit");
    EXPECT_TRUE(out.waitFor("bestmove", 2));

    out.clear();
    cmd("go ponder depth 4");
    cmd("ponderhit");
    ASSERT_TRUE(out.waitFor("bestmove"));
    const auto lines = out.snapshot();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "info depth 4"), 1);
    EXPECT_EQ(count("info depth 5"), 0u) << "searched past the depth limit";
}

TEST_F(UciThreads, NewGoStopsTheRunningSearchFirst) {
    cmd("go infinite");
    ASSERT_TRUE(out.waitFor("info depth 1"));
    cmd("go depth 1");
    // The infinite search's bestmove is printed before the new search
    // begins; the depth-1 search may already have answered too.
    EXPECT_GE(count("bestmove"), 1u);
    EXPECT_TRUE(out.waitFor("bestmove", 2));
    EXPECT_EQ(count("bestmove"), 2u);
    cmd("go ponder");
    cmd("go infinite");
    EXPECT_EQ(count("bestmove"), 3u);
    cmd("stop");
    EXPECT_EQ(count("bestmove"), 4u);
}

TEST_F(UciThreads, PonderMoveComesFromTheCurrentTable) {
    cmd("position startpos moves e2e4 e7e5");
    cmd("go depth 4");
    ASSERT_TRUE(out.waitFor("bestmove"));
    EXPECT_NE(last().find(" ponder "), std::string::npos) << last();

    // After a Hash change the lookup uses the new, empty table.
    cmd("go infinite");
    ASSERT_TRUE(out.waitFor("info depth 3"));
    cmd("setoption name Hash value 1");
    cmd("stop");
    ASSERT_EQ(count("bestmove"), 2u);
    EXPECT_EQ(last().find(" ponder "), std::string::npos) << last();
    EXPECT_EQ(uci.engineControl()->ttEntries(), 65536u);

    // The engine goes on with the new table.
    cmd("go depth 3");
    EXPECT_TRUE(out.waitFor("bestmove", 3));
}

TEST_F(UciThreads, NoLegalRootMoveGivesANullMoveAndTheEngineStaysUsable) {
    cmd("position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"); // stalemate
    cmd("go wtime 60000 btime 60000");
    ASSERT_TRUE(out.waitFor("bestmove"));
    EXPECT_EQ(last(), "bestmove 0000");

    cmd("position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"); // checkmate
    cmd("go infinite");                                 // held until "stop" like any infinite search
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(count("bestmove"), 1u);
    cmd("stop");
    EXPECT_EQ(count("bestmove"), 2u);
    EXPECT_EQ(last(), "bestmove 0000");

    cmd("go ponder wtime 60000 btime 60000");
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(count("bestmove"), 2u);
    cmd("ponderhit");
    ASSERT_TRUE(out.waitFor("bestmove", 3));
    EXPECT_EQ(last(), "bestmove 0000");

    cmd("position startpos");
    cmd("go depth 2 searchmoves e2e5 a1a8"); // converts, but matches no legal move
    ASSERT_TRUE(out.waitFor("bestmove", 4));
    EXPECT_EQ(last(), "bestmove 0000");
    EXPECT_EQ(count("info"), 0u);

    cmd("go depth 2 searchmoves e2e5 g1h3");
    ASSERT_TRUE(out.waitFor("bestmove", 5));
    EXPECT_EQ(last().rfind("bestmove g1h3", 0), 0u) << last();
}

TEST_F(UciThreads, SingleLegalMoveAnswersAtOnceUnlessInfinite) {
    cmd("position fen 7k/8/8/8/8/8/5PPq/6RK w - - 0 1"); // only Kxh2
    cmd("go wtime 600000 btime 600000");
    ASSERT_TRUE(out.waitFor("bestmove", 1, 10s));
    EXPECT_EQ(last().rfind("bestmove h1h2", 0), 0u) << last();
    cmd("go infinite");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(count("bestmove"), 1u);
    cmd("stop");
    EXPECT_EQ(count("bestmove"), 2u);
}

TEST_F(UciThreads, QuitDuringASearchPrintsItsBestmove) {
    cmd("go infinite");
    ASSERT_TRUE(out.waitFor("info depth 1"));
    cmd("quit");
    EXPECT_TRUE(uci.quitRequested());
    EXPECT_EQ(count("bestmove"), 1u);
}

TEST_F(UciThreads, OwnBookAnswersWithoutSearchingUnlessAnalysing) {
    if (chess::resource_book().empty())
        GTEST_SKIP() << "this build ships an empty book";
    cmd("setoption name OwnBook value true");
    cmd("go depth 3");
    ASSERT_TRUE(out.waitFor("bestmove"));
    EXPECT_EQ(count("info"), 0u);
    cmd("setoption name UCI_AnalyseMode value true");
    cmd("go depth 3");
    ASSERT_TRUE(out.waitFor("bestmove", 2));
    EXPECT_GT(count("info"), 0u);
}
