// TimeBudget: how the strong engine spends its clock on one move.
//
// Two limits instead of the one of TimeAllocation. The soft limit is looked
// at only between iterations: once the search is that old no new iteration
// starts. The hard limit stops the search wherever it is. The soft limit is
// scaled after each iteration by how settled the search looks: more time
// while the best move keeps changing or the score falls against the earlier
// iterations, less when one move takes nearly all the root's nodes. The
// hard limit is a share of what the clock holds beyond its reserve, so that
// no scaling can make a move cost the game.
//
// fromClock and scale are pure; the object keeps what scale needs from one
// iteration to the next of one search (the previous best move, a decaying
// count of its changes, an average of the scores), a few plain numbers.
// Every tuning number is in the block below.
#pragma once

#include <cstdint>

#include "chess/board/Move.hpp"

namespace chess {

class TimeBudget {
public:
    // The clock rule. The clock is spread over HORIZON_MOVES moves, or over
    // the moves to the next control when fewer. Kept in hand: RESERVE_PERCENT
    // of the clock, at least MIN_RESERVE_MILLIS and at most RESERVE_MILLIS.
    static constexpr int HORIZON_MOVES = 40;
    static constexpr long long RESERVE_MILLIS = 1000;
    static constexpr long long MIN_RESERVE_MILLIS = 50;
    static constexpr int RESERVE_PERCENT = 5;
    // The soft limit is SOFT_PERCENT of a move's even share; the hard limit
    // HARD_TIMES that share, but never more than HARD_CLOCK_PERCENT of what
    // lies beyond the reserve, or the even share of that when it is more
    // (the last moves to a control), up to LAST_MOVES_CLOCK_PERCENT: what
    // the last move leaves carries over into the next control, so it need
    // not run the clock down to its reserve.
    static constexpr int SOFT_PERCENT = 85;
    static constexpr int HARD_TIMES = 4;
    static constexpr int HARD_CLOCK_PERCENT = 25;
    static constexpr int LAST_MOVES_CLOCK_PERCENT = 50;

    // The scaling. Each iteration the count of best-move changes decays by
    // BEST_CHANGE_DECAY and a change adds 1; the soft limit grows by
    // BEST_CHANGE_WEIGHT per change counted. A score below the average of
    // the earlier iterations adds FALL_PER_CP per centipawn (a rise takes
    // off as much), within [FALL_MIN, FALL_MAX]. The best move's share s of
    // the iteration's root nodes gives NODE_BASE - NODE_SLOPE * s. The
    // product stays within [MIN_SCALE, MAX_SCALE] and applies from
    // SCALE_FROM_DEPTH on: shallower iterations say too little.
    static constexpr double BEST_CHANGE_DECAY = 0.5;
    static constexpr double BEST_CHANGE_WEIGHT = 0.6;
    static constexpr double FALL_PER_CP = 0.01;
    static constexpr double FALL_MIN = 0.85;
    static constexpr double FALL_MAX = 1.6;
    static constexpr double NODE_BASE = 1.5;
    static constexpr double NODE_SLOPE = 1.0;
    static constexpr double MIN_SCALE = 0.4;
    static constexpr double MAX_SCALE = 3.0;
    static constexpr int SCALE_FROM_DEPTH = 4;
    // Scores count at most this far from 0: a mate found or lost is a fall
    // or a rise like any other large one, not thousands of centipawns.
    static constexpr int SCORE_CAP = 1000;

    // Milliseconds; soft <= hard, both >= 0.
    struct Limits {
        int soft = 0;
        int hard = 0;
    };

    // The limits for a side with timeLeft on its clock, increment a move,
    // movesToGo moves to the next control (0 or less: none given), whose
    // moves reach the clock overheadMillis late (0 or less: none). The lag
    // of this move and of every move to the horizon comes off first.
    static Limits fromClock(long long timeLeft, long long increment, long long movesToGo, int overheadMillis);

    // The factor on the soft limit for bestMoveChanges (the decayed count),
    // scoreFall (centipawns below the earlier iterations' average; negative
    // for a rise) and the best move's share of the root nodes (0 to 1).
    static double scale(double bestMoveChanges, int scoreFall, double bestNodeShare);

    // A new search.
    void start();
    // After the iteration of depth, whose best move and score were best and
    // score, best having taken bestNodes of the iteration's rootNodes: the
    // soft limit softMillis scaled (softMillis itself before
    // SCALE_FROM_DEPTH, or when rootNodes is 0).
    int64_t afterIteration(int depth, const Move& best, int score, int64_t bestNodes, int64_t rootNodes,
                           int64_t softMillis);

private:
    Move lastBest{0, 0, 0};
    bool hasLast = false;
    double bestMoveChanges = 0;
    double averageScore = 0;
};

} // namespace chess
