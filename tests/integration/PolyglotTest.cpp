// A real chess client: PolyGlot turns the xboard protocol into UCI and
// drives the program through a short game, pondering for part of it (so
// "go ponder", "ponderhit" and "stop" come from the client's own logic).
// Every move the engine answers must be legal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "tests/integration/ChildProcess.hpp"
#include "uci/UCIProtocol.hpp"

using namespace std::chrono_literals;

namespace {

const char* const POLYGLOT = "/usr/games/polyglot";

std::string makeTempDir() {
    std::string tmpl = ::testing::TempDir() + "quorvex-polyglot-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return "";
    return tmpl;
}

} // namespace

TEST(Polyglot, PlaysAShortGameWithLegalMoves) {
    if (access(POLYGLOT, X_OK) != 0)
        GTEST_SKIP() << "polyglot is not installed (scripts/deps.sh tests)";
    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    {
        std::ofstream ini(dir + "/quorvex.ini");
        ini << "[PolyGlot]\n"
            << "EngineDir = " << dir << "\n"
            << "EngineCommand = " << CHESS_BINARY << " uci\n"
            << "Book = false\n"
            << "Log = true\n"
            << "LogFile = " << dir << "/polyglot.log\n"
            << "[Engine]\n"
            << "Hash = 8\n";
    }
    ChildProcess pg(POLYGLOT, {dir + "/quorvex.ini"}, dir);
    pg.send("xboard");
    pg.send("protover 2");
    ASSERT_TRUE(pg.readUntil("feature done=1", 30s)) << "polyglot did not start the engine";
    pg.send("new");
    pg.send("level 0 0:10 0");
    pg.send("post");

    chess::Position pos = chess::TextIO::readFEN(chess::TextIO::startPosFEN);
    std::mt19937 rng(12345);
    chess::UndoInfo ui;
    int engineMoves = 0;
    for (int ply = 0; ply < 20; ply++) {
        chess::MoveList legal = chess::MoveGen::legalMoves(pos);
        if (legal.empty())
            break; // the game is over
        if (ply == 8)
            pg.send("hard"); // from now on the engine ponders on our reply
        if (ply % 2 == 0) {
            // Our move, as white: a random legal one.
            const chess::Move m = legal[static_cast<int>(rng() % static_cast<unsigned>(legal.size))];
            pg.send("time 1000");
            pg.send("otim 1000");
            pg.send("usermove " + chess::TextIO::moveToUCIString(m));
            pos.makeMove(m, ui);
            continue;
        }
        const auto lines = pg.readUntil("move ", 60s);
        ASSERT_TRUE(lines) << "no move from the engine at ply " << ply;
        const std::string text = lines->back().substr(5);
        const auto m = chess::TextIO::uciStringToMove(text);
        ASSERT_TRUE(m) << lines->back();
        ASSERT_TRUE(legal.contains(*m)) << "illegal engine move " << text << " in " << chess::TextIO::toFEN(pos);
        for (const std::string& l : *lines)
            EXPECT_EQ(l.find("Illegal"), std::string::npos) << l;
        pos.makeMove(*m, ui);
        engineMoves++;
    }
    EXPECT_GE(engineMoves, 3);
    pg.send("quit");
    EXPECT_EQ(pg.wait(30s), 0);
    std::filesystem::remove_all(dir);
}
