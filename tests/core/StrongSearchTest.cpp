// The two tree searches behind the search mode switch, run as the front
// ends run them (ThreadPool): mate scores, legal answers, limits, the
// determinism bench relies on, and the switch in the UCI engine and the
// console.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/LineCapture.hpp"
#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/console/ConsoleGame.hpp"
#include "chess/console/HumanPlayer.hpp"
#include "chess/game/ComputerPlayer.hpp"
#include "chess/nnue/EmbeddedNetwork.hpp"
#include "chess/search/Score.hpp"
#include "chess/search/ThreadPool.hpp"
#include "uci/EngineControl.hpp"

using namespace chess;

namespace {

// The last line a search reported, as the UCI front end would print it.
struct LastLine : Search::Listener {
    std::vector<int> depths;
    int score = 0;
    bool isMate = false;
    std::vector<Move> pv;

    void notifyDepth(int depth) override { depths.push_back(depth); }
    void notifyCurrMove(const Move&, int) override {}
    void notifyPV(int, int s, int, int64_t, int, bool mate, bool, bool, const std::vector<Move>& line) override {
        score = s;
        isMate = mate;
        pv = line;
    }
    void notifyStats(int64_t, int, int) override {}
};

struct Result {
    Move best;
    int64_t nodes = 0;
};

// One search of fen to depth (and/or time) with options, with a fresh table
// and pool.
Result search(const std::string& fen, const ThreadPool::Options& options, int depth, int64_t timeMs = -1,
              int threads = 1, Search::Listener* listener = nullptr) {
    Position pos = TextIO::readFEN(fen);
    std::vector<uint64_t> hashes;
    TranspositionTable tt(18);
    StopSignal signal;
    signal.reset(timeMs, depth);
    MoveList moves = ThreadPool::rootMoves(pos);
    ThreadPool pool(threads);
    Result r;
    r.best = pool.search(pos, hashes, tt, signal, moves, listener, options);
    r.nodes = pool.lastSearchNodes();
    return r;
}

// The same in mode, with the hand-written evaluation.
Result search(const std::string& fen, SearchMode mode, int depth, int64_t timeMs = -1, int threads = 1,
              Search::Listener* listener = nullptr) {
    ThreadPool::Options options;
    options.mode = mode;
    return search(fen, options, depth, timeMs, threads, listener);
}

class BothSearches : public ::testing::TestWithParam<SearchMode> {};

std::string modeName(const ::testing::TestParamInfo<SearchMode>& info) {
    return info.param == SearchMode::STRONG ? "Strong" : "Classic";
}

} // namespace

// Moves to mate as interfaces show them: positive when the side to move
// mates, negative when it is mated. Every line is checked against its
// first move, which only the mating (or the only delaying) line starts with.
TEST_P(BothSearches, MateScoresCountMovesToMate) {
    struct Case {
        const char* fen;
        int movesToMate;
        const char* firstMove;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1, "d1d8"},
        {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", 2, "g2g1"},
        {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 3, "f6a6"},
        {"2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", 3, "b1g6"},
        {"7k/8/6K1/8/8/8/8/R7 b - - 0 1", -1, "h8g8"},
        {"1k6/8/1K6/8/8/8/8/7R b - - 0 1", -2, nullptr},
    };
    for (const Case& c : cases) {
        LastLine line;
        const Result r = search(c.fen, GetParam(), 12, -1, 1, &line);
        EXPECT_TRUE(line.isMate) << c.fen;
        EXPECT_EQ(line.score, c.movesToMate) << c.fen;
        EXPECT_EQ(Score::movesToMate(r.best.score), c.movesToMate) << c.fen;
        if (c.firstMove) {
            EXPECT_EQ(TextIO::moveToUCIString(r.best), c.firstMove) << c.fen;
        }
    }
}

TEST_P(BothSearches, AnswersAreLegalAndDepthLimitsHold) {
    const char* const fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",        // promotions on both sides
        "r3k2r/8/8/8/3pP3/8/8/R3K2R b KQkq e3 0 1", // en passant and castling
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",           // stalemate: no move at all
    };
    for (const char* fen : fens) {
        for (int depth : {1, 4, 7}) {
            LastLine line;
            const Result r = search(fen, GetParam(), depth, -1, 1, &line);
            Position pos = TextIO::readFEN(fen);
            const MoveList legal = MoveGen::legalMoves(pos);
            if (legal.empty()) {
                EXPECT_TRUE(r.best.equals(Search::emptyMove)) << fen;
                continue;
            }
            EXPECT_TRUE(legal.contains(r.best)) << fen << " depth " << depth;
            ASSERT_FALSE(line.depths.empty());
            EXPECT_EQ(line.depths.back(), depth) << fen;
            // The reported line is playable from the root.
            UndoInfo ui;
            for (const Move& m : line.pv) {
                ASSERT_TRUE(MoveGen::legalMoves(pos).contains(m)) << fen;
                pos.makeMove(m, ui);
            }
        }
    }
}

