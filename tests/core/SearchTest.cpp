#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/search/ClassicSearch.hpp"
#include "chess/search/ConsoleSearchListener.hpp"
#include "chess/search/Search.hpp"
#include "chess/search/StaticExchange.hpp"
#include "chess/search/ThreadPool.hpp"
#include "tests/support/ReferenceExchange.hpp"

using namespace chess;

namespace {

Move moveOf(Position& pos, const std::string& text) {
    const std::optional<Move> m = TextIO::stringToMove(pos, text);
    EXPECT_TRUE(m.has_value()) << text << " in " << TextIO::toFEN(pos);
    return m.value_or(Move());
}

// A position with its own game history and table, and a search over them
// (by default the classic one).
struct SearchSetup {
    Position pos;
    std::vector<uint64_t> history;
    TranspositionTable tt{16};
    std::unique_ptr<Search> sc;

    explicit SearchSetup(const std::string& fen, std::vector<uint64_t> hist = {}, SearchMode mode = SearchMode::CLASSIC)
        : pos(TextIO::readFEN(fen)), history(std::move(hist)) {
        sc = std::make_unique<Search>(pos, history, tt, nullptr, mode);
    }
    SearchSetup(const std::string& fen, SearchMode mode) : SearchSetup(fen, {}, mode) {}
    ClassicSearch& classic() { return dynamic_cast<ClassicSearch&>(sc->tree()); }
    // The tree search at one node, ply plies from the root, reached by
    // lastMove (none by default).
    int node(int alpha, int beta, int ply, int depth, const Move& lastMove = Search::emptyMove) {
        return sc->tree().searchNode(lastMove, alpha, beta, ply, depth);
    }
    MoveList rootMoves() { return MoveGen::legalMoves(pos); }
    Move search(int maxDepth, int maxTime = -1) {
        MoveList moves = rootMoves();
        return sc->iterativeDeepening(moves, maxTime, maxDepth);
    }
    std::string str(const Move& m) { return TextIO::moveToString(pos, m, false); }
};

struct Recorder : Search::Listener {
    std::vector<int> depths;
    int pvCount = 0;
    int lastDepth = 0, lastScore = 0;
    bool lastMate = false, lastUpper = false, lastLower = false;
    std::vector<Move> lastPv;

    void notifyDepth(int depth) override { depths.push_back(depth); }
    void notifyCurrMove(const Move&, int) override {}
    void notifyPV(int depth, int score, int, int64_t, int, bool isMate, bool upperBound, bool lowerBound,
                  const std::vector<Move>& pv) override {
        pvCount++;
        lastDepth = depth;
        lastScore = score;
        lastMate = isMate;
        lastUpper = upperBound;
        lastLower = lowerBound;
        lastPv = pv;
    }
    void notifyStats(int64_t, int, int) override {}
};

// The invariants every tree search keeps: mate and draw scores, and the
// position and the game history left as found.
class BothTrees : public ::testing::TestWithParam<SearchMode> {};

std::string treeName(const ::testing::TestParamInfo<SearchMode>& info) {
    return info.param == SearchMode::STRONG ? "Strong" : "Classic";
}

} // namespace

// ---------------------------------------------------------------------------
// Static exchange evaluation

