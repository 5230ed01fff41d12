// Engine control without thread hand-offs: time limits, table sizes,
// options, the position set up for a search, and the text of "info" lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <system_error>
#include <thread>

#include "chess/board/TextIO.hpp"
#include "tests/support/LineCapture.hpp"
#include "uci/EngineControl.hpp"
#include "uci/UCIProtocol.hpp"

using chess::Move;
using chess::Piece;
using chess::Position;
using chess::TextIO;
using uci::EngineControl;
using uci::SearchParams;

namespace {

SearchParams clock(int wTime, int bTime, int wInc = 0, int bInc = 0, int movesToGo = 0) {
    SearchParams p;
    p.wTime = wTime;
    p.bTime = bTime;
    p.wInc = wInc;
    p.bInc = bInc;
    p.movesToGo = movesToGo;
    return p;
}

std::vector<Move> uciMoves(const std::string& text) {
    std::vector<Move> v;
    for (const std::string& t : uci::UCIProtocol::tokenize(text))
        v.push_back(*chess::TextIO::uciStringToMove(t));
    return v;
}

} // namespace

TEST(EngineControlTimeLimit, FirstMatchingRuleWins) {
    struct Case {
        const char* what;
        SearchParams p;
        bool white;
        int time;
        int depth;
        int mateMoves = 0; // handed on only where the mate rule decided
    };
    SearchParams infinite = clock(60000, 60000);
    infinite.infinite = true;
    infinite.depth = 5;
    SearchParams depthAndTime;
    depthAndTime.depth = 6;
    depthAndTime.moveTime = 500;
    depthAndTime.mate = 3;
    SearchParams mate;
    mate.mate = 2;
    mate.moveTime = 500;
    SearchParams moveTime = clock(60000, 60000);
    moveTime.moveTime = 500;
    SearchParams nodes;
    nodes.nodes = 7500;
    SearchParams fewNodes;
    fewNodes.nodes = 50;
    SearchParams hugeMate;
    hugeMate.mate = INT_MAX;
    // What the parser makes of "go nodes 5000000000" and of more nodes
    // than 64 bits hold, and of "go movetime" or "go depth" beyond 32 bits.
    SearchParams manyNodes;
    manyNodes.nodes = 5000000000LL;
    SearchParams mostNodes;
    mostNodes.nodes = INT64_MAX;
    SearchParams longestMoveTime;
    longestMoveTime.moveTime = INT_MAX;
    SearchParams deepest;
    deepest.depth = INT_MAX;
    const Case cases[] = {
        {"infinite beats everything", infinite, true, -1, -1},
        {"depth ignores movetime and mate", depthAndTime, true, -1, 6},
        {"mate 2 is 3 plies", mate, true, -1, 3, 2},
        {"mate near the 32-bit limit", hugeMate, true, -1, INT_MAX, INT_MAX},
        {"movetime ignores the clock", moveTime, true, 500, -1},
        {"nodes at 75 per ms", nodes, true, 100, -1},
        {"few nodes", fewNodes, true, 0, -1},
        {"60 s, no increment", clock(60000, 60000), true, 1475, -1},
        {"60 s + 1 s increment", clock(60000, 60000, 1000, 1000), true, 2450, -1},
        {"60 s, one move to go", clock(60000, 60000, 0, 0, 1), true, 59000, -1},
        {"black's clock", clock(60000, 500), false, 0, -1},
        {"black's increment", clock(0, 60000, 0, 1000), false, 2450, -1},
        {"500 ms left", clock(500, 500), true, 0, -1},
        {"plain go", SearchParams{}, true, 0, -1},
        // Wide arithmetic: these wrap around in 32 bits.
        {"huge clock and increment", clock(INT_MAX, 0, INT_MAX, 0), true, INT_MAX - 1000, -1},
        {"most negative clock", clock(INT_MIN, 0), true, 0, -1},
        {"negative moves to go", clock(60000, 0, INT_MAX, 0, -1), true, 59000, -1},
        // Numbers the parser took at their fields' limits.
        {"a 30-day clock: a fortieth of its 24.8 days", clock(INT_MAX, INT_MAX), true, 53687066, -1},
        {"black's 30-day clock", clock(1000, INT_MAX), false, 53687066, -1},
        {"largest clock, increment and moves to go", clock(INT_MAX, 0, INT_MAX, 0, INT_MAX), true, INT_MAX - 1000, -1},
        {"5,000,000,000 nodes", manyNodes, true, 66666666, -1},
        {"more nodes than a time holds", mostNodes, true, INT_MAX, -1},
        {"largest movetime", longestMoveTime, true, INT_MAX, -1},
        {"largest depth", deepest, true, -1, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EngineControl::Limits l = EngineControl::computeTimeLimit(c.p, c.white);
        EXPECT_EQ(l.searchTimeLimit, c.time);
        EXPECT_EQ(l.maxDepth, c.depth);
        EXPECT_EQ(l.mateMoves, c.mateMoves);
    }
}

// The overhead comes off the clock rule's time alone, never below the short
// minimum think that the increment pays for beyond the overhead, nor above
// what the rule gives.
TEST(EngineControlTimeLimit, MoveOverheadComesOffTheClockRule) {
    struct Case {
        const char* what;
        SearchParams p;
        int overhead;
        int time;
    };
    SearchParams moveTime;
    moveTime.moveTime = 500;
    SearchParams nodes;
    nodes.nodes = 7500;
    const Case cases[] = {
        {"no overhead: the rule as it is", clock(60000, 60000), 0, 1475},
        {"overhead off the rule's time", clock(60000, 60000), 50, 1425},
        {"overhead beyond the rule's time, increment beyond both", clock(1100, 1100, 500, 500), 480, 10},
        {"the increment pays for part of the minimum", clock(1100, 1100, 500, 500), 495, 5},
        {"a lag that eats the increment: the shortest search", clock(2000, 2000, 20, 20), 50, 0},
        {"rule time below the minimum stays", clock(1005, 1005, 200, 200), 95, 5},
        {"nothing left stays nothing", clock(500, 500), 50, 0},
        {"the largest overhead", clock(600000, 600000), 5000, 9975},
        {"movetime is taken as given", moveTime, 50, 500},
        {"nodes are taken as given", nodes, 50, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EngineControl::computeTimeLimit(c.p, true, c.overhead).searchTimeLimit, c.time);
    }
}

TEST(EngineControlOptions, MoveOverheadIsClampedAndNumbersOnly) {
    LineCapture out;
    EngineControl ec(out);
    EXPECT_EQ(ec.moveOverhead(), 0);
    const std::pair<const char*, int> steps[] = {
        {"50", 50}, {"abc", 50}, {"-20", 0}, {"5001", 5000}, {"99999999999", 5000}, {"0", 0},
    };
    for (const auto& [value, want] : steps) {
        ec.setOption("move overhead", value);
        EXPECT_EQ(ec.moveOverhead(), want) << value;
    }
    // The option reaches the clock rule of the next "go".
    ec.setOption("move overhead", "100");
    SearchParams p = clock(60000, 60000);
    p.depth = 0;
    ec.startSearch(TextIO::readFEN(TextIO::startPosFEN), {}, p);
    ec.stopSearch();
    EXPECT_EQ(ec.limits().searchTimeLimit, 1375);
}

// Hash N must give close to N MB: the largest power of two of 16-byte
// entries that fits (3 MB holds 196,608 entries, so 131,072 = 2 MB).
TEST(EngineControlHash, EntriesForOptionValues) {
    const std::pair<int, int> cases[] = {{INT_MIN, 10}, {0, 10},    {1, 16},    {3, 17},    {16, 20},     {64, 22},
                                         {256, 24},     {1024, 26}, {2048, 27}, {2049, 27}, {INT_MAX, 27}};
    for (auto [mb, log2] : cases)
        EXPECT_EQ(EngineControl::hashLog2Entries(mb), log2) << mb;
    for (int mb : {1, 3, 16, 100, 2048}) {
        const uint64_t bytes =
            (uint64_t(1) << EngineControl::hashLog2Entries(mb)) * sizeof(chess::TranspositionTable::Slot);
        EXPECT_LE(bytes, uint64_t(mb) << 20) << mb;
        EXPECT_GT(2 * bytes, uint64_t(mb) << 20) << mb;
    }
}

TEST(EngineControlOptions, SetOption) {
    LineCapture out;
    EngineControl ec(out);
    EXPECT_EQ(ec.ttEntries(), 1048576u);
    ec.setOption("hash", "1");
    EXPECT_EQ(ec.ttEntries(), 65536u);
    ec.setOption("hash", "abc"); // not a number: nothing changes
    EXPECT_EQ(ec.hashSize(), 1);
    EXPECT_EQ(ec.ttEntries(), 65536u);
    ec.setOption("hash", "0");
    EXPECT_EQ(ec.ttEntries(), 1024u);

    EXPECT_FALSE(ec.ownBookEnabled());
    ec.setOption("ownbook", "true");
    EXPECT_TRUE(ec.ownBookEnabled());
    ec.setOption("ownbook", "yes");
    EXPECT_FALSE(ec.ownBookEnabled());
    ec.setOption("uci_analysemode", "true");
    EXPECT_TRUE(ec.analyseModeEnabled());
    ec.setOption("uci_analysemode", "");
    EXPECT_FALSE(ec.analyseModeEnabled());
    ec.setOption("ponder", "false");
    ec.setOption("no such option", "1");
    EXPECT_TRUE(out.snapshot().empty());
}

TEST(EngineControlMoveText, PromotionLettersAreLowerCase) {
    const std::pair<Move, const char*> cases[] = {
        {Move(TextIO::getSquare("e2"), TextIO::getSquare("e4"), Piece::EMPTY), "e2e4"},
        {Move(TextIO::getSquare("e7"), TextIO::getSquare("e8"), Piece::WQUEEN), "e7e8q"},
        {Move(TextIO::getSquare("b7"), TextIO::getSquare("b8"), Piece::WROOK), "b7b8r"},
        {Move(TextIO::getSquare("c2"), TextIO::getSquare("c1"), Piece::BBISHOP), "c2c1b"},
        {Move(TextIO::getSquare("a2"), TextIO::getSquare("a1"), Piece::BKNIGHT), "a2a1n"},
    };
    for (const auto& [m, text] : cases)
        EXPECT_EQ(chess::TextIO::moveToUCIString(m), text);
}

TEST(EngineControlListener, InfoLines) {
    LineCapture out;
    EngineControl::SearchListener l(out);
    const std::vector<Move> pv = uciMoves("e2e4 e7e5 g1f3");
    l.notifyDepth(7);
    l.notifyCurrMove(pv[0], 3);
    l.notifyPV(5, 23, 1200, 45000, 37500, false, false, false, pv);
    l.notifyPV(6, 2, 10, 1, 100, true, true, false, {pv[0]});
    l.notifyPV(6, -3, 10, 1, 0, true, false, true, {pv[0]});
    l.notifyStats(123456, 98765, 1250);
    const std::vector<std::string> want = {
        "info depth 7",
        "info currmove e2e4 currmovenumber 3",
        "info depth 5 score cp 23 time 1200 nodes 45000 nps 37500 pv e2e4 e7e5 g1f3",
        "info depth 6 score mate 2 upperbound time 10 nodes 1 nps 100 pv e2e4",
        "info depth 6 score mate -3 lowerbound time 10 nodes 1 nps 0 pv e2e4",
        "info nodes 123456 nps 98765 time 1250",
    };
    EXPECT_EQ(out.snapshot(), want);
}

TEST(EngineControlPosition, MovesArePlayedWhileLegal) {
    LineCapture out;
    EngineControl ec(out);
    const Position start = TextIO::readFEN(TextIO::startPosFEN);
    SearchParams depth1;
    depth1.depth = 1;

    struct Case {
        const char* moves;
        const char* fenAfter;
        size_t played;
    };
    const Case cases[] = {
        {"e2e4 e7e5", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", 2},
        // e1e3 is no legal move: it and everything after it are dropped.
        {"e2e4 e7e5 e1e3 g1f3", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", 2},
        {"e7e5", TextIO::startPosFEN.c_str(), 0}, // black cannot move first
        {"e2e4 e7e5 e1e2 e8e7 e2e1 e7e8", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w - - 4 4", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moves);
        ec.startSearch(start, uciMoves(c.moves), depth1);
        ec.stopSearch();
        EXPECT_EQ(TextIO::toFEN(ec.position()), c.fenAfter);
        ASSERT_EQ(ec.hashList().size(), c.played);
        // One key per move: the position before it, so the first is the start's.
        if (c.played > 0) {
            EXPECT_EQ(ec.hashList()[0], start.zobristHash());
        }
    }
    EXPECT_EQ(out.matching("bestmove").size(), std::size(cases));
}

TEST(EngineControlPosition, PromotionOnlyWithTheRightPiece) {
    LineCapture out;
    EngineControl ec(out);
    const Position p = TextIO::readFEN("8/4P3/8/8/8/8/k6K/8 w - - 0 1");
    SearchParams depth1;
    depth1.depth = 1;
    ec.startSearch(p, uciMoves("e7e8 "), depth1); // a pawn on the last rank must promote
    ec.stopSearch();
    EXPECT_TRUE(ec.hashList().empty());
    ec.startSearch(p, uciMoves("e7e8n"), depth1);
    ec.stopSearch();
    EXPECT_EQ(ec.position().getPiece(TextIO::getSquare("e8")), Piece::WKNIGHT);
}

// A system at its thread limit refuses the search thread: every kind of "go"
// must still be answered, on the calling thread, and the engine must stay
// usable once threads can be had again.
TEST(EngineControlNoThread, EveryGoIsAnsweredOnTheCallingThread) {
    LineCapture out;
    EngineControl ec(out);
    ec.setThreadStarter(chess::ThreadStarter::refusing());
    const Position start = TextIO::readFEN(TextIO::startPosFEN);
    SearchParams depth3;
    depth3.depth = 3;
    SearchParams infinite;
    infinite.infinite = true;
    SearchParams movetime = clock(0, 0);
    movetime.moveTime = 50;
    const SearchParams ponderClock = clock(2000, 2000);
    const SearchParams* gos[] = {&depth3, &infinite, &movetime};
    size_t answers = 0;
    for (const SearchParams* p : gos) {
        ec.startSearch(start, {}, *p);
        EXPECT_EQ(out.matching("bestmove").size(), ++answers) << "answered before startSearch returns";
    }
    ec.startPonder(start, uciMoves("e2e4"), ponderClock);
    EXPECT_EQ(out.matching("bestmove").size(), ++answers);
    ec.ponderHit(); // arrives after the answer: nothing more to print
    ec.stopSearch();
    EXPECT_EQ(out.matching("bestmove").size(), answers);
    for (const std::string& line : out.matching("bestmove"))
        EXPECT_NE(line, "bestmove 0000");

    ec.setThreadStarter(chess::ThreadStarter());
    ec.startSearch(start, {}, infinite);
    EXPECT_TRUE(out.waitFor("info depth 2"));
    EXPECT_EQ(out.matching("bestmove").size(), answers) << "infinite waits for stop again";
    ec.stopSearch();
    EXPECT_EQ(out.matching("bestmove").size(), answers + 1);
}

// Where every move draws by the 50-move rule each iteration ends at once; the
// deepening must stop at the deepest iteration instead of printing tens of
// thousands of lines.
TEST(EngineControlDepthCap, IterationsStopAtTheDeepestDepth) {
    LineCapture out;
    EngineControl ec(out);
    const Position p = TextIO::readFEN("4k3/8/8/8/8/8/4P3/R3K3 b - - 99 120");
    SearchParams movetime;
    movetime.moveTime = 60000;
    ec.startSearch(p, {}, movetime);
    ASSERT_TRUE(out.waitFor("bestmove", 1, std::chrono::seconds(30))) << "answers long before its time is up";
    ec.stopSearch();
    // The table stores depths up to 127: that is the last iteration, and
    // about two lines an iteration is all that is printed.
    const std::vector<std::string> lines = out.snapshot();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "info depth 127"), 1);
    EXPECT_TRUE(out.matching("info depth 128").empty());
    EXPECT_LT(lines.size(), 400u);
}

// Under a limit on threads (two here, as "prlimit --nproc" sets one) the
// helpers made for Threads 3 hold them all when a "go" comes. The search
// thread comes first: a helper gives up its thread, and "go infinite" runs
// on a thread of its own until "stop", the command thread free meanwhile.
TEST(EngineControlNoThread, TheSearchThreadComesBeforeTheHelpers) {
    auto live = std::make_shared<std::atomic<int>>(0);
    const chess::ThreadStarter limited([live](chess::ThreadStarter::Body body) {
        if (live->fetch_add(1) >= 2) {
            live->fetch_sub(1);
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::thread([live, body = std::move(body)] {
            body();
            live->fetch_sub(1);
        });
    });
    LineCapture out;
    EngineControl ec(out);
    ec.setThreadStarter(limited);
    ec.setOption("threads", "3");
    EXPECT_EQ(ec.searchThreads(), 3) << "both helpers got a thread";
    SearchParams infinite;
    infinite.infinite = true;
    const Position start = TextIO::readFEN(TextIO::startPosFEN);
    ec.startSearch(start, {}, infinite);
    EXPECT_TRUE(out.waitFor("info depth 2"));
    EXPECT_TRUE(out.matching("bestmove").empty()) << "the search waits for stop on a thread of its own";
    ec.stopSearch();
    EXPECT_EQ(out.matching("bestmove").size(), 1u);
    EXPECT_EQ(ec.searchThreads(), 2) << "one helper made room";
    EXPECT_EQ(ec.threadsOption(), 3);
    // The next search finds its thread the same way and answers.
    SearchParams depth4;
    depth4.depth = 4;
    ec.startSearch(start, {}, depth4);
    EXPECT_TRUE(out.waitFor("bestmove", 2));
    ec.stopSearch();
}

namespace {

// Refuses (with std::bad_alloc, as an exhausted heap does) the first `fails`
// lines that start with prefix; keeps the rest.
class FailingLines : public LineCapture {
public:
    FailingLines(std::string prefix, int fails) : prefix(std::move(prefix)), fails(fails) {}
    void writeLine(const std::string& text) override {
        if (text.rfind(prefix, 0) == 0 && fails.fetch_sub(1) > 0)
            throw std::bad_alloc();
        LineCapture::writeLine(text);
    }

private:
    const std::string prefix;
    std::atomic<int> fails;
};

} // namespace

// A "bestmove" that cannot be written the first time is written again, with
// one helper thread and without: the search counts as answered only once the
// line is out. An "info" line that cannot be written is left out, and the
// search goes on.
TEST(EngineControlNoMemory, AnAnswerThatCouldNotBeWrittenIsWrittenAgain) {
    const Position start = TextIO::readFEN(TextIO::startPosFEN);
    SearchParams depth4;
    depth4.depth = 4;
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(std::string("Threads ") + threads);
        FailingLines out("bestmove", 1);
        EngineControl ec(out);
        ec.setOption("threads", threads);
        ec.startSearch(start, {}, depth4);
        ASSERT_TRUE(out.waitFor("bestmove"));
        ec.stopSearch();
        EXPECT_EQ(out.matching("bestmove").size(), 1u);
    }
    FailingLines out("info depth", 1000);
    EngineControl ec(out);
    ec.startSearch(start, {}, depth4);
    ASSERT_TRUE(out.waitFor("bestmove"));
    ec.stopSearch();
    EXPECT_TRUE(out.matching("info depth").empty());
    EXPECT_FALSE(out.matching("info nodes").empty()) << "the search went on";
}

// Threads the system refuses are reported once, when the number is set; a
// search then runs with the threads there are.
TEST(EngineControlNoThread, ThreadsThatCouldNotBeStartedAreReportedOnce) {
    auto started = std::make_shared<std::atomic<int>>(0);
    const chess::ThreadStarter twoHelpers([started](chess::ThreadStarter::Body body) {
        if (started->fetch_add(1) >= 2)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    });
    LineCapture out;
    EngineControl ec(out);
    ec.setThreadStarter(twoHelpers);
    ec.setOption("threads", "6");
    EXPECT_EQ(out.matching("info string"), std::vector<std::string>{"info string 3 of 6 threads could not be started"});
    EXPECT_EQ(ec.searchThreads(), 3);
    ec.setThreadStarter(chess::ThreadStarter()); // a search thread is to be had
    SearchParams depth3;
    depth3.depth = 3;
    ec.startSearch(TextIO::readFEN(TextIO::startPosFEN), {}, depth3);
    ASSERT_TRUE(out.waitFor("bestmove"));
    ec.setOption("threads", "6");
    EXPECT_EQ(out.matching("info string").size(), 1u) << "said once";
    ec.setOption("threads", "2");
    EXPECT_EQ(out.matching("info string").size(), 1u) << "all there: nothing to say";
    EXPECT_EQ(ec.searchThreads(), 2);
}
