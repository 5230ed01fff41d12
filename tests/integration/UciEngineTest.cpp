// The real program in UCI mode, driven over pipes as an interface drives it.
#include <gtest/gtest.h>

#include <regex>

#include "ChildProcess.hpp"
#include "chess/MoveGen.hpp"
#include "chess/TextIO.hpp"
#include "uci/UCIProtocol.hpp"

using namespace std::chrono_literals;
using chess::Position;
using chess::TextIO;

namespace {

constexpr auto LONG = 60s; // a generous bound for anything that must come

class UciEngine : public ::testing::Test {
protected:
    ChildProcess chess{CHESS_BINARY, {"uci"}};

    std::vector<std::string> until(const std::string& prefix) {
        auto lines = chess.readUntil(prefix, LONG);
        if (!lines) {
            ADD_FAILURE() << "no line starting with '" << prefix << "'";
            return {};
        }
        return *lines;
    }
    std::string bestmove() {
        const auto lines = until("bestmove");
        return lines.empty() ? "" : lines.back();
    }
    // Syncs with the engine: everything before readyok is returned.
    std::vector<std::string> sync() {
        chess.send("isready");
        auto lines = until("readyok");
        if (!lines.empty())
            lines.pop_back();
        return lines;
    }
};

// The move of a "bestmove" line, checked to be legal in pos.
bool legalBestmove(Position pos, const std::string& line, std::string* moveText = nullptr) {
    const auto tokens = uci::UCIProtocol::tokenize(line);
    if (tokens.size() < 2 || tokens[0] != "bestmove")
        return false;
    const auto m = chess::TextIO::uciStringToMove(tokens[1]);
    if (moveText)
        *moveText = tokens[1];
    return m && chess::MoveGen::legalMoves(pos).contains(*m);
}

Position afterMoves(const std::string& fen, const std::vector<std::string>& moves) {
    Position pos = TextIO::readFEN(fen);
    chess::UndoInfo ui;
    for (const std::string& t : moves)
        pos.makeMove(*chess::TextIO::uciStringToMove(t), ui);
    return pos;
}

} // namespace

TEST_F(UciEngine, UciReplyIsExactlyTheReplyLines) {
    chess.send("uci");
    const auto lines = until("uciok");
    EXPECT_EQ(lines, uci::UCIProtocol::uciReply());
    EXPECT_TRUE(sync().empty());
}

TEST_F(UciEngine, MalformedAndUnknownCommandsPrintNothing) {
    for (const char* line : {"position", "setoption", "go wtime 1000 btime", "go wtime abc", "go depth 99999999999",
                             "position fen 8/8/8 w - - 0 1", "ISREADY", "debug on", "register later", "", "  \t ",
                             "stop", "ponderhit", "ucinewgame", "setoption name Hash value lots"})
        chess.send(line);
    EXPECT_TRUE(sync().empty());
}

TEST_F(UciEngine, PositionMovesThenGoDepth) {
    chess.send("position startpos moves e2e4 e7e5");
    chess.send("go depth 3");
    const auto lines = until("bestmove");
    ASSERT_FALSE(lines.empty());
    int iterations = 0;
    const std::regex depthLine("info depth \\d+");
    const std::regex pvLine(
        "info depth \\d+ score (cp|mate) -?\\d+( upperbound| lowerbound)? time \\d+ nodes \\d+ "
        "nps \\d+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+");
    for (const std::string& l : lines) {
        if (std::regex_match(l, depthLine)) {
            iterations++;
        } else if (l.rfind("info depth", 0) == 0) {
            EXPECT_TRUE(std::regex_match(l, pvLine)) << l;
        }
    }
    EXPECT_GE(iterations, 1);
    EXPECT_LE(iterations, 3);
    EXPECT_TRUE(legalBestmove(afterMoves(TextIO::startPosFEN, {"e2e4", "e7e5"}), lines.back())) << lines.back();
}

