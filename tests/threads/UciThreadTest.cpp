// Hand-offs between the UCI command thread and the search thread that only
// the protocol object in this process shows: the engine's table during a
// search, and "quit" returning to the loop. The conversations both drivers
// share are in tests/scenarios/UciScenarios.cpp. Also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include "tests/support/LineCapture.hpp"
#include "tests/support/Watchdog.hpp"
#include "uci/UCIProtocol.hpp"

namespace {

class UciThreads : public ::testing::Test {
protected:
    Watchdog watchdog{std::chrono::seconds(300), "a UCI thread test hangs"};
    LineCapture out;
    uci::UCIProtocol uci{out};

    void cmd(const std::string& line) { uci.handleCommand(line); }
    size_t count(const std::string& prefix) const { return out.matching(prefix).size(); }
};

} // namespace

TEST_F(UciThreads, HashChangeDuringASearchReplacesTheTableAtOnce) {
    cmd("go infinite");
    ASSERT_TRUE(out.waitFor("info depth 3", 1, std::chrono::seconds(120)));
    cmd("setoption name Hash value 1");
    EXPECT_EQ(uci.engineControl()->ttEntries(), 65536u); // the running search keeps the old one
    cmd("stop");
    EXPECT_EQ(count("bestmove"), 1u);
    EXPECT_EQ(uci.engineControl()->ttEntries(), 65536u);
}

TEST_F(UciThreads, QuitDuringASearchReturnsAfterItsBestmoveAndEndsTheLoop) {
    cmd("go infinite");
    ASSERT_TRUE(out.waitFor("info depth 1", 1, std::chrono::seconds(120)));
    cmd("quit");
    EXPECT_EQ(count("bestmove"), 1u);
    EXPECT_TRUE(uci.quitRequested());
}