// Chess960 castling is written as the king taking its own rook: neither
// search may take it for a capture, and every answer is legal.
TEST_P(BothSearches, Chess960AnswersAreLegal) {
    const char* const fens[] = {
        "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
        "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9",
        "rk2r3/8/8/8/8/8/8/RK2R3 w EAea - 0 1",
    };
    for (const char* fen : fens) {
        Position pos = TextIO::readFEN(fen, true);
        std::vector<uint64_t> hashes;
        TranspositionTable tt(16);
        StopSignal signal;
        signal.reset(-1, 7);
        MoveList moves = ThreadPool::rootMoves(pos);
        ThreadPool pool(1);
        ThreadPool::Options options;
        options.mode = GetParam();
        const Move best = pool.search(pos, hashes, tt, signal, moves, nullptr, options);
        EXPECT_TRUE(MoveGen::legalMoves(pos).contains(best)) << fen;
    }
}

TEST_P(BothSearches, StopsOnTimeAndWithHelpers) {
    const std::string fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";
    Position pos = TextIO::readFEN(fen);
    for (int threads : {1, 3}) {
        // No depth limit: only the clock ends these searches.
        const Result r = search(fen, GetParam(), -1, 200, threads);
        EXPECT_TRUE(MoveGen::legalMoves(pos).contains(r.best)) << threads;
        EXPECT_GT(r.nodes, 0);
    }
}

// A strong search that begins with its time already up, as in a process
// starved of the CPU between "go" and its first node, still scores every
// root move once: it mates in one and takes a hanging queen, with helpers
// too. A stop request still ends it at once.
TEST(StrongSearch, TimeUpBeforeTheFirstNodeStillFinishesDepthOne) {
    const struct {
        const char* fen;
        const char* move;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8"},
        {"4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1", "d2d5"},
    };
    for (const auto& c : cases) {
        for (int threads : {1, 3}) {
            const Result r = search(c.fen, SearchMode::STRONG, -1, 0, threads);
            EXPECT_EQ(TextIO::moveToUCIString(r.best), c.move) << c.fen << ", threads " << threads;
        }
    }
    Position pos = TextIO::readFEN(cases[0].fen);
    std::vector<uint64_t> hashes;
    TranspositionTable tt(16);
    StopSignal signal;
    signal.reset(0, -1);
    signal.requestStop();
    MoveList moves = ThreadPool::rootMoves(pos);
    ThreadPool pool(1);
    ThreadPool::Options options;
    options.mode = SearchMode::STRONG;
    pool.search(pos, hashes, tt, signal, moves, nullptr, options);
    EXPECT_LE(pool.lastSearchNodes(), 1);
}

// The options' node cap ends a search that has no other limit, the same
// way on every run: no iteration starts past it, and the one under way
// ends at Search::NODE_CAP_OVERSHOOT times it.
TEST_P(BothSearches, OptionsNodeCapEndsASearchWithoutLimits) {
    const std::string fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    ThreadPool::Options options;
    options.mode = GetParam();
    options.nodeCap = 20000;
    // The minute is only a net: a search that ignored the cap would fail
    // the bound below instead of running on for ever.
    const Result a = search(fen, options, -1, 60000);
    EXPECT_GE(a.nodes, 20000);
    EXPECT_LE(a.nodes, 20000 * Search::NODE_CAP_OVERSHOOT + 4096);
    const Result b = search(fen, options, -1, 60000);
    EXPECT_EQ(b.nodes, a.nodes);
    EXPECT_EQ(b.best, a.best);
}

INSTANTIATE_TEST_SUITE_P(Modes, BothSearches, ::testing::Values(SearchMode::CLASSIC, SearchMode::STRONG), modeName);

// bench's signature needs a search that repeats itself node for node, and
// a switch that really reaches the tree search.
TEST(StrongSearch, DeterministicAndApartFromTheClassicSearch) {
    const std::string fen = "r2q1rk1/pp2bppp/2n1bn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9";
    const Result a = search(fen, SearchMode::STRONG, 10);
    const Result b = search(fen, SearchMode::STRONG, 10);
    const Result classic = search(fen, SearchMode::CLASSIC, 7);
    EXPECT_EQ(a.nodes, b.nodes);
    EXPECT_TRUE(a.best.equals(b.best));
    EXPECT_NE(a.nodes, classic.nodes);
}