TEST_F(UciEngine, MoveListsAreCut) {
    const Position afterE4 = afterMoves(TextIO::startPosFEN, {"e2e4"});
    const Position afterE4E5 = afterMoves(TextIO::startPosFEN, {"e2e4", "e7e5"});
    struct Case {
        const char* position;
        const Position& searched;
    };
    const Case cases[] = {
        {"position startpos moves e2e4 xx e7e5", afterE4},   // text that is no move
        {"position startpos moves e2e4 e2e4 e7e5", afterE4}, // illegal move
        {"position startpos moves e2e4 e7e5 e1e3 g1f3", afterE4E5},
        {"position startpos moves e2e4 e7e5 e7e8q", afterE4E5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        chess.send(c.position);
        chess.send("go depth 2");
        const std::string bm = bestmove();
        EXPECT_TRUE(legalBestmove(c.searched, bm)) << bm;
    }
}

TEST_F(UciEngine, SearchMovesRestrictTheSearch) {
    chess.send("position startpos");
    chess.send("go depth 3 searchmoves a2a3 zz e2e4");
    EXPECT_EQ(bestmove().rfind("bestmove a2a3", 0), 0u);
    chess.send("go searchmoves h2h4 wtime 3000 btime 3000");
    EXPECT_EQ(bestmove().rfind("bestmove h2h4", 0), 0u);
}

TEST_F(UciEngine, InfiniteUntilStopAndStopReturnsAfterBestmove) {
    chess.send("go infinite");
    until("info depth 2");
    auto lines = chess.readFor(200ms);
    for (const std::string& l : lines)
        EXPECT_NE(l.rfind("bestmove", 0), 0u) << l;
    chess.send("isready");
    until("readyok"); // answered during the search
    chess.send("stop");
    chess.send("isready");
    lines = until("readyok");
    int bestmoves = 0;
    for (const std::string& l : lines)
        bestmoves += l.rfind("bestmove", 0) == 0;
    EXPECT_EQ(bestmoves, 1); // printed before "stop" returned, so before readyok
}

TEST_F(UciEngine, PonderHoldsBestmove) {
    chess.send("position startpos moves e2e4");
    chess.send("go ponder wtime 3000 btime 3000");
    for (const std::string& l : chess.readFor(400ms))
        EXPECT_NE(l.rfind("bestmove", 0), 0u) << l;
    chess.send("ponderhit");
    EXPECT_TRUE(legalBestmove(afterMoves(TextIO::startPosFEN, {"e2e4"}), bestmove()));

    chess.send("go ponder wtime 60000 btime 60000");
    for (const std::string& l : chess.readFor(200ms))
        EXPECT_NE(l.rfind("bestmove", 0), 0u) << l;
    chess.send("stop");
    chess.send("isready");
    const auto lines = until("readyok");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("bestmove", 0), 0u);
}

TEST_F(UciEngine, PromotionsInLowerCase) {
    chess.send("position fen 8/4P3/8/8/8/8/k6K/8 w - - 0 1");
    chess.send("go depth 1");
    EXPECT_EQ(bestmove().rfind("bestmove e7e8q", 0), 0u);
    chess.send("go depth 1 searchmoves e7e8r");
    EXPECT_EQ(bestmove().rfind("bestmove e7e8r", 0), 0u);
    chess.send("position fen 8/8/8/8/8/K6k/4p3/8 b - - 0 1");
    chess.send("go depth 1");
    EXPECT_EQ(bestmove().rfind("bestmove e2e1q", 0), 0u);
    chess.send("go depth 1 searchmoves e2e1n");
    EXPECT_EQ(bestmove().rfind("bestmove e2e1n", 0), 0u);
    chess.send("go depth 1 searchmoves e2e1b");
    EXPECT_EQ(bestmove().rfind("bestmove e2e1b", 0), 0u);
}

TEST_F(UciEngine, NewGoDuringASearchStopsItFirst) {
    chess.send("go infinite");
    until("info depth 1");
    chess.send("go depth 1");
    until("bestmove");
    EXPECT_FALSE(bestmove().empty());
    EXPECT_TRUE(sync().empty());
}

TEST_F(UciEngine, NoLegalMovesGiveANullMove) {
    chess.send("position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"); // stalemate
    chess.send("go wtime 1000 btime 1000");
    EXPECT_EQ(bestmove(), "bestmove 0000");
    chess.send("position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"); // checkmate
    chess.send("go infinite");
    for (const std::string& l : chess.readFor(200ms))
        EXPECT_NE(l.rfind("bestmove", 0), 0u) << l;
    chess.send("stop");
    EXPECT_EQ(bestmove(), "bestmove 0000");
    chess.send("position startpos");
    chess.send("go depth 3 searchmoves e2e5");
    EXPECT_EQ(bestmove(), "bestmove 0000");
    chess.send("go depth 2");
    EXPECT_TRUE(legalBestmove(TextIO::readFEN(TextIO::startPosFEN), bestmove()));
}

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
