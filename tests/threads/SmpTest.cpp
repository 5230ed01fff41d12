// Several threads on one search (Lazy SMP), also run under ThreadSanitizer:
// the lock-free table under concurrent writers, the pool's helpers started,
// stopped and resized between searches, and the UCI engine with Threads > 1
// giving one legal bestmove per "go" whatever arrives meanwhile.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/search/StopSignal.hpp"
#include "chess/search/ThreadPool.hpp"
#include "chess/search/TranspositionTable.hpp"
#include "tests/support/LineCapture.hpp"
#include "tests/support/UciLines.hpp"
#include "uci/UCIProtocol.hpp"

using namespace chess;
using namespace std::chrono_literals;

namespace {

// Everything an entry holds is derived from its key, so a probe can tell a
// consistent entry from one assembled from two writers' halves.
Move moveFor(uint64_t key) {
    Move m(static_cast<int>(key % 64), static_cast<int>((key >> 6) % 64), Piece::EMPTY);
    m.score = static_cast<int>((key >> 12) % 2000) - 1000;
    return m;
}
int depthFor(uint64_t key) { return static_cast<int>((key >> 24) % 100); }

bool legalIn(const std::string& fen, const std::string& bestmoveLine) {
    Position pos = TextIO::readFEN(fen);
    const std::string text = bestmoveLine.substr(9, bestmoveLine.find(' ', 9) - 9);
    const std::optional<Move> m = TextIO::uciStringToMove(text);
    return m && MoveGen::legalMoves(pos).contains(*m);
}

} // namespace

// Eight threads hammer a two-slot table with four keys that all share those
// slots, a write to every probe, so that writers often overlap on one slot
// and a probe reads what they leave. Every entry a probe returns for its key
// must be one some thread wrote whole: a table that stored the key beside
// the data, without tying the two together, hands out hundreds to thousands
// of entries assembled from two writers per run here.
TEST(LocklessTable, ProbesNeverSeeATornEntry) {
    TranspositionTable tt(1);
    std::vector<uint64_t> keys;
    std::mt19937_64 keyRng(42);
    while (keys.size() < 4) {
        const uint64_t key = keyRng() | 1; // never 0, the empty slots' key
        const Move m = moveFor(key);
        bool distinct = m.from != m.to;
        for (uint64_t k : keys)
            distinct = distinct && !(moveFor(k) == m) && moveFor(k).score != m.score && depthFor(k) != depthFor(key);
        if (distinct)
            keys.push_back(key);
    }
    std::atomic<bool> go{false};
    std::atomic<int64_t> valid{0}, torn{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; t++) {
        workers.emplace_back([&, t] {
            std::mt19937_64 rng(t + 1);
            int64_t ownValid = 0, ownTorn = 0;
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 500000; i++) {
                const uint64_t key = keys[rng() % keys.size()];
                if (i % 2 != 0) {
                    tt.insert(key, moveFor(key), TranspositionTable::T_EXACT, 0, depthFor(key));
                    continue;
                }
                const TranspositionTable::TTEntry e = tt.probe(key);
                if (e.type == TranspositionTable::T_EMPTY)
                    continue;
                const Move want = moveFor(key);
                if (e.getMove() == want && e.getScore(0) == want.score && e.depth == depthFor(key))
                    ownValid++;
                else
                    ownTorn++;
            }
            valid += ownValid;
            torn += ownTorn;
        });
    }
    go = true;
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(valid, 0);
}

// The pool searches with its helpers, ends with the caller's stop, and can
// be resized between searches; every answer is a legal move, and the node
// count includes the helpers'.
TEST(ThreadPoolSmp, SearchesStopsAndResizes) {
    const std::string fen = "r2q1rk1/pp2bppp/2n1bn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9";
    ThreadPool pool(4);
    ASSERT_EQ(pool.searchingThreads(), 4);
    TranspositionTable tt(16);
    for (int threads : {4, 2, 3, 1, 6}) {
        SCOPED_TRACE(threads);
        pool.setThreads(threads);
        EXPECT_EQ(pool.searchingThreads(), threads);
        Position pos = TextIO::readFEN(fen);
        const MoveList legal = MoveGen::legalMoves(pos);
        std::vector<uint64_t> hashes{1, 2, 3};

        // A depth limit ends it by itself.
        StopSignal depth;
        depth.reset(-1, 6);
        MoveList moves = legal;
        Move best = pool.search(pos, hashes, tt, depth, moves, nullptr);
        EXPECT_TRUE(legal.contains(best));
        EXPECT_EQ(hashes, (std::vector<uint64_t>{1, 2, 3}));
        EXPECT_GT(pool.lastSearchNodes(), 0);

        // Without limits only the stop ends it.
        StopSignal open;
        open.reset(-1, -1);
        moves = legal;
        std::thread stopper([&] {
            std::this_thread::sleep_for(100ms);
            open.requestStop();
        });
        best = pool.search(pos, hashes, tt, open, moves, nullptr);
        stopper.join();
        EXPECT_TRUE(legal.contains(best));
    }
}

