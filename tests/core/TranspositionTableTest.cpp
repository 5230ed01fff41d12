#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "chess/board/TextIO.hpp"
#include "chess/search/TranspositionTable.hpp"

using namespace chess;
using TT = TranspositionTable;

namespace {

// A key whose low slot is `low` and whose high slot is `high` (tables of at
// most 2^8 entries), with a tag in the unmasked bits to tell keys apart.
uint64_t makeKey(uint32_t low, uint32_t high, uint32_t tag = 0) {
    return (uint64_t(high | (tag << 8)) << 32) | (low | (tag << 8));
}

Move scored(int from, int to, int score) {
    Move m(from, to, Piece::EMPTY);
    m.score = score;
    return m;
}

Move moveOf(Position& pos, const std::string& text) {
    const std::optional<Move> m = TextIO::stringToMove(pos, text);
    EXPECT_TRUE(m.has_value()) << text;
    return m.value_or(Move());
}

} // namespace

TEST(TranspositionTable, StoreAndProbe) {
    TT tt(4);
    EXPECT_EQ(tt.size(), 16u);
    const uint64_t key = makeKey(3, 7, 1);
    EXPECT_EQ(tt.probe(key).type, TT::T_EMPTY);

    Move m(12, 28, Piece::WQUEEN);
    m.score = -57;
    tt.insert(key, m, TT::T_GE, 2, 5);
    const TT::TTEntry& e = tt.probe(key);
    EXPECT_EQ(e.key, key);
    EXPECT_EQ(e.type, TT::T_GE);
    EXPECT_EQ(e.depth, 5);
    EXPECT_EQ(e.getScore(2), -57);
    EXPECT_EQ(e.getMove(), m);
    EXPECT_EQ(e.getMove().score, 0);

    // Same slots, different key: not found.
    EXPECT_EQ(tt.probe(makeKey(3, 7, 2)).type, TT::T_EMPTY);

    // A stored key is rewritten in place, even by a shallower result.
    tt.insert(key, scored(1, 2, 9), TT::T_EXACT, 0, 1);
    EXPECT_EQ(tt.probe(key).depth, 1);
    EXPECT_EQ(tt.probe(key).getMove(), Move(1, 2, Piece::EMPTY));
}

TEST(TranspositionTable, MateScoresAreStoredRelativeToTheNode) {
    struct Case {
        int score, ply, stored, readPly, read;
    };
    const Case cases[] = {
        {31990, 3, 31993, 5, 31988},    {-31990, 3, -31993, 5, -31988},
        {31000, 3, 31000, 5, 31000}, // the bound is strict
        {-31000, 3, -31000, 5, -31000}, {250, 7, 250, 1, 250},
    };
    for (const Case& c : cases) {
        TT tt(2);
        tt.insert(42, scored(0, 1, c.score), TT::T_EXACT, c.ply, 3);
        const TT::TTEntry& e = tt.probe(42);
        EXPECT_EQ(e.score, c.stored) << c.score;
        EXPECT_EQ(e.getScore(c.readPly), c.read) << c.score;
    }
}

// X sits in slot 1 and Y in slot 2 (both in their keys' high slots, where a
// fresh table puts them); N's two slots are exactly 1 and 2.
class TTReplace : public ::testing::Test {
protected:
    TT tt{4};
    const uint64_t X = makeKey(9, 1, 1);
    const uint64_t Y = makeKey(10, 2, 2);
    const uint64_t N = makeKey(1, 2, 3);

    void SetUp() override { tt.nextGeneration(); } // untouched slots are then old

    void store(uint64_t key, int type, int depth) { tt.insert(key, scored(8, 16, 0), type, 0, depth); }
    // Which of X and Y lost its place to N.
    char victim() {
        store(N, TT::T_GE, 1);
        EXPECT_EQ(tt.probe(N).type, TT::T_GE);
        if (tt.slot(1).key == N)
            return 'X';
        if (tt.slot(2).key == N)
            return 'Y';
        return '?';
    }
};

TEST_F(TTReplace, OlderGenerationGoesFirstEvenWhenDeeper) {
    store(X, TT::T_EXACT, 10);
    tt.nextGeneration();
    store(Y, TT::T_GE, 1);
    EXPECT_EQ(tt.slot(1).hashSlot, 1);
    EXPECT_EQ(victim(), 'X');
    // X was worth more than the old empty entry in its low slot: moved there.
    EXPECT_EQ(tt.slot(9).key, X);
    EXPECT_EQ(tt.slot(9).hashSlot, 0);
    EXPECT_EQ(tt.probe(X).depth, 10);
    EXPECT_EQ(tt.probe(Y).depth, 1);
}

TEST_F(TTReplace, ShallowerFreshEntryGoes) {
    store(X, TT::T_GE, 5);
    store(Y, TT::T_EXACT, 3);
    EXPECT_EQ(victim(), 'Y');
    EXPECT_EQ(tt.probe(Y).depth, 3); // displaced to its low slot
    EXPECT_EQ(tt.slot(10).key, Y);
}

TEST_F(TTReplace, BoundGoesBeforeExactScore) {
    store(X, TT::T_EXACT, 4);
    store(Y, TT::T_LE, 4);
    EXPECT_EQ(victim(), 'Y');
}

TEST_F(TTReplace, ExactScoreSurvivesInTheHighSlot) {
    store(X, TT::T_GE, 4);
    store(Y, TT::T_EXACT, 4);
    EXPECT_EQ(victim(), 'X');
}

