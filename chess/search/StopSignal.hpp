// StopSignal: when a running search has to end.
//
// Owned by whoever starts the search and shared with every thread that
// searches for it: the caller sets the limits and clears the stop request
// before a search thread starts, and may later request a stop or change a
// limit ("ponderhit") from its own thread; the search threads only read.
// Nothing a search does can overwrite what the caller asked for, so a
// "stop" that arrives before the search has begun is still obeyed.
//
// Limits: the time in milliseconds counted from the start of the search
// (negative: none), the deepest iteration (negative: none), and a soft time
// after which the strong search starts no new iteration (negative: none;
// see TimeBudget; the classic search has none). All fields
// are atomics read with relaxed order: a search notices a change at its
// next check, which is all a stop needs.
#pragma once

#include <atomic>
#include <cstdint>

namespace chess {

class StopSignal {
public:
    StopSignal() = default;
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Before a search starts, on the caller's thread.
    void reset(int64_t timeLimitMillis, int depthLimit, int64_t softLimitMillis = -1) {
        timeLimit.store(timeLimitMillis, std::memory_order_relaxed);
        softLimit.store(softLimitMillis, std::memory_order_relaxed);
        maxDepth.store(depthLimit, std::memory_order_relaxed);
        stop.store(false, std::memory_order_relaxed);
    }
    // Any thread, at any time.
    void requestStop() { stop.store(true, std::memory_order_relaxed); }
    void setTimeLimit(int64_t millis) { timeLimit.store(millis, std::memory_order_relaxed); }
    void setDepthLimit(int depth) { maxDepth.store(depth, std::memory_order_relaxed); }
    void setSoftLimit(int64_t millis) { softLimit.store(millis, std::memory_order_relaxed); }

    bool stopRequested() const { return stop.load(std::memory_order_relaxed); }
    int64_t timeLimitMillis() const { return timeLimit.load(std::memory_order_relaxed); }
    int depthLimit() const { return maxDepth.load(std::memory_order_relaxed); }
    int64_t softLimitMillis() const { return softLimit.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> stop{false};
    std::atomic<int64_t> timeLimit{-1};
    std::atomic<int64_t> softLimit{-1};
    std::atomic<int> maxDepth{-1};
};

} // namespace chess
