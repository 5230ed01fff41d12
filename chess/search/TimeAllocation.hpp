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
// that the move is still searched. That minimum is paid from the increment:
// when the lag eats the whole increment, every move drains the clock
// whatever is thought, and the minimum is the shortest search.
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

    // The most a move overhead leaves of a move's time as its minimum.
    static constexpr int MIN_THINK_MILLIS = 10;
    static constexpr int MAX_OVERHEAD_MILLIS = 5000;

    // allowedMillis less overheadMillis, but not below the minimum think:
    // what the increment leaves after the overhead, at most
    // MIN_THINK_MILLIS, and never more than allowedMillis. An overhead of 0
    // or less changes nothing.
    static int withOverhead(int allowedMillis, int overheadMillis, long long increment);
};

} // namespace chess
