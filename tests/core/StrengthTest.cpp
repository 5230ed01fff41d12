// The strength scale: a higher level never searches shallower or with more
// noise, the top of the scale is full strength, and the choice among
// candidates never plays a move further below the best than the noise.
#include <gtest/gtest.h>

#include "chess/search/Score.hpp"
#include "chess/search/Strength.hpp"

using namespace chess;

TEST(Strength, LevelsGrowWithTheElo) {
    int lastDepth = 0, lastNoise = 1 << 30;
    for (int elo = Strength::MIN_ELO; elo < Strength::MAX_ELO; elo += 10) {
        const Strength s(elo);
        SCOPED_TRACE(elo);
        ASSERT_TRUE(s.limited());
        EXPECT_GE(s.depthCap(), lastDepth);
        EXPECT_GE(s.depthCap(), 1);
        EXPECT_LE(s.noise(), lastNoise);
        EXPECT_GE(s.lines(), 2);
        lastDepth = s.depthCap();
        lastNoise = s.noise();
    }
    // Out-of-range levels are clamped; the top one is the engine itself.
    EXPECT_EQ(Strength(0).depthCap(), Strength(Strength::MIN_ELO).depthCap());
    EXPECT_FALSE(Strength(Strength::MAX_ELO).limited());
    EXPECT_FALSE(Strength(9999).limited());
    EXPECT_EQ(Strength(Strength::MAX_ELO).depthCap(), -1);
    EXPECT_EQ(Strength(Strength::MAX_ELO).lines(), 1);
}

TEST(Strength, ChoosesWithinTheNoiseOfTheBest) {
    SecureRandom rng;
    for (int elo : {Strength::MIN_ELO, 1400, 1700, Strength::MAX_ELO - 10}) {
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
    for (int elo : {Strength::MIN_ELO, 1200, 1400, 1700, Strength::MAX_ELO - 10}) {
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