TEST(SEE, ExchangeValues) {
    struct Case {
        const char* fen;
        const char* move;
        int see;
    };
    const Case cases[] = {
        // Pawn takes a knight, undefended and defended by a pawn.
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4xd5", 400},
        {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4xd5", 300},
        // Queen takes a pawn defended by a pawn.
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "Qxd5", -1100},
        // The rook behind the capturer recaptures once the file opens.
        {"3rk3/8/8/3r4/8/8/3R4/3RK3 w - - 0 1", "Rxd5", 600},
        // X-ray for the defender: Rd8 follows Rd7 onto d5.
        {"3rk3/3r4/8/3r4/5N2/8/8/3RK3 w - - 0 1", "Nxd5", 200},
        // Quiet knight moves: to a square a pawn attacks, and to a safe one.
        {"4k3/8/8/4p3/8/1N6/8/4K3 w - - 0 1", "Nd4", -400},
        {"4k3/8/8/4p3/8/1N6/8/4K3 w - - 0 1", "Nc5", 0},
        // The en passant square counts a pawn, whatever moves there.
        {"4k3/8/8/8/3pP1n1/8/8/4K3 b - e3 0 1", "Ne3", 100},
        {"4k3/8/8/8/3pP1n1/8/8/4K3 b - e3 0 1", "d4xe3", 100},
        // A king cannot recapture onto a square the other side still
        // attacks; with a single rook it can.
        {"8/8/4k3/3p4/8/8/3R4/3RK3 w - - 0 1", "Rxd5", 100},
        {"8/8/4k3/3p4/8/8/8/3RK3 w - - 0 1", "Rxd5", -500},
        // Promotion: the promoted piece stands on the square.
        {"3rk3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7xd8Q", 600 - 1200},
        // Castling moves the rook too: it defends the king's square.
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "O-O", 0},
    };
    for (const Case& c : cases) {
        SearchSetup s(c.fen);
        const Move m = moveOf(s.pos, c.move);
        Position p = s.pos;
        EXPECT_EQ(StaticExchange(p).value(m), c.see) << c.fen << " " << c.move;
        EXPECT_EQ(ReferenceExchange::see(s.pos, m), c.see) << c.fen << " " << c.move;
        EXPECT_TRUE(p.equals(s.pos)) << c.fen;
    }
}

// The oracle's line walk itself, on a square with every kind of neighbour.
TEST(SEE, ReferenceNextAttacker) {
    // Lines from d4: Qh4 east, black pawn e5 north-east, Rd8 north, a white
    // pawn (not attacking upwards) north-west, Rb4 west, white pawn c3 with
    // Ba1 behind it south-west, Nd2 south, king e3 south-east.
    const Position pos = TextIO::readFEN("k2r4/8/8/2P1p3/1r5Q/2P1K3/3N4/B7 w - - 0 1");
    const int d4 = 27;
    const int expected[8] = {4, 1, 4, -1, 2, 1, -1, 1};
    for (int d = 0; d < 8; d++)
        EXPECT_EQ(ReferenceExchange::nextAttacker(pos, d4, d, 0), expected[d]) << "direction " << d;
    EXPECT_EQ(ReferenceExchange::nextAttacker(pos, d4, 5, 1), 3);  // the bishop behind the pawn
    EXPECT_EQ(ReferenceExchange::nextAttacker(pos, d4, 7, 1), -1); // a king attacks only at one step
    EXPECT_EQ(ReferenceExchange::nextAttacker(pos, d4, 2, 4), -1);
}

// The bit-mask exchange evaluation against the square-by-square walk, on
// every pseudo-legal move of positions from random games: x-rays, knights,
// promotions, en passant, castling and kings in the exchange all come up.
TEST(SEE, MatchesTheReferenceOnRandomGames) {
    const char* starts[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
        "4k3/1P6/8/3pP3/8/8/6p1/4K2R w K d6 0 1",
    };
    std::mt19937 rng(5);
    MoveGen gen;
    int compared = 0;
    for (const char* fen : starts) {
        for (int game = 0; game < 6; game++) {
            Position p = TextIO::readFEN(fen);
            for (int ply = 0; ply < 60; ply++) {
                const MoveGen::List moves = gen.pseudoLegalMoves(p);
                StaticExchange exchange(p);
                for (const Move& m : *moves) {
                    ASSERT_EQ(exchange.value(m), ReferenceExchange::see(p, m))
                        << TextIO::toFEN(p) << " " << TextIO::moveToUCIString(m);
                    compared++;
                }
                const MoveList legal = MoveGen::legalMoves(p);
                if (legal.empty())
                    break;
                UndoInfo ui;
                p.makeMove(legal[static_cast<int>(rng() % legal.size)], ui);
            }
        }
    }
    EXPECT_GT(compared, 10000);
}