TEST(SearchModeSwitch, NamesRoundTrip) {
    for (SearchMode m : {SearchMode::CLASSIC, SearchMode::STRONG})
        EXPECT_EQ(parseSearchMode(searchModeName(m)), m);
    EXPECT_FALSE(parseSearchMode("Strong").has_value()); // front ends lower-case first
    EXPECT_FALSE(parseSearchMode("").has_value());
}

TEST(SearchModeSwitch, UciOptionSelectsTheSearch) {
    LineCapture out;
    uci::EngineControl ec(out);
    EXPECT_EQ(ec.searchMode(), SearchMode::CLASSIC);
    ec.setOption("search", "strong");
    EXPECT_EQ(ec.searchMode(), SearchMode::STRONG);
    ec.setOption("search", "fast"); // unknown: stays
    EXPECT_EQ(ec.searchMode(), SearchMode::STRONG);
    ec.setOption("search", "classic");
    EXPECT_EQ(ec.searchMode(), SearchMode::CLASSIC);
    EXPECT_TRUE(out.snapshot().empty());
}

TEST(SearchModeSwitch, ConsoleCommandReachesTheComputerPlayer) {
    auto computer = std::make_shared<ComputerPlayer>(false);
    ConsoleGame game(std::make_shared<HumanPlayer>(), computer);
    EXPECT_EQ(computer->searchMode(), SearchMode::CLASSIC);
    EXPECT_TRUE(game.processString("search strong"));
    EXPECT_EQ(computer->searchMode(), SearchMode::STRONG);
    EXPECT_FALSE(game.processString("search fastest"));
    EXPECT_EQ(computer->searchMode(), SearchMode::STRONG);
    EXPECT_TRUE(game.processString("search classic"));
    EXPECT_EQ(computer->searchMode(), SearchMode::CLASSIC);
}

// The pool keeps the strong search's history from one search to the next,
// as a game's moves follow each other, until it is told to forget.
TEST(StrongSearch, PoolKeepsItsMemoryUntilToldToForget) {
    const std::string fen = "r2q1rk1/pp2bppp/2n1bn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9";
    ThreadPool pool(1);
    ThreadPool::Options options;
    options.mode = SearchMode::STRONG;
    auto once = [&] {
        Position pos = TextIO::readFEN(fen);
        std::vector<uint64_t> hashes;
        TranspositionTable tt(18);
        StopSignal signal;
        signal.reset(-1, 9);
        MoveList moves = ThreadPool::rootMoves(pos);
        pool.search(pos, hashes, tt, signal, moves, nullptr, options);
        return pool.lastSearchNodes();
    };
    const int64_t fresh = once();
    EXPECT_NE(once(), fresh); // the same tree, ordered by what the first search learnt
    pool.forgetSearchMemory();
    EXPECT_EQ(once(), fresh);
}

// A level plays the engine its Elo was measured with, whatever the options
// for full strength say: above the classic levels the strong search with
// the built-in network, which stops after the first iteration that passes
// the level's node cap; at the classic top the classic search with the
// hand-written evaluation. Each level's tree is the same, node for node, as
// that engine's search to the depth the level reached.
TEST(StrengthLevels, PlayTheEngineTheirEloWasMeasuredWith) {
    const std::string fen = "r2q1rk1/pp2bppp/2n1bn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9";
    if (!embeddedNetwork())
        GTEST_SKIP() << "built without a network";
    ThreadPool::Options classicFull;
    ThreadPool::Options strongFull;
    strongFull.mode = SearchMode::STRONG;
    strongFull.network = embeddedNetwork();

    for (int elo : {Strength::CLASSIC_TOP_ELO + 1, 2000, 2100}) {
        SCOPED_TRACE(elo);
        ThreadPool::Options level = classicFull; // the options say classic; the level does not
        level.strength = Strength(elo);
        const int64_t cap = level.strength.nodeCap();
        ASSERT_GT(cap, 0);
        LastLine lines;
        const Result played = search(fen, level, -1, -1, 1, &lines);
        ASSERT_FALSE(lines.depths.empty());
        const int depth = lines.depths.back();
        EXPECT_GE(played.nodes, cap);
        EXPECT_EQ(search(fen, strongFull, depth).nodes, played.nodes);
        EXPECT_LT(search(fen, strongFull, depth - 1).nodes, cap) << "an iteration more than the cap asks for";
    }

    ThreadPool::Options top = strongFull; // the options say strong; the classic top does not
    top.strength = Strength(Strength::CLASSIC_TOP_ELO);
    EXPECT_EQ(search(fen, top, 6).nodes, search(fen, classicFull, 6).nodes);
}
