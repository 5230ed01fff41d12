/*
 * Pins down the exact scores of the two tables through their public calls. The killer table keeps
 * the two newest distinct moves of a ply, scored 4 and 3, and also offers them to the ply two
 * further on for 2 less. The history table turns counts of successes and failures into a score and
 * halves the counts once its updates reach a limit. Within a test each step builds on the state
 * left by the ones before, so their order matters.
 */
#include <gtest/gtest.h>

#include "chess/board/TextIO.hpp"
#include "chess/search/History.hpp"
#include "chess/search/KillerTable.hpp"

using namespace chess;

TEST(KillerTable, ScoresByPlyAndAge) {
    KillerTable kt;
    const Move m(12, 28, Piece::EMPTY);
    kt.addKiller(3, m);
    // The table grows to ply + 1 entries, so plies 0 to 2 now hold placeholders.
    EXPECT_EQ(kt.size(), 4);
    EXPECT_EQ(kt.getKillerScore(3, m), 4);
    EXPECT_EQ(kt.getKillerScore(5, m), 2); // two plies up, beyond the table
    EXPECT_EQ(kt.getKillerScore(4, m), 0);
    EXPECT_EQ(kt.getKillerScore(1, m), 0);
    // The placeholders never match a real move.
    EXPECT_EQ(kt.getKillerScore(0, Move(1, 2, Piece::EMPTY)), 0);
}

TEST(KillerTable, Rotation) {
    KillerTable kt;
    const Move a(1, 2, Piece::EMPTY), b(3, 4, Piece::EMPTY), c(5, 6, Piece::EMPTY);
    struct Step {
        Move add;
        int sa, sb, sc;
    };
    const Step steps[] = {
        {a, 4, 0, 0}, {b, 3, 4, 0}, {a, 4, 3, 0}, // the two swap places
        {a, 4, 3, 0},                             // re-adding the newest changes nothing
        {c, 3, 0, 4},                             // the oldest drops out
    };
    for (const Step& s : steps) {
        kt.addKiller(2, s.add);
        EXPECT_EQ(kt.getKillerScore(2, a), s.sa);
        EXPECT_EQ(kt.getKillerScore(2, b), s.sb);
        EXPECT_EQ(kt.getKillerScore(2, c), s.sc);
        EXPECT_EQ(kt.getKillerScore(4, a), s.sa - 2 > 0 ? s.sa - 2 : 0);
    }
    // A different promotion piece is a different move.
    KillerTable kp;
    kp.addKiller(0, Move(52, 60, Piece::WQUEEN));
    EXPECT_EQ(kp.getKillerScore(0, Move(52, 60, Piece::WQUEEN)), 4);
    EXPECT_EQ(kp.getKillerScore(0, Move(52, 60, Piece::WKNIGHT)), 0);
}

TEST(History, ScoresAndRescaling) {
    History ht;
    const Position pos = TextIO::readFEN(TextIO::startPosFEN);
    const Move nf3(6, 21, Piece::EMPTY); // Ng1-f3
    const Move nh3(6, 23, Piece::EMPTY);
    const Move e4(12, 28, Piece::EMPTY);
    EXPECT_EQ(ht.getHistScore(pos, nf3), 0);
    ht.addSuccess(pos, nf3);
    EXPECT_EQ(ht.getHistScore(pos, nf3), 49);
    ht.addFail(pos, nf3);
    ht.addFail(pos, nf3);
    // The expected scores fit 49 * successes / (successes + failures), rounded down: 49 * 1 / 3 =
    // 16.
    EXPECT_EQ(ht.getHistScore(pos, nf3), 16);
    EXPECT_EQ(ht.getHistScore(pos, nh3), 0);
    ht.addFail(pos, e4);
    EXPECT_EQ(ht.getHistScore(pos, e4), 0);
    // Counted by moving piece and destination.
    EXPECT_EQ(ht.getSuccess(Piece::WKNIGHT, 21), 1);
    EXPECT_EQ(ht.getFail(Piece::WKNIGHT, 21), 2);

    ht.addSuccess(pos, nf3);
    ht.addSuccess(pos, nf3); // 3 successes, 2 failures
    // Puts the counter one short of the limit. The next update is counted first and halved with
    // the rest: e4 goes from 0 and 1 to 1 and 1, then to 0 and 0.
    ht.setNumUpdates(History::RESCALE_LIMIT - 1);
    ht.addSuccess(pos, e4); // the billionth update
    EXPECT_EQ(ht.getNumUpdates(), History::RESCALE_LIMIT / 2);
    EXPECT_EQ(ht.getSuccess(Piece::WKNIGHT, 21), 1);
    EXPECT_EQ(ht.getFail(Piece::WKNIGHT, 21), 1);
    EXPECT_EQ(ht.getSuccess(Piece::WPAWN, 28), 0);
    EXPECT_EQ(ht.getFail(Piece::WPAWN, 28), 0);
    EXPECT_EQ(ht.getHistScore(pos, nf3), 24);
}