TEST(SEE, MoveOrdering) {
    // Winning capture, then killers, then quiet moves by history, then
    // losing moves; captures only drops the quiet moves.
    SearchSetup s("4k3/8/8/3np3/4P3/1N6/8/4K3 w - - 0 1");
    const Move exd5 = moveOf(s.pos, "e4xd5");
    const Move nd4 = moveOf(s.pos, "Nd4");
    MoveList all = s.rootMoves();
    s.classic().movePicker().scoreMoveList(all, false, 0);
    ASSERT_GT(all.size, 2);
    EXPECT_EQ(all[0], exd5);
    EXPECT_EQ(all[0].score, 400);
    for (int i = 1; i < all.size; i++)
        EXPECT_GE(all[i - 1].score, all[i].score);
    EXPECT_EQ(all[all.size - 1], nd4); // into the e5 pawn's reach
    EXPECT_EQ(all[all.size - 1].score, -400);

    MoveList caps = s.rootMoves();
    s.classic().movePicker().scoreMoveList(caps, true, 0);
    ASSERT_EQ(caps.size, 1);
    EXPECT_EQ(caps[0], exd5);
}

// The search orders its moves lazily, resolving exchange values only as far
// as it picks. Whatever the killer and history tables hold, the picks must
// give exactly the list that full scoring and a stable sort give, scores
// included: captures only, all moves, all moves after an unscored hash move
// at 0, and captures with the quiet checks (quiescence near the leaves).
TEST(SEE, LazyPicksMatchFullScoring) {
    const char* starts[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r2q1rk1/pp2bppp/2n1bn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9",
        "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    std::mt19937 rng(11);
    MoveGen gen;
    int compared = 0;
    for (const char* fen : starts) {
        Position p = TextIO::readFEN(fen);
        UndoInfo ui;
        for (int step = 0; step < 30; step++) {
            const MoveList legal = MoveGen::legalMoves(p);
            if (legal.empty())
                break;
            SearchSetup s(TextIO::toFEN(p));
            s.search(3); // fills the killer and history tables
            const MoveGen::List generated = gen.pseudoLegalMoves(s.pos);
            const MoveList all = *generated;
            for (int ply = 0; ply < 4; ply++) {
                for (int mode = 0; mode < 4; mode++) {
                    const bool capturesOnly = mode == 0, checksToo = mode == 3;
                    const int start = mode == 2 ? 1 : 0;
                    MoveList expected = all;
                    s.classic().movePicker().scoreMoveList(expected, capturesOnly, ply, start);
                    if (checksToo) {
                        MoveList kept;
                        for (const Move& m : expected) {
                            Position after = s.pos;
                            UndoInfo u;
                            after.makeMove(m, u);
                            if (s.pos.squares[m.to] != Piece::EMPTY || m.promoteTo != Piece::EMPTY ||
                                MoveGen::inCheck(after))
                                kept.add(m);
                        }
                        expected = kept;
                    }
                    MoveList picked = all;
                    s.classic().movePicker().boundMoves(picked, capturesOnly, ply, start, checksToo);
                    ASSERT_EQ(picked.size, expected.size) << TextIO::toFEN(s.pos) << " mode " << mode;
                    for (int j = start; j < picked.size; j++) {
                        s.classic().movePicker().pickLazy(picked, j);
                        ASSERT_TRUE(picked[j] == expected[j] && picked[j].score == expected[j].score)
                            << TextIO::toFEN(s.pos) << " mode " << mode << " ply " << ply << " pick " << j << ": "
                            << TextIO::squareToString(picked[j].from) << TextIO::squareToString(picked[j].to) << " "
                            << picked[j].score << ", sorted " << TextIO::squareToString(expected[j].from)
                            << TextIO::squareToString(expected[j].to) << " " << expected[j].score;
                    }
                    compared++;
                }
            }
            p.makeMove(legal[static_cast<int>(rng() % legal.size)], ui);
        }
    }
    EXPECT_GT(compared, 500);
}

// ---------------------------------------------------------------------------
// Tree search

TEST(Search, MateInOneStopsAfterDepthTwo) {
    SearchSetup s("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    Recorder rec;
    s.sc->setListener(&rec);
    const Move best = s.search(-1);
    EXPECT_EQ(s.str(best), "Rd8#");
    EXPECT_EQ(best.score, 31998);
    EXPECT_EQ(rec.depths, (std::vector<int>{1, 2}));
    EXPECT_TRUE(rec.lastMate);
    EXPECT_EQ(rec.lastScore, 1);
    ASSERT_FALSE(rec.lastPv.empty());
    EXPECT_EQ(rec.lastPv[0], best);
}

TEST_P(BothTrees, MateInTwo) {
    SearchSetup s("7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", GetParam());
    Recorder rec;
    s.sc->setListener(&rec);
    // The classic search ends at the first mate it has searched deep
    // enough; the strong one goes on to its limit.
    const bool classic = GetParam() == SearchMode::CLASSIC;
    const Move best = s.search(classic ? -1 : 10);
    EXPECT_EQ(best.score, 31996);
    EXPECT_EQ(rec.depths.back(), classic ? 4 : 10);
    EXPECT_EQ(rec.lastScore, 2);
    // The variation is the mate: move, reply, mating move.
    ASSERT_EQ(rec.lastPv.size(), 3u);
    Position p = s.pos;
    UndoInfo ui;
    for (const Move& m : rec.lastPv)
        p.makeMove(m, ui);
    EXPECT_TRUE(MoveGen::inCheck(p));
    EXPECT_TRUE(MoveGen::legalMoves(p).empty());
}

TEST_P(BothTrees, BeingMatedScoresFromTheMatedSide) {
    // Black's only move Kg8 runs into Ra8#.
    SearchSetup s("7k/8/6K1/8/8/8/8/R7 b - - 0 1", GetParam());
    const Move best = s.search(3);
    EXPECT_EQ(best.score, -31997);
}

TEST_P(BothTrees, StalemateScoresZero) {
    SearchSetup s("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", GetParam());
    for (int depth = 1; depth <= 4; depth++)
        EXPECT_EQ(s.node(-32000, 32000, 1, depth), 0) << depth;
    // With the queen, White steers clear of Kg6 and Kh6, which stalemate.
    SearchSetup w("7k/5Q2/8/6K1/8/8/8/8 w - - 0 1", GetParam());
    const Move best = w.search(3);
    EXPECT_GT(best.score, 800);
}

TEST_P(BothTrees, FiftyMoveRule) {
    SearchSetup s("4k3/8/8/8/8/8/8/Q3K3 w - - 100 80", GetParam());
    EXPECT_EQ(s.node(-32000, 32000, 0, 3), 0);
    // Checkmate still counts.
    SearchSetup m("R3k3/8/4K3/8/8/8/8/8 b - - 100 80", GetParam());
    EXPECT_EQ(m.node(-32000, 32000, 2, 3), 2 - 31999);
    // At 98 the queen counts (at 99 every quiet move reaches 100).
    SearchSetup q("4k3/8/8/8/8/8/8/Q3K3 w - - 98 80", GetParam());
    EXPECT_GT(q.node(-32000, 32000, 0, 1), 800);
}

TEST(Search, CanClaimDrawRep) {
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    const uint64_t h = pos.zobristHash();
    struct Case {
        std::vector<uint64_t> list;
        int firstNew;
        bool draw;
    };
    const Case cases[] = {
        {{}, 0, false},
        {{h, 1, 2, 3}, 4, false},       // once before the search
        {{h, 1, h, 2, 3, 4}, 6, true},  // twice before the search
        {{h, 1, 2, 3}, 0, true},        // once inside the search
        {{h, 1, 2, 3}, 1, false},       // index 0 is before the search
        {{h, 7, 1, 2, 3}, 0, false},    // other side to move
        {{h, 1, 2, 3, 4, 5}, 6, false}, // n - 4 = 2: h at 0 counts once
        {{h, 1, h, 2, 3, 4}, 2, true},  // the later one is inside
        {{1, 2, h}, 0, false},          // too recent to be a repetition
    };
    for (const Case& c : cases)
        EXPECT_EQ(Search::canClaimDrawRep(pos, c.list, c.firstNew), c.draw) << c.list.size() << " " << c.firstNew;
}

TEST_P(BothTrees, RepetitionInTheTreeIsADraw) {
    // White is a queen up, but the position already stood on the search
    // path four plies ago.
    SearchSetup s("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", GetParam());
    const uint64_t h = s.pos.zobristHash();
    s.history.insert(s.history.end(), {h, 1, 2, 3});
    EXPECT_EQ(s.node(-32000, 32000, 4, 3), 0);
    s.history.assign({9, 1, 2, 3});
    EXPECT_GT(s.node(-32000, 32000, 4, 3), 800);
}

TEST_P(BothTrees, RepetitionOfTheGameBeforeTheSearch) {
    // Kb1 leads to a position that occurred twice in the game: a draw. Once
    // is not enough.
    const char* fen = "4k3/8/8/8/8/8/8/Q1K5 w - - 0 1";
    Position pos = TextIO::readFEN(fen);
    UndoInfo ui;
    const Move kb1 = moveOf(pos, "Kb1");
    Position after = pos;
    after.makeMove(kb1, ui);
    const uint64_t p = after.zobristHash();
    for (bool twice : {true, false}) {
        SearchSetup s(fen, {twice ? p : 11, 12, p, 13, 14}, GetParam());
        MoveList moves = s.rootMoves();
        s.sc->iterativeDeepening(moves, -1, 1);
        for (const Move& m : moves) {
            if (m == kb1)
                EXPECT_EQ(m.score == 0, twice);
            else
                EXPECT_GT(m.score, 800) << s.str(m);
        }
    }
}

TEST(Search, DepthOneSortsAllRootMoves) {
    SearchSetup s("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
    Recorder rec;
    s.sc->setListener(&rec);
    MoveList moves = s.rootMoves();
    const Move best = s.sc->iterativeDeepening(moves, -1, 1);
    EXPECT_EQ(s.str(best), "Rxd5");
    EXPECT_EQ(best.score, moves[0].score);
    EXPECT_EQ(moves[0], best);
    for (int i = 1; i < moves.size; i++)
        EXPECT_GE(moves[i - 1].score, moves[i].score);
    // Full window for every move: the losing rook moves are told apart.
    EXPECT_LT(moves[moves.size - 1].score, moves[1].score);
    EXPECT_EQ(rec.depths, std::vector<int>{1});
    EXPECT_EQ(rec.pvCount, 1);
    EXPECT_EQ(rec.lastDepth, 1);
    EXPECT_EQ(rec.lastScore, best.score);
}

TEST_P(BothTrees, LeavesPositionAndHistoryAsFound) {
    // Black to move after f2-f4 with the en passant square f3 set. A null
    // move here hands the move back to White with that square still set,
    // where g2-f3 would look like an en passant capture. The window lies
    // far below Black's score, so that both searches try the null move
    // here: the strong one from a depth above its reverse futility.
    const char* fen = "4k2n/8/8/8/4pP2/8/4K1P1/R7 b - f3 0 1";
    Position start = TextIO::readFEN(fen);
    const Move f2f4 = *TextIO::uciStringToMove("f2f4");
    for (int depth : {4, 5, 6, 9, 10}) {
        SearchSetup s(fen, {1, 2, 3}, GetParam());
        ASSERT_EQ(s.pos.getEpSquare(), 21);
        s.node(-2001, -2000, 1, depth, f2f4);
        EXPECT_TRUE(s.sc->getPos().equals(s.pos)) << depth << ": " << TextIO::toFEN(s.sc->getPos());
        EXPECT_EQ(s.history, (std::vector<uint64_t>{1, 2, 3}));
    }
    SearchSetup s(fen, {1, 2, 3}, GetParam());
    s.search(6);
    EXPECT_TRUE(s.sc->getPos().equals(start));
    EXPECT_EQ(s.history, (std::vector<uint64_t>{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Trees, BothTrees, ::testing::Values(SearchMode::CLASSIC, SearchMode::STRONG), treeName);

TEST(Search, StopFromAnotherThreadEndsAnInfiniteSearch) {
    SearchSetup s("r2q1rk1/pp2bppp/2n1bn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9", {5, 6, 7});
    MoveList moves = s.rootMoves();
    const MoveList legal = moves;
    std::atomic<bool> done{false};
    Move best;
    StopSignal signal; // no limits until the stop
    Search sc(s.pos, s.history, s.tt, &signal);
    std::thread t([&] {
        best = sc.iterativeDeepening(moves);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done);
    signal.requestStop();
    t.join();
    EXPECT_TRUE(legal.contains(best));
    EXPECT_TRUE(sc.getPos().equals(s.pos));
    EXPECT_EQ(s.history, (std::vector<uint64_t>{5, 6, 7}));
}

TEST(Search, ZeroTimeStillCompletesDepthOne) {
    SearchSetup s("r2q1rk1/pp2bppp/2n1bn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9");
    Recorder rec;
    s.sc->setListener(&rec);
    const MoveList legal = s.rootMoves();
    const Move best = s.search(-1, 0);
    EXPECT_TRUE(legal.contains(best));
    EXPECT_EQ(rec.depths, std::vector<int>{1});
}

// The console's search table: one line per root move with its score, node
// counts, best-so-far mark and variation, then the node counts per ply and
// per depth, which add up to the root moves' counts, and the time line.
TEST(Search, ConsoleTableReportsEveryRootMove) {
    SearchSetup s("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    MoveList moves = s.rootMoves();
    ConsoleSearchListener table(s.tt);
    s.sc->setListener(&table);
    testing::internal::CaptureStdout();
    s.sc->iterativeDeepening(moves, -1, 1);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();

    const std::regex moveLine(R"(^(\S+) +(-?\d+) +(\d+) +(\d+)( \*)? (.*)$)");
    const std::regex countLine(R"(^ ?(\d+) +(\d+) +(\d+)$)");
    std::set<std::string> reported;
    int64_t moveNodes = 0, plyNodes = 0, depthNodes = 0;
    int countRows = 0;
    std::string last;
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        last = l;
        if (std::regex_match(l, m, countLine)) {
            EXPECT_EQ(std::stoi(m[1]), countRows++);
            plyNodes += std::stoll(m[2]);
            depthNodes += std::stoll(m[3]);
        } else if (std::regex_match(l, m, moveLine)) {
            const std::string move = m[1];
            reported.insert(move);
            moveNodes += std::stoll(m[3]);
            EXPECT_TRUE(m[5].matched) << l << ": at depth 1 every move gets the full window";
            EXPECT_EQ(m[6].str().rfind(move + " ", 0), 0u) << l << ": the variation starts with the move";
            if (move == "Rd8#") {
                EXPECT_EQ(std::stoi(m[2]), 31998) << l;
            }
        } else if (l.rfind("Time: ", 0) != 0) {
            ADD_FAILURE() << "unexpected line: " << l;
        }
    }
    std::set<std::string> legal;
    for (const Move& m : s.rootMoves())
        legal.insert(s.str(m));
    EXPECT_EQ(reported, legal);
    EXPECT_EQ(countRows, 20);
    EXPECT_EQ(plyNodes, moveNodes);
    EXPECT_EQ(depthNodes, moveNodes);
    EXPECT_EQ(last.rfind("Time: ", 0), 0u);
    EXPECT_NE(last.find(" depth:1 nps:"), std::string::npos) << last;
}

// The time line after an iteration: seconds, depth and nodes per second;
// a search shorter than a millisecond has no measured speed and shows 0,
// and speeds beyond an int are shown as they are.
TEST(Search, ConsoleTableTimeLine) {
    struct Case {
        int64_t millis, nodes;
        const char* line;
    };
    const Case cases[] = {
        {0, 1234, "Time: 0.000 depth:3 nps:0\n"},
        {1000, 5000, "Time: 1.000 depth:3 nps:5000\n"},
        {3, 10, "Time: 0.003 depth:3 nps:3333\n"},
        {1, 3000000000, "Time: 0.001 depth:3 nps:3000000000000\n"},
    };
    TranspositionTable tt(10);
    ConsoleSearchListener table(tt);
    const int64_t counts[20] = {};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        table.notifyIteration(3, counts, counts, c.millis, c.nodes);
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        const size_t last = out.rfind("Time: ");
        ASSERT_NE(last, std::string::npos) << out;
        EXPECT_EQ(out.substr(last), c.line) << c.millis << " ms";
    }
}

// Another thread's entry, or a real key collision, can hand a node a move of
// another position. The search must only ever play moves of its own
// position: here every position of a few random games, and the children of
// their moves, hold random moves in the table before each search.
TEST(Search, ForeignHashMovesAreNeverPlayed) {
    std::mt19937 rng(17);
    for (const char* fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"}) {
        Position p = TextIO::readFEN(fen);
        for (int ply = 0; ply < 12; ply++) {
            SearchSetup s(TextIO::toFEN(p));
            auto garbage = [&](uint64_t key) {
                Move m(static_cast<int>(rng() % 64), static_cast<int>(rng() % 64),
                       static_cast<int>(rng() % Piece::nPieceTypes));
                m.score = static_cast<int>(rng() % 400) - 200;
                s.tt.insert(key, m, static_cast<int>(rng() % 3), 0, static_cast<int>(rng() % 3));
            };
            garbage(s.pos.historyHash());
            for (const Move& m : s.rootMoves()) {
                Position child = s.pos;
                UndoInfo ui;
                child.makeMove(m, ui);
                garbage(child.historyHash());
            }
            const MoveList legal = s.rootMoves();
            if (legal.empty())
                break;
            const Move best = s.search(4);
            EXPECT_TRUE(legal.contains(best)) << TextIO::toFEN(s.pos);
            EXPECT_TRUE(s.sc->getPos().equals(s.pos));
            UndoInfo ui;
            p.makeMove(legal[static_cast<int>(rng() % legal.size)], ui);
        }
    }
}

// The lines a multi-line search hands on are those of its last finished
// iteration: a search stopped half-way through the next one (where root
// moves carry bounds, not scores) gives the same lines, with the same
// scores, as one that stopped at the end of the iteration before.
TEST(Search, StoppedIterationLeavesTheFinishedLines) {
    struct StopInPass : Recorder {
        StopSignal* signal = nullptr;
        int stopDepth = 0, seen = 0;
        void notifyDepth(int depth) override {
            Recorder::notifyDepth(depth);
            seen = 0;
        }
        void notifyRootMove(const Position&, const Move&, int, int64_t, int64_t, RootResult, bool, bool) override {
            // Into the second pass of the iteration: line 1 has moved on,
            // lines 2 and on are half-searched.
            if (depths.back() == stopDepth && ++seen == 40)
                signal->requestStop();
        }
    };
    const char* fens[] = {
        "r2q1rk1/pp2bppp/2n1bn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9",
        "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        const int depth = 5;
        SearchSetup finished(fen);
        finished.sc->setLines(4, 1);
        finished.search(depth);
        ASSERT_EQ(finished.sc->completedLineCount(), 4);

        SearchSetup stopped(fen);
        StopSignal signal;
        Search sc(stopped.pos, stopped.history, stopped.tt, &signal);
        StopInPass rec;
        rec.signal = &signal;
        rec.stopDepth = depth + 1;
        sc.setListener(&rec);
        sc.setLines(4, 1);
        MoveList moves = stopped.rootMoves();
        sc.iterativeDeepening(moves);
        ASSERT_EQ(rec.depths.back(), depth + 1) << "the stop came in the next iteration";
        ASSERT_EQ(sc.completedDepth(), depth);
        ASSERT_EQ(sc.completedLineCount(), 4);
        for (int i = 0; i < 4; i++) {
            EXPECT_TRUE(sc.completedLineMoves()[i].equals(finished.sc->completedLineMoves()[i])) << "line " << i + 1;
            EXPECT_EQ(sc.completedLineMoves()[i].score, finished.sc->completedLineMoves()[i].score) << "line " << i + 1;
        }
    }
}

// With several lines the answer is the first move of the last line 1
// reported, also when the stop comes in the middle of an iteration whose
// first pass has just found a new best (a root move failing high), which no
// line shows yet.
TEST(Search, SeveralLinesAnswerWithTheLastReportedLineOne) {
    struct StopAtNewBest : Search::Listener {
        StopSignal* signal = nullptr;
        std::vector<Move> lastLineOne;
        std::vector<Move> finals; // root moves with a final score in this iteration
        bool firstPass = true, stopped = false;
        void notifyDepth(int) override {
            finals.clear();
            firstPass = true;
        }
        void notifyCurrMove(const Move&, int) override {}
        void notifyPV(int, int, int, int64_t, int, bool, bool, bool, const std::vector<Move>&) override {}
        void notifyStats(int64_t, int, int) override {}
        void notifyMultiPV(int pvNumber, int, int, int, int64_t, int, bool, bool, bool,
                           const std::vector<Move>& pv) override {
            if (pvNumber == 1)
                lastLineOne = pv;
        }
        void notifyRootMove(const Position&, const Move& m, int, int64_t, int64_t, RootResult kind, bool,
                            bool) override {
            if (kind == RootResult::FINAL) {
                // The first pass scores each root move once; a second score
                // means the next pass has begun.
                if (std::find(finals.begin(), finals.end(), m) != finals.end())
                    firstPass = false;
                finals.push_back(m);
            } else if (kind == RootResult::FAIL_HIGH && firstPass && !stopped && !lastLineOne.empty() &&
                       !m.equals(lastLineOne[0])) {
                signal->requestStop();
                stopped = true;
            }
        }
    };
    const char* fens[] = {
        "3R4/6p1/3p4/2k2p2/5P1b/4r3/1PP5/6K1 b - - 0 32",
        "r2q1rk1/pp2bppp/2n1bn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 9",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    };
    ThreadPool pool(1);
    int caught = 0;
    for (int lines : {3, 64}) {
        ThreadPool::Options options;
        options.multiPV = lines;
        for (const char* fen : fens) {
            SCOPED_TRACE(std::string(fen) + " MultiPV " + std::to_string(lines));
            SearchSetup s(fen);
            StopSignal signal;
            signal.reset(-1, lines > 8 ? 5 : 7);
            StopAtNewBest rec;
            rec.signal = &signal;
            MoveList moves = s.rootMoves();
            const Move best = pool.search(s.pos, s.history, s.tt, signal, moves, &rec, options);
            ASSERT_FALSE(rec.lastLineOne.empty());
            EXPECT_TRUE(best.equals(rec.lastLineOne[0]))
                << s.str(best) << " played, line 1 began " << s.str(rec.lastLineOne[0]);
            caught += rec.stopped;
        }
    }
    EXPECT_GT(caught, 0) << "no stop came just after a new best";
}
