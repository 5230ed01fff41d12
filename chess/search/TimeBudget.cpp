/*
 * Splits the clock into a soft and a hard limit for one move, then rescales the soft one as
 * iterations finish. The clock split keeps no state, while the rescaling compares each iteration
 * with the ones before it. So start must run before a search's first iteration, or the previous
 * search's best move and average would count as its own.
 */
#include "chess/search/TimeBudget.hpp"

#include <algorithm>
#include <climits>

namespace chess {

namespace {

int toMillis(long long t) { return static_cast<int>(std::clamp<long long>(t, 0, INT_MAX)); }

} // namespace

// With 60000 ms left, a 1000 ms increment, no control and no lag, the margin is 59000 and perMove
// (59000 + 1000 * 39) / 40 = 2450, giving soft 2082 and hard 9800.
TimeBudget::Limits TimeBudget::fromClock(long long timeLeft, long long increment, long long movesToGo,
                                         int overheadMillis) {
    const long long moves = movesToGo > 0 ? std::min<long long>(movesToGo, HORIZON_MOVES) : HORIZON_MOVES;
    const long long lag = std::max(overheadMillis, 0);
    const long long inc = std::max(increment, 0LL);
    const long long reserve = std::clamp(timeLeft * RESERVE_PERCENT / 100, MIN_RESERVE_MILLIS, RESERVE_MILLIS);
    const long long margin = timeLeft - reserve - lag;
    if (margin <= 0)
        return {};
    // The increments still to come before the horizon, each less its lag;
    // a lag beyond the increment drains the clock on every one of them.
    const long long perMove = std::max((margin + (inc - lag) * (moves - 1)) / moves, 0LL);
    // With one move to go the even share would be the whole margin, so the percentage halves it.
    const long long evenShare = std::min(margin / moves, margin * LAST_MOVES_CLOCK_PERCENT / 100);
    const long long clockShare = std::max(margin * HARD_CLOCK_PERCENT / 100, evenShare);
    const long long hard = std::min(perMove * HARD_TIMES, clockShare);
    const long long soft = std::min(perMove * SOFT_PERCENT / 100, hard);
    return {toMillis(soft), toMillis(hard)};
}

double TimeBudget::scale(double bestMoveChanges, int scoreFall, double bestNodeShare) {
    const double changes = 1 + BEST_CHANGE_WEIGHT * std::max(bestMoveChanges, 0.0);
    const double fall = std::clamp(1 + FALL_PER_CP * scoreFall, FALL_MIN, FALL_MAX);
    const double nodes = NODE_BASE - NODE_SLOPE * std::clamp(bestNodeShare, 0.0, 1.0);
    return std::clamp(changes * fall * nodes, MIN_SCALE, MAX_SCALE);
}

void TimeBudget::start() {
    hasLast = false;
    bestMoveChanges = 0;
    averageScore = 0;
}

int64_t TimeBudget::afterIteration(int depth, const Move& best, int score, int64_t bestNodes, int64_t rootNodes,
                                   int64_t softMillis) {
    const int s = std::clamp(score, -SCORE_CAP, SCORE_CAP);
    if (!hasLast) {
        lastBest = best;
        hasLast = true;
        averageScore = s;
        return softMillis;
    }
    bestMoveChanges = bestMoveChanges * BEST_CHANGE_DECAY + (best.equals(lastBest) ? 0 : 1);
    // Measured before s enters the average: 100 then 40 is a fall of 60, and the average becomes
    // 70.
    const int fall = static_cast<int>(averageScore - s);
    averageScore = (averageScore + s) / 2;
    lastBest = best;
    // Shallow iterations return unscaled, yet have already updated the history.
    if (depth < SCALE_FROM_DEPTH || rootNodes <= 0 || softMillis < 0)
        return softMillis;
    const double share = static_cast<double>(bestNodes) / static_cast<double>(rootNodes);
    return static_cast<int64_t>(static_cast<double>(softMillis) * scale(bestMoveChanges, fall, share));
}

} // namespace chess
