// The strong engine's clock rule (TimeBudget): the soft and hard limits a
// clock gives, that no move can spend the clock's reserve, which way the
// soft limit's scaling goes, and who obeys the soft limit (the strong
// search, not the classic one; the UCI engine sets it only for the strong
// search at full strength).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "chess/board/TextIO.hpp"
#include "chess/search/Search.hpp"
#include "chess/search/ThreadPool.hpp"
#include "chess/search/TimeBudget.hpp"
#include "tests/support/LineCapture.hpp"
#include "uci/EngineControl.hpp"

using chess::Move;
using chess::TimeBudget;

namespace {

struct Clock {
    long long timeLeft;
    long long increment;
    long long movesToGo;
    int overhead;
};

// What the clock keeps in hand at timeLeft: the hard limit and the lag of
// the move together never reach into it.
long long reserveOf(long long timeLeft) {
    return std::clamp(timeLeft * TimeBudget::RESERVE_PERCENT / 100, TimeBudget::MIN_RESERVE_MILLIS,
                      TimeBudget::RESERVE_MILLIS);
}

} // namespace

TEST(TimeBudgetClock, LimitsForClocks) {
    struct Case {
        const char* what;
        Clock c;
        int soft;
        int hard;
    };
    const Case cases[] = {
        {"1 s + 0.01 s: 5 % kept", {1000, 10, 0, 0}, 28, 132},
        {"8 s + 0.08 s", {8000, 80, 0, 0}, 227, 1072},
        {"60 s sudden death: one second kept", {60000, 0, 0, 0}, 1253, 5900},
        {"40 moves in 20 s", {20000, 0, 40, 0}, 403, 1900},
        {"more moves to go than the horizon count as the horizon", {20000, 0, 100, 0}, 403, 1900},
        {"negative moves to go: none given", {20000, 0, -3, 0}, 403, 1900},
        {"two moves to go: half of what is beyond the reserve at most", {3000, 0, 2, 0}, 1211, 1425},
        {"the last move to the control: half, the rest carries over", {3000, 0, 1, 0}, 1425, 1425},
        {"three moves to go: a third", {3000, 0, 3, 0}, 807, 950},
        {"an increment larger than the clock: a quarter of the clock", {1000, 2000, 0, 0}, 237, 237},
        {"a move overhead comes off this move and every increment", {8000, 80, 0, 50}, 185, 872},
        {"a lag beyond the increment drains the horizon's moves", {2000, 20, 0, 50}, 14, 68},
        {"a lag as long as the clock: nothing", {1000, 10, 0, 950}, 0, 0},
        {"nearly nothing left: a quarter of what lies beyond the least reserve", {100, 10, 0, 0}, 9, 12},
        {"less than the smallest reserve", {15, 10, 0, 0}, 0, 0},
        {"an empty clock", {0, 0, 0, 0}, 0, 0},
        {"a negative clock", {-500, 1000, 0, 0}, 0, 0},
        {"a negative increment counts as none", {8000, -80, 0, 0}, 161, 760},
        // Wide arithmetic: none of these wraps.
        {"the largest clock", {INT_MAX, 0, 0, 0}, 45634006, 214748264},
        {"the largest clock and increment", {INT_MAX, INT_MAX, 0, 0}, 536870661, 536870661},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const TimeBudget::Limits l = TimeBudget::fromClock(k.c.timeLeft, k.c.increment, k.c.movesToGo, k.c.overhead);
        EXPECT_EQ(l.soft, std::min(k.soft, k.hard));
        EXPECT_EQ(l.hard, k.hard);
    }
}