namespace {

// What the main search tells its listener: its own nodes at each finished
// iteration (helpers report nothing), and its depth-1 score. onDepth runs on
// the main search's thread as each iteration starts.
class MainSearchWatch : public Search::Listener {
public:
    std::function<void(int)> onDepth;
    int64_t mainNodes = 0;
    int depth1Score = 0;

    void notifyDepth(int depth) override {
        if (onDepth)
            onDepth(depth);
    }
    void notifyCurrMove(const Move&, int) override {}
    void notifyPV(int depth, int score, int, int64_t, int, bool, bool, bool, const std::vector<Move>&) override {
        if (depth == 1)
            depth1Score = score;
    }
    void notifyStats(int64_t, int, int) override {}
    void notifyIteration(int, const int64_t*, const int64_t*, int64_t, int64_t totalNodes) override {
        mainNodes = totalNodes;
    }
};

// A pool of three threads (two helpers) with what a search of one position
// to a depth limit needs.
struct ThreeThreadSearch {
    ThreeThreadSearch(const std::string& fen, int depth) : pos(TextIO::readFEN(fen)), legal(MoveGen::legalMoves(pos)) {
        limits.reset(-1, depth);
    }
    Move run(MainSearchWatch& watch, const ThreadPool::Options& options = {}) {
        MoveList moves = legal;
        return pool.search(pos, hashes, tt, limits, moves, &watch, options);
    }

    Position pos;
    const MoveList legal;
    TranspositionTable tt{16};
    ThreadPool pool{3};
    std::vector<uint64_t> hashes;
    StopSignal limits;
};

} // namespace

// Helpers search, and the pool's node count holds their nodes beside the
// main search's: each helper searches at least the first iteration, a node
// per root move. A limited strength searches alone, so its count is the main
// search's own.
TEST(ThreadPoolSmp, HelpersSearchAndTheirNodesCount) {
    ThreeThreadSearch s("r2q1rk1/pp2bppp/2n1bn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9", 6);
    ASSERT_EQ(s.pool.searchingThreads(), 3);
    MainSearchWatch watch;
    s.run(watch);
    if (s.pool.lastSearchThreads() < 2)
        GTEST_SKIP() << "one processor: the pool searches without helpers";
    ASSERT_GT(watch.mainNodes, 0);
    EXPECT_GE(s.pool.lastSearchNodes() - watch.mainNodes, (s.pool.lastSearchThreads() - 1) * s.legal.size);

    ThreadPool::Options alone;
    alone.strength = Strength(1200);
    MainSearchWatch limited;
    s.run(limited, alone);
    ASSERT_GT(limited.mainNodes, 0);
    EXPECT_EQ(s.pool.lastSearchNodes(), limited.mainNodes);
}

// A helper that finished a deeper iteration with a better score answers
// for the main search. The main search is held at its first iteration
// until a helper has finished a deep one (the table's root entry alone is
// not enough: it is written before the iteration's result is published);
// an unstoppable pawn, whose worth only a search of depth 9 or more sees,
// makes the deep score the higher one. The main search, limited to depth
// 1, would answer with its depth-1 score.
TEST(ThreadPoolSmp, ADeeperHelperResultIsAdopted) {
    ThreeThreadSearch s("8/8/8/8/8/k7/6P1/7K w - - 0 1", 1);
    ASSERT_EQ(s.pool.searchingThreads(), 3);

    constexpr int HELPER_DEPTH = 10;
    bool helpersWentDeep = false;
    MainSearchWatch watch;
    watch.onDepth = [&](int depth) {
        if (depth != 1)
            return;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (s.pool.helperCompletedDepth() >= HELPER_DEPTH) {
                helpersWentDeep = true;
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
    };
    const Move best = s.run(watch);
    if (s.pool.lastSearchThreads() < 2)
        GTEST_SKIP() << "one processor: the pool searches without helpers";
    ASSERT_TRUE(helpersWentDeep);
    EXPECT_TRUE(s.legal.contains(best));
    EXPECT_GT(best.score, watch.depth1Score + 500) << TextIO::moveToUCIString(best);
}

// The rule by which a helper's result replaces the main search's.
TEST(ThreadPoolSmp, HelperAnswersOnlyWhenDeeperBetterAndRootMove) {
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    const MoveList root = MoveGen::legalMoves(pos);
    auto scored = [](const char* uci, int score) {
        Move m = *TextIO::uciStringToMove(uci);
        m.score = score;
        return m;
    };
    struct Case {
        int lines, mainDepth, mainScore, helperDepth;
        const char* helperMove;
        int helperScore;
        bool answers;
    };
    const Case cases[] = {
        {1, 6, 20, 7, "d2d4", 30, true},  // deeper and better
        {1, 6, 20, 6, "d2d4", 30, false}, // as deep
        {1, 6, 20, 5, "d2d4", 90, false}, // shallower
        {1, 6, 20, 8, "d2d4", 20, false}, // deeper, no better
        {1, 6, 20, 8, "e2e5", 90, false}, // not a root move
        {2, 6, 20, 8, "d2d4", 90, false}, // several lines: the main search's lines stand
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.helperDepth << " " << c.helperMove << " " << c.helperScore);
        EXPECT_EQ(ThreadPool::helperAnswers(c.lines, c.mainDepth, scored("e2e4", c.mainScore), c.helperDepth,
                                            scored(c.helperMove, c.helperScore), root),
                  c.answers);
    }
}

