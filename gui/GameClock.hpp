// GameClock: the two players' clocks of a game with a time control (a base
// time and an increment per move, Fischer style).
//
// Each side has its remaining milliseconds; at most one side's clock runs,
// from the moment `since` on the clock source. The source is a function
// returning milliseconds (a steady clock by default; tests give their own,
// so that no test waits for real time to pass). Remaining time is computed
// on demand and may go below zero: the owner decides what a fallen flag
// means. Owned and used by the event thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace gui {

class GameClock {
public:
    using Source = std::function<int64_t()>;

    explicit GameClock(Source source = {});
    // A new source; call it while no clock runs.
    void setSource(Source s) { source = std::move(s); }

    // Both clocks at baseMs, none running; incMs is added after each move.
    void reset(int64_t baseMs, int64_t incMs);
    int64_t base() const { return baseMs; }
    int64_t increment() const { return incMs; }

    // The side to move's clock runs (the other one stops).
    void run(bool white);
    // The mover's clock stops and gets the increment; the other side's runs.
    void moveMade(bool moverWhite);
    void stop();
    bool running() const { return runningSide >= 0; }
    bool runningFor(bool white) const { return runningSide == (white ? 0 : 1); }

    int64_t remaining(bool white) const;

    // The computer's thinking time for its next move, from its remaining
    // time and the increment: chess::TimeAllocation's rule, the one the UCI
    // engine uses for "go wtime ... winc ...".
    int computerTimeLimit(bool white) const;

    // "4:59", "0:09.4" under ten seconds, "-0:01" past zero.
    static std::string format(int64_t ms);

private:
    int64_t now() const { return source(); }

    Source source;
    int64_t baseMs = 0;
    int64_t incMs = 0;
    int64_t left[2] = {0, 0}; // white, black; without the running stretch
    int runningSide = -1;     // 0 white, 1 black, -1 none
    int64_t since = 0;
};

} // namespace gui
