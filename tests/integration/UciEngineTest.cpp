// The real program in UCI mode, driven over pipes, in what only a process
// shows: its exit status, the end of its input, and the limits the system
// puts on it. The conversations it shares with the in-process protocol are
// in tests/scenarios/UciScenarios.cpp.
#include <gtest/gtest.h>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "tests/integration/ChildProcess.hpp"
#include "uci/UCIProtocol.hpp"

using namespace std::chrono_literals;
using chess::Position;
using chess::TextIO;

namespace {

constexpr auto LONG = 120s; // a generous bound for anything that must come

class UciEngine : public ::testing::Test {
protected:
    ChildProcess chess{CHESS_BINARY, {"uci"}};

    void until(const std::string& prefix) {
        if (!chess.readUntil(prefix, LONG))
            ADD_FAILURE() << "no line starting with '" << prefix << "'";
    }
};

// The move of a "bestmove" line, checked to be legal in pos.
bool legalBestmove(Position pos, const std::string& line) {
    const auto tokens = uci::UCIProtocol::tokenize(line);
    if (tokens.size() < 2 || tokens[0] != "bestmove")
        return false;
    const auto m = chess::TextIO::uciStringToMove(tokens[1]);
    return m && chess::MoveGen::legalMoves(pos).contains(*m);
}

} // namespace

TEST_F(UciEngine, QuitDuringASearchPrintsBestmoveAndExitsZero) {
    chess.send("go infinite");
    until("info depth 1");
    chess.send("quit");
    until("bestmove");
    EXPECT_FALSE(chess.readLine(LONG)); // then the output ends
    EXPECT_EQ(chess.wait(LONG), 0);
}

TEST_F(UciEngine, EndOfInputDuringASearchStopsItAndExitsZero) {
    chess.send("go infinite");
    until("info depth 1");
    chess.closeInput();
    until("bestmove");
    EXPECT_EQ(chess.wait(LONG), 0);
}

TEST(UciEngineMemory, EveryGoIsAnsweredWhenNoThreadCanBeStarted) {
    // Each new thread would reserve a 2 GB stack within a 1 GB address
    // space: the system refuses every thread, as it does at a process limit.
    ChildProcess chess(CHESS_BINARY, {"uci"}, "", 1000LL << 20, 2000LL << 20);
    const Position start = TextIO::readFEN(TextIO::startPosFEN);
    for (const char* go : {"go movetime 100", "go depth 4", "go infinite", "go wtime 3000 btime 3000"}) {
        SCOPED_TRACE(go);
        chess.send(go);
        const auto lines = chess.readUntil("bestmove", LONG);
        ASSERT_TRUE(lines);
        EXPECT_TRUE(legalBestmove(start, lines->back())) << lines->back();
    }
    chess.send("stop"); // for the infinite search, long answered: ignored
    chess.send("isready");
    EXPECT_TRUE(chess.readUntil("readyok", LONG));
    chess.send("quit");
    EXPECT_EQ(chess.wait(LONG), 0);
}

TEST(UciEngineMemory, HelpersWithoutMemoryEndQuietly) {
    // In 1 GB of address space the thread stacks of 256 threads leave little
    // for the helpers' searches: those that get no memory end, and those
    // that get no thread are never made. The search answers with the rest.
    ChildProcess chess(CHESS_BINARY, {"uci"}, "", 1000LL << 20);
    chess.send("setoption name Threads value 256");
    chess.send("isready");
    ASSERT_TRUE(chess.readUntil("readyok", LONG));
    const Position start = TextIO::readFEN(TextIO::startPosFEN);
    for (const char* go : {"go movetime 300", "go depth 6", "go movetime 300"}) {
        SCOPED_TRACE(go);
        chess.send(go);
        const auto lines = chess.readUntil("bestmove", LONG);
        ASSERT_TRUE(lines);
        EXPECT_TRUE(legalBestmove(start, lines->back())) << lines->back();
    }
    chess.send("isready");
    EXPECT_TRUE(chess.readUntil("readyok", LONG));
    chess.send("quit");
    EXPECT_EQ(chess.wait(LONG), 0);
}

TEST(UciEngineMemory, TableShrinksToWhatCanBeAllocated) {
    // 2048 MB asks for 64 Mi entries; with the address space capped the
    // table is halved until it fits and the engine carries on.
    ChildProcess chess(CHESS_BINARY, {"uci"}, "", 768LL << 20);
    chess.send("setoption name Hash value 2048");
    chess.send("isready");
    ASSERT_TRUE(chess.readUntil("readyok", LONG));
    chess.send("setoption name Hash value 100000"); // above the maximum: treated as 2048
    chess.send("go depth 3");
    const auto lines = chess.readUntil("bestmove", LONG);
    ASSERT_TRUE(lines);
    EXPECT_TRUE(legalBestmove(TextIO::readFEN(TextIO::startPosFEN), lines->back())) << lines->back();
}
