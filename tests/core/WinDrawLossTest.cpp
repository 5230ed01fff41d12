// The win/draw/loss model behind "wdl": per mille chances that add up, that
// follow the score and the material the way games do, and mates.
#include <gtest/gtest.h>

#include "chess/board/TextIO.hpp"
#include "chess/eval/WinDrawLoss.hpp"

using chess::WinDrawLoss;

TEST(WinDrawLoss, ChancesAddUpAndFollowTheScore) {
    for (int material : {0, 10, 30, 60, 96, 120}) {
        WinDrawLoss prev = WinDrawLoss::fromScore(-3000, material);
        for (int s = -3000; s <= 3000; s += 10) {
            const WinDrawLoss w = WinDrawLoss::fromScore(s, material);
            ASSERT_EQ(w.win + w.draw + w.loss, 1000) << s << " " << material;
            ASSERT_GE(w.win, 0);
            ASSERT_GE(w.draw, 0);
            ASSERT_GE(w.loss, 0);
            // A better score never makes a win less likely or a loss more.
            ASSERT_GE(w.win, prev.win) << s << " " << material;
            ASSERT_LE(w.loss, prev.loss) << s << " " << material;
            // The same score for the other side mirrors the chances.
            const WinDrawLoss m = WinDrawLoss::fromScore(-s, material);
            ASSERT_EQ(w.win, m.loss) << s;
            prev = w;
        }
        EXPECT_EQ(WinDrawLoss::fromScore(0, material).win, WinDrawLoss::fromScore(0, material).loss);
        EXPECT_GE(WinDrawLoss::fromScore(3000, material).win, 990);
        EXPECT_GE(WinDrawLoss::fromScore(-3000, material).loss, 990);
    }
    // An even score: a draw is the likeliest result with little material
    // left, and far from certain with much; a pawn up, a win is likelier
    // than a loss.
    EXPECT_GT(WinDrawLoss::fromScore(0, 20).draw, 500);
    EXPECT_LT(WinDrawLoss::fromScore(0, 96).draw, 500);
    const WinDrawLoss pawnUp = WinDrawLoss::fromScore(100, 60);
    EXPECT_GT(pawnUp.win, 2 * pawnUp.loss);
}

TEST(WinDrawLoss, MatesAndMaterial) {
    const WinDrawLoss mates = WinDrawLoss::fromMate(true), mated = WinDrawLoss::fromMate(false);
    EXPECT_EQ(mates.win, 1000);
    EXPECT_EQ(mates.draw + mates.loss, 0);
    EXPECT_EQ(mated.loss, 1000);
    EXPECT_EQ(mated.win + mated.draw, 0);
    EXPECT_EQ(WinDrawLoss::material(chess::TextIO::readFEN(chess::TextIO::startPosFEN)), 96);
    EXPECT_EQ(WinDrawLoss::material(chess::TextIO::readFEN("4k3/8/8/8/8/8/3P1Q2/4K2r w - - 0 1")), 19);
}