// Played out move by move with every move taking its whole hard limit and
// its lag, the clock never falls into its reserve: the scaling can move
// the soft limit anywhere below the hard one and still never lose on time.
// (A lag beyond the increment drains any clock; such a clock is not here.)
TEST(TimeBudgetClock, HardLimitsNeverSpendTheReserve) {
    struct Control {
        const char* what;
        long long start;
        long long increment;
        int moves; // per control, 0: sudden death
        int overhead;
    };
    const Control controls[] = {
        {"1 s + 0.01 s", 1000, 10, 0, 0},
        {"8 s + 0.08 s", 8000, 80, 0, 0},
        {"10 s + 0.1 s, overhead 30", 10000, 100, 0, 30},
        {"5 s sudden death", 5000, 0, 0, 0},
        {"40 moves in 20 s", 20000, 0, 40, 0},
        {"5 moves in 1 s, overhead 10", 1000, 0, 5, 10},
        {"1 move in 100 ms", 100, 0, 1, 0},
        {"2 s + 2 s", 2000, 2000, 0, 0},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.what);
        long long clock = c.start;
        long long spent = 0;
        for (int move = 0; move < 300; move++) {
            const int toGo = c.moves == 0 ? 0 : c.moves - move % c.moves;
            const TimeBudget::Limits l = TimeBudget::fromClock(clock, c.increment, toGo, c.overhead);
            ASSERT_GE(l.soft, 0);
            ASSERT_LE(l.soft, l.hard);
            ASSERT_LE(l.hard + c.overhead, clock - reserveOf(clock)) << "move " << move << ", clock " << clock;
            clock -= l.hard + c.overhead;
            spent += l.hard;
            clock += c.increment;
            if (c.moves > 0 && toGo == 1)
                clock += c.start;
        }
        EXPECT_GE(clock, TimeBudget::MIN_RESERVE_MILLIS);
        EXPECT_GT(spent, 0) << "a rule that never thinks keeps its clock too";
    }
}

// Each input of the scaling moves the soft limit its own way, the others
// held, and the product stays within its bounds.
TEST(TimeBudgetScale, Directions) {
    const double neutral = TimeBudget::scale(0, 0, 0.5);
    EXPECT_DOUBLE_EQ(neutral, 1.0);
    struct Pair {
        const char* what;
        double changesLess, changesMore;
        int fallLess, fallMore;
        double shareMore, shareLess; // the second gets more time
    };
    const Pair pairs[] = {
        {"a best move that changed", 0, 1, 0, 0, 0.5, 0.5},
        {"more changes", 1, 1.5, 0, 0, 0.5, 0.5},
        {"a falling score", 0, 0, 0, 30, 0.5, 0.5},
        {"a rise gets less than no change", 0, 0, -10, 0, 0.5, 0.5},
        {"a move with fewer of the nodes", 0, 0, 0, 0, 0.9, 0.4},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.what);
        EXPECT_LT(TimeBudget::scale(p.changesLess, p.fallLess, p.shareMore),
                  TimeBudget::scale(p.changesMore, p.fallMore, p.shareLess));
    }
    EXPECT_LT(TimeBudget::scale(0, 0, 0.95), 1.0) << "one move stands out";
    EXPECT_DOUBLE_EQ(TimeBudget::scale(100, 10000, 0), TimeBudget::MAX_SCALE);
    EXPECT_DOUBLE_EQ(TimeBudget::scale(0, -10000, 1),
                     TimeBudget::FALL_MIN * (TimeBudget::NODE_BASE - TimeBudget::NODE_SLOPE));
    EXPECT_GE(TimeBudget::scale(0, -10000, 1), TimeBudget::MIN_SCALE);
    EXPECT_DOUBLE_EQ(TimeBudget::scale(0, 10000, 0.5), TimeBudget::FALL_MAX);
    EXPECT_DOUBLE_EQ(TimeBudget::scale(0, -10000, 0.5), TimeBudget::FALL_MIN);
}

