#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chess/board/TextIO.hpp"
#include "chess/console/HumanPlayer.hpp"
#include "chess/game/ComputerPlayer.hpp"
#include "chess/game/Game.hpp"
#include "chess/game/Resources.hpp"

using namespace chess;

namespace {

// A computer player with a small, quiet search.
std::shared_ptr<ComputerPlayer> quietComputer(int maxDepth = 4) {
    auto cp = std::make_shared<ComputerPlayer>();
    cp->verbose = false;
    cp->maxDepth = maxDepth;
    cp->timeLimit(5000);
    cp->useBook(false);
    return cp;
}

std::string ask(ComputerPlayer& cp, const Game& game) {
    return cp.getCommand(game.pos, game.haveDrawOffer(), game.getHistory());
}

} // namespace

// A player as the console makes it: plays from the book, shows its
// thinking, searches past the first ply, and takes the computer's side.
TEST(ComputerPlayer, OutOfTheBox) {
    ComputerPlayer cp;
    const Position start = TextIO::readFEN(TextIO::startPosFEN);
    if (!resource_book().empty()) {
        testing::internal::CaptureStdout();
        const std::string cmd = cp.getCommand(start, false, {});
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Book moves: e4(91) ", 0), 0u);
        const std::vector<std::string> first = {"e4", "Nf3", "d4", "c4", "Nc3", "g3", "f4", "b3"};
        EXPECT_NE(std::find(first.begin(), first.end(), cmd), first.end()) << cmd;
    }

    // A mate in two needs four plies; the search ends once it has found it.
    cp.useBook(false);
    const Position mateInTwo = TextIO::readFEN("7k/8/8/8/8/8/R7/1R4K1 w - - 0 1");
    testing::internal::CaptureStdout();
    const std::string cmd = cp.getCommand(mateInTwo, false, {});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" depth:4 nps:"), std::string::npos) << out;
    Position p(mateInTwo);
    EXPECT_TRUE(TextIO::stringToMove(p, cmd)) << cmd;

    // Handed over as white, it still gets black: the person starts.
    auto computer = std::make_shared<ComputerPlayer>();
    auto person = std::make_shared<HumanPlayer>();
    Game game(computer, person);
    EXPECT_EQ(game.whitePlayer, person);
    EXPECT_EQ(game.blackPlayer, computer);
}