TEST_F(TTReplace, TieReplacesTheHighSlot) {
    store(X, TT::T_GE, 4);
    store(Y, TT::T_GE, 4);
    EXPECT_EQ(victim(), 'Y');
}

TEST_F(TTReplace, DisplacementIsOneStepAndOnlyForTheBetter) {
    const uint64_t Z = makeKey(7, 10, 4); // occupies Y's low slot 10
    store(Z, TT::T_EXACT, 9);
    EXPECT_EQ(tt.slot(10).key, Z);
    store(X, TT::T_EXACT, 5);
    store(Y, TT::T_EXACT, 3);
    EXPECT_EQ(victim(), 'Y');
    // Y (depth 3) is not better than Z (depth 9): Y is lost, Z stays.
    EXPECT_EQ(tt.slot(10).key, Z);
    EXPECT_EQ(tt.probe(Y).type, TT::T_EMPTY);
}

TEST(TranspositionTable, SingleEntryTable) {
    TT tt(0);
    EXPECT_EQ(tt.size(), 1u);
    tt.insert(5, scored(1, 2, 10), TT::T_EXACT, 0, 9);
    tt.insert(6, scored(3, 4, 20), TT::T_GE, 0, 1);
    EXPECT_EQ(tt.probe(5).type, TT::T_EMPTY);
    EXPECT_EQ(tt.probe(6).getScore(0), 20);
    EXPECT_EQ(tt.slot(0).key, 6u);

    // Sizes below one entry are taken as one.
    EXPECT_EQ(TT(-5).log2Size(), 0);
}

TEST(TranspositionTable, GenerationWraps) {
    TT tt(1);
    for (int i = 0; i < 256; i++)
        tt.nextGeneration();
    EXPECT_EQ(tt.getGeneration(), 0);
}

TEST(TranspositionTable, ExtractPV) {
    TT tt(12);
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    EXPECT_EQ(tt.extractPV(pos), "");

    // An empty stored move ends the variation at once.
    tt.insert(pos.historyHash(), scored(0, 0, 5), TT::T_LE, 0, 1);
    EXPECT_EQ(tt.extractPV(pos), "");

    Position p = pos;
    UndoInfo ui;
    const Move e4 = moveOf(p, "e4");
    tt.insert(p.historyHash(), e4, TT::T_EXACT, 0, 3);
    p.makeMove(e4, ui);
    const Move e5 = moveOf(p, "e5");
    tt.insert(p.historyHash(), e5, TT::T_GE, 1, 2);
    p.makeMove(e5, ui);
    const Move nf3 = moveOf(p, "Nf3");
    tt.insert(p.historyHash(), nf3, TT::T_LE, 2, 1);
    EXPECT_EQ(tt.extractPV(pos), "e4 >e5 <Nf3");

    const std::vector<Move> moves = tt.extractPVMoves(pos, e4);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[1], e5);
    EXPECT_EQ(moves[2], nf3);

    // A stored move that is not legal in its position ends the walk.
    p.makeMove(nf3, ui);
    tt.insert(p.historyHash(), Move(Position::getSquare(0, 0), Position::getSquare(0, 5), Piece::EMPTY), TT::T_EXACT, 3,
              1);
    EXPECT_EQ(tt.extractPV(pos), "e4 >e5 <Nf3");
}

TEST(TranspositionTable, ExtractPVStopsAfterARepetition) {
    TT tt(12);
    const Position start = TextIO::readFEN(TextIO::startPosFEN);
    Position p = start;
    UndoInfo ui;
    Move first;
    for (const char* text : {"Nf3", "Nf6", "Ng1", "Ng8"}) {
        const Move m = moveOf(p, text);
        if (first.from == first.to)
            first = m;
        tt.insert(p.historyHash(), m, TT::T_EXACT, 0, 1);
        p.makeMove(m, ui);
    }
    // The cycle is shown once, plus the move into the first repeated position.
    EXPECT_EQ(tt.extractPV(start), "Nf3 Nf6 Ng1 Ng8 Nf3");
    EXPECT_EQ(tt.extractPVMoves(start, first).size(), 5u);
}

// A large table is emptied by several threads, each taking a part: after a
// clear, in place or as a new table over memory another one left dirty,
// nothing of what was stored is found, in any part.
TEST(TranspositionTable, ClearingInPartsLeavesNothing) {
    std::mt19937_64 rng(7);
    std::vector<uint64_t> keys(200000);
    for (uint64_t& k : keys)
        k = rng() | 1;
    Move m(12, 28, Piece::EMPTY);
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        TranspositionTable tt(22, threads);
        ASSERT_GE(tt.size(), TranspositionTable::PARALLEL_FILL_SLOTS);
        for (uint64_t k : keys)
            EXPECT_EQ(tt.probe(k).type, TranspositionTable::T_EMPTY);
        for (uint64_t k : keys)
            tt.insert(k, m, TranspositionTable::T_EXACT, 0, 5);
        int found = 0;
        for (uint64_t k : keys)
            found += tt.probe(k).type != TranspositionTable::T_EMPTY;
        ASSERT_GT(found, 100000);
        tt.clear(threads);
        for (uint64_t k : keys)
            ASSERT_EQ(tt.probe(k).type, TranspositionTable::T_EMPTY) << k;
    }
}
