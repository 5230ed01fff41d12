/*
 * Stateless integer arithmetic that turns clock readings into one move's time and trims it for
 * lag.
 */
#include "chess/search/TimeAllocation.hpp"

#include <algorithm>
#include <climits>

namespace chess {

int TimeAllocation::moveTime(long long timeLeft, long long increment, long long movesToGo) {
    const long long moves = movesToGo == 0 ? DEFAULT_MOVES_TO_GO : movesToGo;
    const long long margin = timeLeft - RESERVE_MILLIS;
    // With 61000 left, increment 1000 and 40 moves: (39000 + 60000) / 40 = 2475.
    const long long limit = (increment * (moves - 1) + margin) / moves;
    const long long t = std::min(limit, margin);
    return t > 0 ? static_cast<int>(std::min<long long>(t, INT_MAX)) : 0;
}

int TimeAllocation::withOverhead(int allowedMillis, int overheadMillis, long long increment) {
    if (overheadMillis <= 0)
        return allowedMillis;
    const long long reduced = static_cast<long long>(allowedMillis) - overheadMillis;
    const long long paid = std::clamp<long long>(increment - overheadMillis, 0, MIN_THINK_MILLIS);
    // Allowed 100, overhead 95, increment 200: reduced is 5, paid 10, so 10 is returned.
    const long long floor = std::min<long long>(allowedMillis, paid);
    return static_cast<int>(std::max(reduced, floor));
}

} // namespace chess