// A quiet player prints nothing: no book summary line when its construction
// loads the book, no search output (book moves, which are announced
// whatever the flag, are off here).
TEST(ComputerPlayer, QuietPlayerPrintsNothing) {
    testing::internal::CaptureStdout();
    ComputerPlayer cp(false);
    cp.useBook(false);
    cp.maxDepth = 2;
    cp.timeLimit(1000);
    const Position start = TextIO::readFEN(TextIO::startPosFEN);
    const std::string cmd = cp.getCommand(start, false, {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(cp.verbose);
    Position p(start);
    EXPECT_TRUE(TextIO::stringToMove(p, cmd)) << cmd;
}

TEST(ComputerPlayer, FiftyMoveClaims) {
    auto cp = quietComputer();
    Game game(std::make_shared<HumanPlayer>(), cp);

    // Bare king against a rook: the score is not positive and the clock has
    // run out, so the computer claims without moving; the game accepts.
    ASSERT_TRUE(game.processString("setpos 4k3/8/8/8/8/8/8/R3K3 b - - 100 80"));
    const std::string cmd = ask(*cp, game);
    EXPECT_EQ(cmd, "draw 50");
    ASSERT_TRUE(game.processString(cmd));
    EXPECT_EQ(game.getGameState(), Game::DRAW_50);

    // One move short of the limit: the claim names the move that reaches it.
    ASSERT_TRUE(game.processString("setpos 4k3/8/8/8/8/8/8/R3K3 b - - 99 80"));
    const std::string cmd2 = ask(*cp, game);
    ASSERT_EQ(cmd2.rfind("draw 50 K", 0), 0u) << cmd2;
    ASSERT_TRUE(game.processString(cmd2));
    EXPECT_EQ(game.getGameState(), Game::DRAW_50);
    EXPECT_EQ(game.currentMove, 0);
}

TEST(ComputerPlayer, RepetitionClaims) {
    auto cp = quietComputer();
    Game game(std::make_shared<HumanPlayer>(), cp);
    // Black, a queen down, can only save the game by repeating.
    ASSERT_TRUE(game.processString("setpos 4k1n1/8/8/8/8/8/8/3QK1N1 w - - 0 1"));
    for (const char* m : {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1"})
        ASSERT_TRUE(game.processString(m)) << m;
    const std::string cmd = ask(*cp, game);
    EXPECT_EQ(cmd, "draw rep Ng8");
    ASSERT_TRUE(game.processString(cmd));
    EXPECT_EQ(game.getGameState(), Game::DRAW_REP);
    EXPECT_EQ(game.currentMove, 7);

    // When the position on the board has occurred three times already, the
    // claim comes without a move.
    ASSERT_TRUE(game.processString("undo"));
    ASSERT_TRUE(game.processString("redo"));
    for (const char* m : {"Ng8", "Nf3", "Nf6", "Ng1"})
        ASSERT_TRUE(game.processString(m)) << m;
    EXPECT_EQ(ask(*cp, game), "draw rep");

    // The side with the advantage never claims, even where it could: white,
    // a queen up, to move in a position that has occurred three times.
    ASSERT_TRUE(game.processString("Ng8"));
    ASSERT_EQ(game.processString("draw rep"), true);
    ASSERT_EQ(game.getGameState(), Game::DRAW_REP);
    game.drawState = Game::ALIVE;
    const std::string cmd2 = ask(*cp, game);
    EXPECT_EQ(cmd2.find("draw"), std::string::npos) << cmd2;
    EXPECT_NE(cmd2, "Nf3"); // the move that would repeat again
    EXPECT_TRUE(game.processString(cmd2));
}

TEST(ComputerPlayer, NoLegalMoveAnswersSwap) {
    auto cp = quietComputer();
    for (const char* fen : {"7k/5Q2/8/8/8/8/8/7K b - - 0 1", "6rk/5Npp/8/8/8/8/8/7K b - - 0 1"})
        EXPECT_EQ(cp->getCommand(TextIO::readFEN(fen), false, {}), "swap") << fen;
}

TEST(ComputerPlayer, BookMovesUnlessDisabled) {
    auto cp = quietComputer(1);
    cp->useBook(true);
    const Position start = TextIO::readFEN(TextIO::startPosFEN);
    testing::internal::CaptureStdout();
    const std::string cmd = cp->getCommand(start, false, {});
    const std::string out = testing::internal::GetCapturedStdout();
    if (!resource_book().empty()) {
        EXPECT_EQ(out, "Book moves: e4(91) Nf3(6) d4(20) c4(10) Nc3(3) g3(5) f4(4) b3(1) \n");
        const std::vector<std::string> first = {"e4", "Nf3", "d4", "c4", "Nc3", "g3", "f4", "b3"};
        EXPECT_NE(std::find(first.begin(), first.end(), cmd), first.end()) << cmd;
    } else {
        EXPECT_EQ(out, ""); // an empty book: always a search
    }

    cp->useBook(false);
    testing::internal::CaptureStdout();
    const std::string searched = cp->getCommand(start, false, {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    Position p(start);
    EXPECT_TRUE(TextIO::stringToMove(p, searched)) << searched;
}

TEST(ComputerPlayer, SearchPositionGivesMoveAndVariation) {
    auto cp = quietComputer();
    const Position pos = TextIO::readFEN("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    const ComputerPlayer::SearchResult r = cp->searchPosition(pos, 2000);
    EXPECT_EQ(r.move, Move(TextIO::getSquare("a1"), TextIO::getSquare("a8"), Piece::EMPTY));
    EXPECT_EQ(r.pv.rfind("Ra8# ", 0), 0u) << r.pv;
}

TEST(ComputerPlayer, TimeLimitReachesARunningSearch) {
    // Without a time limit the search would run to depth 100: only a limit
    // given from this thread can end it, whether it arrives before, during
    // or after the search starts.
    for (int delayMs : {0, 1, 30}) {
        auto cp = quietComputer(100);
        cp->timeLimit(-1);
        std::string cmd;
        std::thread t([&] { cmd = cp->getCommand(TextIO::readFEN(TextIO::startPosFEN), false, {}); });
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        cp->timeLimit(0);
        t.join();
        Position p = TextIO::readFEN(TextIO::startPosFEN);
        EXPECT_TRUE(TextIO::stringToMove(p, cmd)) << cmd;
    }
}
