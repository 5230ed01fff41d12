// TimeAllocation: how much of its clock a side spends on one move.
//
// The rule every front end with a clock uses (the UCI engine for "go wtime
// ...", the window's clocks): keep one second in hand and spread the rest,
// with the increments still to come, evenly over the moves to the next time
// control (40 when none is given); never more than the clock minus that
// second, never less than 0. Works in 64 bits, so clock values near the
// 32-bit limits cannot wrap.
//
// A front end whose moves reach the clock late (a slow pipe, a network
// between the engine and the arbiter) asks for a move overhead: that many
// milliseconds come off each move's time, down to a short minimum think so
// that the move is still searched.
#pragma once

namespace chess {

class TimeAllocation {
public:
    static constexpr long long RESERVE_MILLIS = 1000;
    static constexpr int DEFAULT_MOVES_TO_GO = 40;

    // Milliseconds for the next move, given the side's remaining time and
    // increment in milliseconds and the moves to the next control (0: none
    // given).
    static int moveTime(long long timeLeft, long long increment, long long movesToGo);

    // The least a move overhead leaves of a move's time (unless the clock
    // rule itself gives less).
    static constexpr int MIN_THINK_MILLIS = 10;
    static constexpr int MAX_OVERHEAD_MILLIS = 5000;

    // allowedMillis less overheadMillis, but not below MIN_THINK_MILLIS or
    // allowedMillis when that is smaller; an overhead of 0 or less changes
    // nothing.
    static int withOverhead(int allowedMillis, int overheadMillis);
};

} // namespace chess