// A system that refuses threads leaves the pool with the main search.
TEST(ThreadPoolSmp, RefusedThreadsLeaveTheMainSearch) {
    ThreadPool pool(8, ThreadStarter::refusing());
    EXPECT_EQ(pool.threads(), 8);
    EXPECT_EQ(pool.searchingThreads(), 1);
    Position pos = TextIO::readFEN("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    std::vector<uint64_t> hashes;
    TranspositionTable tt(12);
    StopSignal limits;
    limits.reset(-1, 4);
    MoveList moves = MoveGen::legalMoves(pos);
    const Move best = pool.search(pos, hashes, tt, limits, moves, nullptr);
    EXPECT_EQ(TextIO::moveToUCIString(best), "d1d8");
}

// The UCI engine with several threads, under commands that cross threads:
// stop, ponderhit, a new go, Threads and Hash changes during and between
// searches. One legal bestmove per go, every line whole.
TEST(UciSmp, OneLegalBestmovePerGoWhateverArrives) {
    LineCapture out;
    uci::UCIProtocol uci(out);
    const std::vector<std::string> fens = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    };
    std::mt19937 rng(3);
    size_t gos = 0;
    std::vector<std::string> searched;
    for (int round = 0; round < 24; round++) {
        const std::string& fen = fens[round % fens.size()];
        uci.handleCommand("setoption name Threads value " + std::to_string(1 + rng() % 4));
        if (round % 5 == 0)
            uci.handleCommand("setoption name Hash value " + std::to_string(1 + rng() % 8));
        uci.handleCommand("position fen " + fen);
        switch (round % 4) {
        case 0: uci.handleCommand("go depth 5"); break;
        case 1: uci.handleCommand("go infinite"); break;
        case 2: uci.handleCommand("go ponder wtime 2000 btime 2000"); break;
        case 3: uci.handleCommand("go movetime 50"); break;
        }
        gos++;
        searched.push_back(fen);
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 40));
        if (rng() % 2)
            uci.handleCommand("setoption name Threads value " + std::to_string(1 + rng() % 4));
        uci.handleCommand(round % 4 == 2 && rng() % 2 ? "ponderhit" : "stop");
        uci.handleCommand("stop");
        ASSERT_TRUE(out.waitFor("bestmove", gos, 60s)) << "round " << round;
    }
    uci.handleCommand("quit");
    const std::vector<std::string> best = out.matching("bestmove");
    ASSERT_EQ(best.size(), gos);
    for (size_t i = 0; i < best.size(); i++)
        EXPECT_TRUE(legalIn(searched[i], best[i])) << searched[i] << ": " << best[i];
    for (const std::string& line : out.snapshot())
        EXPECT_TRUE(ucilines::wellFormed(line)) << line;
}

// More threads than processors: the helpers beyond the processors this
// thread may run on sleep through the search, so on one processor a pool of
// four searches exactly as one thread does (same nodes to the same depth).
// A search with only a few milliseconds runs without helpers anywhere.
TEST(ThreadPoolSmp, NoMoreSearchersThanProcessors) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; c++)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    const std::string fen = "r2q1rk1/pp2bppp/2n1bn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9";
    auto nodesToDepth = [&](ThreadPool& pool) {
        Position pos = TextIO::readFEN(fen);
        std::vector<uint64_t> hashes;
        TranspositionTable tt(16);
        StopSignal depth;
        depth.reset(-1, 7);
        MoveList moves = MoveGen::legalMoves(pos);
        pool.search(pos, hashes, tt, depth, moves, nullptr);
        return pool.lastSearchNodes();
    };
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    ThreadPool single(1), four(4);
    const int64_t alone = nodesToDepth(single);
    const int64_t shared = nodesToDepth(four);
    const int threadsOnOne = four.lastSearchThreads();
    ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(shared, alone);
    EXPECT_EQ(threadsOnOne, 1);
    EXPECT_EQ(four.searchingThreads(), 4); // the helpers are there, asleep

    if (CPU_COUNT(&all) >= 2) {
        nodesToDepth(four);
        EXPECT_EQ(four.lastSearchThreads(), std::min(4, CPU_COUNT(&all)));
        // A few milliseconds: the main search alone.
        Position pos = TextIO::readFEN(fen);
        std::vector<uint64_t> hashes;
        TranspositionTable tt(16);
        StopSignal brief;
        brief.reset(ThreadPool::MIN_SHARED_MILLIS - 1, -1);
        MoveList moves = MoveGen::legalMoves(pos);
        four.search(pos, hashes, tt, brief, moves, nullptr);
        EXPECT_EQ(four.lastSearchThreads(), 1);
    }
}