// The search's side: iterations of one search feed the scaling.
TEST(TimeBudgetScale, IterationsOfOneSearch) {
    const Move e4(12, 28, 0), d4(11, 27, 0);
    const int64_t soft = 1000;
    struct Step {
        Move best;
        int score;
        int64_t bestNodes;
        int64_t rootNodes;
    };
    auto run = [&](const std::vector<Step>& steps) {
        TimeBudget b;
        b.start();
        int64_t last = -1;
        for (size_t i = 0; i < steps.size(); i++)
            last = b.afterIteration(static_cast<int>(i) + 1, steps[i].best, steps[i].score, steps[i].bestNodes,
                                    steps[i].rootNodes, soft);
        return last;
    };
    const std::vector<Step> settled(6, Step{e4, 30, 900, 1000});
    EXPECT_LT(run(settled), soft) << "one move with 90 % of the nodes, never changed";
    std::vector<Step> changed = settled;
    changed.back().best = d4;
    EXPECT_GT(run(changed), run(settled));
    std::vector<Step> falling = settled;
    falling.back().score = -20;
    EXPECT_GT(run(falling), run(settled));
    // A mate score counts as SCORE_CAP: a mate seen once and gone again
    // weighs on the average for a few iterations, not for a dozen.
    std::vector<Step> mateSeen(4, Step{e4, 30, 900, 1000});
    mateSeen.push_back({e4, 30000, 900, 1000});
    mateSeen.insert(mateSeen.end(), 6, Step{e4, 30, 900, 1000});
    EXPECT_LT(run(mateSeen), 800);
    const std::vector<Step> shallow(TimeBudget::SCALE_FROM_DEPTH - 1, Step{e4, 30, 999, 1000});
    EXPECT_EQ(run(shallow), soft) << "too shallow to judge";
    // A new search forgets the last one's best move.
    TimeBudget b;
    b.start();
    for (int d = 1; d <= 5; d++)
        b.afterIteration(d, e4, 30, 500, 1000, soft);
    b.start();
    for (int d = 1; d <= 4; d++)
        b.afterIteration(d, d4, 30, 500, 1000, soft);
    EXPECT_EQ(b.afterIteration(5, d4, 30, 500, 1000, soft), soft);
    EXPECT_EQ(b.afterIteration(6, d4, 30, 500, 1000, -1), -1) << "no soft limit stays none";
}

// Only the strong search stops at the soft limit: a soft limit of 0 ends
// it after its first iteration, and the classic search goes on to the
// depth limit.
TEST(TimeBudgetSearch, OnlyTheStrongSearchStopsAtTheSoftLimit) {
    const std::string fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    struct Case {
        chess::SearchMode mode;
        int64_t soft;
        int depth;
    };
    const Case cases[] = {
        {chess::SearchMode::STRONG, 0, 1},
        {chess::SearchMode::STRONG, -1, 6},
        {chess::SearchMode::STRONG, 600000, 6},
        {chess::SearchMode::CLASSIC, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.mode == chess::SearchMode::STRONG ? "strong" : "classic") << ", soft "
                                        << c.soft);
        chess::Position pos = chess::TextIO::readFEN(fen);
        std::vector<uint64_t> hashes;
        chess::TranspositionTable tt(16);
        chess::StopSignal signal;
        signal.reset(-1, 6, c.soft);
        chess::MoveList moves = chess::ThreadPool::rootMoves(pos);
        chess::Search sc(pos, hashes, tt, &signal, c.mode);
        sc.iterativeDeepening(moves);
        EXPECT_EQ(sc.completedDepth(), c.depth);
    }
}

// The UCI engine keeps the clock by TimeBudget for the strong search at
// full strength, by TimeAllocation otherwise; movetime stays as given.
TEST(TimeBudgetUci, StrongSearchAtFullStrengthGetsBothLimits) {
    uci::SearchParams clock;
    clock.wTime = clock.bTime = 8000;
    clock.wInc = clock.bInc = 80;
    uci::SearchParams moveTime;
    moveTime.moveTime = 500;
    struct Case {
        const char* what;
        const char* search;
        const char* limitStrength;
        uci::SearchParams p;
        int hard;
        int soft;
    };
    const Case cases[] = {
        {"strong", "strong", "false", clock, 1072, 227},
        {"classic: one limit as ever", "classic", "false", clock, 253, -1},
        {"strong at a level: the level's engine keeps the old clock", "strong", "true", clock, 253, -1},
        {"movetime", "strong", "false", moveTime, 500, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineCapture out;
        uci::EngineControl ec(out);
        ec.setOption("search", c.search);
        ec.setOption("uci_limitstrength", c.limitStrength);
        ec.startSearch(chess::TextIO::readFEN(chess::TextIO::startPosFEN), {}, c.p);
        ec.stopSearch();
        EXPECT_EQ(ec.limits().searchTimeLimit, c.hard);
        EXPECT_EQ(ec.limits().softTimeLimit, c.soft);
        // The ponder search keeps both for its "ponderhit".
        ec.startPonder(chess::TextIO::readFEN(chess::TextIO::startPosFEN), {}, c.p);
        ec.stopSearch();
        EXPECT_EQ(ec.limits().searchTimeLimit, c.hard);
        EXPECT_EQ(ec.limits().softTimeLimit, c.soft);
    }
}
