// The strength scale: a higher level never searches shallower, with fewer
// nodes or with more noise, the classic levels give way to the strong engine
// above the classic top, the top of the scale is the strong engine at full
// strength, and the choice among candidates never plays a move further below
// the best than the noise.
#include <gtest/gtest.h>

#include "chess/search/Score.hpp"
#include "chess/search/Strength.hpp"

using namespace chess;

TEST(Strength, ClassicLevelsGrowWithTheElo) {
    int lastDepth = 0, lastNoise = 1 << 30;
    for (int elo = Strength::MIN_ELO; elo < Strength::CLASSIC_TOP_ELO; elo += 10) {
        const Strength s(elo);
        SCOPED_TRACE(elo);
        ASSERT_TRUE(s.limited());
        EXPECT_EQ(s.engine(), SearchMode::CLASSIC);
        EXPECT_FALSE(s.neural());
        EXPECT_GE(s.depthCap(), lastDepth);
        EXPECT_GE(s.depthCap(), 1);
        EXPECT_EQ(s.nodeCap(), -1);
        EXPECT_LE(s.noise(), lastNoise);
        EXPECT_GE(s.lines(), 2);
        lastDepth = s.depthCap();
        lastNoise = s.noise();
    }
}

TEST(Strength, StrongLevelsGrowWithTheElo) {
    int64_t lastNodes = 0;
    for (int elo = Strength::CLASSIC_TOP_ELO + 1; elo < Strength::MAX_ELO; elo += 10) {
        const Strength s(elo);
        SCOPED_TRACE(elo);
        ASSERT_TRUE(s.limited());
        EXPECT_EQ(s.engine(), SearchMode::STRONG);
        EXPECT_TRUE(s.neural());
        EXPECT_EQ(s.depthCap(), -1);
        EXPECT_EQ(s.noise(), 0);
        EXPECT_EQ(s.lines(), 1);
        EXPECT_GE(s.nodeCap(), 1000);
        EXPECT_GE(s.nodeCap(), lastNodes);
        lastNodes = s.nodeCap();
    }
    EXPECT_GT(lastNodes, Strength(Strength::CLASSIC_TOP_ELO + 1).nodeCap() * 10) << "the levels span a wide range";
}

// The levels that were measured against Stockfish keep the node counts they
// were measured with when the scale's top moves.
TEST(Strength, MeasuredStrongLevelsKeepTheirNodes) {
    struct Case {
        int elo;
        int64_t nodes;
    };
    for (const Case& c : {Case{2000, 22000}, Case{2200, 130000}}) {
        SCOPED_TRACE(c.elo);
        EXPECT_EQ(Strength(c.elo).nodeCap(), c.nodes);
    }
}

// The two tops are their engines at full strength: no caps, one line.
// Out-of-range levels are clamped to the scale's ends.
TEST(Strength, TheTopsAndTheEnds) {
    struct Case {
        int elo;
        int expectElo;
        SearchMode engine;
    };
    for (const Case& c : {Case{Strength::CLASSIC_TOP_ELO, Strength::CLASSIC_TOP_ELO, SearchMode::CLASSIC},
                          Case{Strength::MAX_ELO, Strength::MAX_ELO, SearchMode::STRONG},
                          Case{9999, Strength::MAX_ELO, SearchMode::STRONG}}) {
        const Strength s(c.elo);
        SCOPED_TRACE(c.elo);
        EXPECT_TRUE(s.limited());
        EXPECT_EQ(s.getElo(), c.expectElo);
        EXPECT_EQ(s.engine(), c.engine);
        EXPECT_EQ(s.depthCap(), -1);
        EXPECT_EQ(s.nodeCap(), -1);
        EXPECT_EQ(s.lines(), 1);
    }
    EXPECT_EQ(Strength(0).getElo(), Strength::MIN_ELO);
    EXPECT_EQ(Strength(0).depthCap(), Strength(Strength::MIN_ELO).depthCap());
    EXPECT_FALSE(Strength().limited());
}

TEST(Strength, ChoosesWithinTheNoiseOfTheBest) {
    SecureRandom rng;
    for (int elo : {Strength::MIN_ELO, 1400, 1700, Strength::CLASSIC_TOP_ELO - 10}) {
        const Strength s(elo);
        SCOPED_TRACE(elo);
        Move lines[4];
        const int scores[4] = {120, 100, 120 - s.noise(), 120 - s.noise() - 1};
        for (int i = 0; i < 4; i++) {
            lines[i] = Move(i, 20 + i, 0);
            lines[i].score = scores[i];
        }
        bool sawSecond = false;
        for (int draw = 0; draw < 2000; draw++) {
            const Move m = s.choose(lines, 4, rng);
            EXPECT_FALSE(m.equals(lines[3])) << "a move more than the noise below the best";
            sawSecond = sawSecond || m.equals(lines[1]);
        }
        if (s.noise() > 20) {
            EXPECT_TRUE(sawSecond) << "a close second is sometimes played";
        }
    }
}

// A mate in one is played at every level, also where the other candidates
// mate in two or three and lie within the noise of it.
TEST(Strength, EveryLevelPlaysAMateInOne) {
    SecureRandom rng;
    for (int elo : {Strength::MIN_ELO, 1200, 1400, 1700, Strength::CLASSIC_TOP_ELO - 10, 2100, Strength::MAX_ELO}) {
        const Strength s(elo);
        SCOPED_TRACE(elo);
        Move lines[4];
        const int scores[4] = {Score::mateIn(1), Score::mateIn(3), Score::mateIn(3), Score::mateIn(5)};
        for (int i = 0; i < 4; i++) {
            lines[i] = Move(i, 20 + i, 0);
            lines[i].score = scores[i];
        }
        for (int draw = 0; draw < 500; draw++)
            ASSERT_TRUE(s.choose(lines, 4, rng).equals(lines[0])) << "draw " << draw;
    }
}
