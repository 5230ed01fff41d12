// The real program while its allocations fail at random moments
// (tests/preload/FailingAllocator.cpp, loaded with LD_PRELOAD): every "go"
// still gets exactly one "bestmove" with a legal move, "stop", "ponderhit"
// and "isready" still work, and the process never ends on a failed
// allocation. Built without the sanitizers only: they bring an allocator of
// their own.
#ifdef QUORVEX_FAILING_ALLOCATOR

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "tests/integration/ChildProcess.hpp"
#include "uci/UCIProtocol.hpp"

using namespace std::chrono_literals;
using chess::Move;
using chess::MoveGen;
using chess::Position;
using chess::TextIO;

namespace {

constexpr auto LONG = 120s;

// One run: the search, helper threads, and how often an allocation fails.
struct HeapCase {
    const char* search;
    int threads;
    int failOneIn;
    int seed;
};

std::ostream& operator<<(std::ostream& os, const HeapCase& c) {
    return os << c.search << ", " << c.threads << " threads, 1 in " << c.failOneIn;
}

// The positions the rounds search: the start after two moves, a middle
// game full of captures, promotions, a king in check, and a mated king
// (the answer is then "0000").
struct Round {
    const char* position;
    const char* fen; // of the position after its moves, as "d" prints it
};
const Round ROUNDS[] = {
    {"position startpos moves e2e4 e7e5", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
    {"position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
    {"position fen 8/4P1k1/8/8/8/8/1p4K1/8 b - - 0 1 moves b2b1q", "8/4P1k1/8/8/8/8/6K1/1q6 w - - 0 2"},
    {"position fen 4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1"},
    {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"},
};

// The commands of a round, in turn: each "go" (with what follows it at
// once) is answered before the next is sent, and options change between.
const char* const COMMANDS[] = {
    "go movetime 20",
    "go depth 3",
    "go nodes 3000",
    "go wtime 2000 btime 2000 winc 20 binc 20",
    "go infinite|stop",
    "go ponder movetime 30|ponderhit",
    "go ponder depth 2|stop",
    "go mate 2",
    "setoption name Hash value 4",
    "go depth 4",
    "setoption name MultiPV value 3",
    "go movetime 30",
    "setoption name Clear Hash",
    "setoption name UCI_ShowWDL value true",
    "go depth 5",
    "setoption name MultiPV value 1",
    "go movetime 50",
    "go infinite searchmoves a1a2 b1b2|stop", // no such move: 0000 or a legal move
    "go wtime 100 btime 100",
};

// Whether line answers a "go" in pos: "bestmove" with a legal move and a
// ponder move legal after it, or "0000" when there is no legal move.
bool rightAnswer(Position pos, const std::string& line) {
    const auto tokens = uci::UCIProtocol::tokenize(line);
    if (tokens.size() < 2 || tokens[0] != "bestmove")
        return false;
    const chess::MoveList legal = MoveGen::legalMoves(pos);
    if (tokens[1] == "0000")
        return true; // also for a "searchmoves" list that has no legal move
    const auto best = TextIO::uciStringToMove(tokens[1]);
    if (!best || !legal.contains(*best))
        return false;
    if (tokens.size() == 2)
        return true;
    if (tokens.size() != 4 || tokens[2] != "ponder")
        return false;
    chess::UndoInfo ui;
    pos.makeMove(*best, ui);
    const auto ponder = TextIO::uciStringToMove(tokens[3]);
    return ponder && MoveGen::legalMoves(pos).contains(*ponder);
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(text.substr(start, bar - start));
    parts.push_back(text.substr(start));
    return parts;
}

class UciFailingHeap : public ::testing::TestWithParam<HeapCase> {
protected:
    // With the allocator disarmed: sets up a round's position, checked with
    // "d" (a disarming signal that came late would have lost the command).
    void setUpRound(ChildProcess& chess, const Round& r) {
        for (int attempt = 0; attempt < 10; attempt++) {
            chess.signal(SIGUSR2);
            chess.send(r.position);
            chess.send("d");
            chess.send("isready");
            const auto lines = chess.readUntil("readyok", LONG);
            ASSERT_TRUE(lines) << "no readyok";
            for (const std::string& l : *lines) {
                EXPECT_NE(l.rfind("bestmove", 0), 0u) << "a bestmove no go asked for";
                if (l == std::string("Fen: ") + r.fen)
                    return;
            }
        }
        FAIL() << "the position was not set up: " << r.position;
    }
};

} // namespace

TEST_P(UciFailingHeap, EveryGoIsAnsweredOnceWithALegalMove) {
    const HeapCase& c = GetParam();
    ChildProcess chess(CHESS_BINARY, {"uci"}, "", 0, 0,
                       {std::string("LD_PRELOAD=") + QUORVEX_FAILING_ALLOCATOR,
                        "QUORVEX_FAIL_ONE_IN=" + std::to_string(c.failOneIn),
                        "QUORVEX_FAIL_SEED=" + std::to_string(c.seed)});
    chess.send(std::string("setoption name Search value ") + c.search);
    chess.send("setoption name Threads value " + std::to_string(c.threads));
    chess.send("isready"); // after start-up: the allocator's signals are set up
    ASSERT_TRUE(chess.readUntil("readyok", LONG));
    int answered = 0;
    for (const Round& r : ROUNDS) {
        SCOPED_TRACE(r.position);
        setUpRound(chess, r);
        if (HasFatalFailure())
            return;
        const Position pos = TextIO::readFEN(r.fen);
        chess.signal(SIGUSR1); // from here any allocation may fail
        for (const char* command : COMMANDS) {
            const std::vector<std::string> lines = split(command);
            for (const std::string& l : lines)
                chess.send(l);
            if (lines[0].rfind("go", 0) != 0)
                continue;
            SCOPED_TRACE(command);
            const auto reply = chess.readUntil("bestmove", LONG);
            ASSERT_TRUE(reply) << "no bestmove after " << answered << " answers";
            EXPECT_TRUE(rightAnswer(pos, reply->back())) << reply->back();
            answered++;
        }
    }
    // No answer came twice: nothing more but the next command's reply.
    chess.signal(SIGUSR2);
    chess.send("isready");
    const auto rest = chess.readUntil("readyok", LONG);
    ASSERT_TRUE(rest);
    for (const std::string& l : *rest)
        EXPECT_NE(l.rfind("bestmove", 0), 0u) << l;
    chess.send("quit");
    EXPECT_EQ(chess.wait(LONG), 0);
}

INSTANTIATE_TEST_SUITE_P(BothSearches, UciFailingHeap,
                         ::testing::Values(HeapCase{"Classic", 1, 8, 1}, HeapCase{"Classic", 3, 40, 2},
                                           HeapCase{"Strong", 1, 8, 3}, HeapCase{"Strong", 3, 40, 4}),
                         [](const ::testing::TestParamInfo<HeapCase>& info) {
                             return std::string(info.param.search) + std::to_string(info.param.threads) +
                                    "ThreadsFailing1In" + std::to_string(info.param.failOneIn);
                         });

#endif
