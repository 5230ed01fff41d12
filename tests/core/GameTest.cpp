/*
 * Drives Game through its text commands and checks the state, printed text, move list and players'
 * sides that follow. Most tests share a fixture that feeds strings to processString, captures what
 * is printed and reads the position back as FEN, while fake players record the settings passed on
 * to them. Steps within a test build on each other, so their order matters; "new" or "setpos"
 * starts a fresh game. The later tests put a recording console layer on Game, run HumanPlayer on
 * string streams, and play the same steps as text and as typed calls to compare the two games.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chess/board/TextIO.hpp"
#include "chess/console/HumanPlayer.hpp"
#include "chess/game/Game.hpp"

using namespace chess;

namespace {

// A player that records the settings it is given.
class FakePlayer : public Player {
public:
    explicit FakePlayer(bool human) : human(human) {}
    void useBook(bool on) override { bookCalls.push_back(on); }
    void timeLimit(int millis) override { timeCalls.push_back(millis); }
    bool isHumanPlayer() const override { return human; }
    std::string getCommand(Position, bool, const std::vector<Position>&) override { return "quit"; }

    // Tells the two fakes apart: the tests on sides expect Game to seat the player answering true
    // here by the side to move.
    bool human;
    // One entry per call, in call order, so a test sees both the values passed on and that a
    // refused command passed on nothing.
    std::vector<bool> bookCalls;
    std::vector<int> timeCalls;
};

// googletest builds a new fixture object for each test, so moves, outcomes and recorded calls do
// not carry over from one test to the next.
class GameTest : public testing::Test {
protected:
    // The fixture keeps its own pointers to both players, so tests can compare them with
    // game.whitePlayer by identity and read the recorded calls.
    std::shared_ptr<FakePlayer> person = std::make_shared<FakePlayer>(true);
    std::shared_ptr<FakePlayer> computer = std::make_shared<FakePlayer>(false);
    // Must stay declared after the two players: members are initialised in declaration order, and
    // this initialiser reads both pointers.
    Game game{person, computer};

    // Each command must be accepted. A failed ASSERT leaves only this helper: the remaining
    // commands are skipped, but the calling test carries on.
    void play(const std::vector<std::string>& cmds) {
        for (const std::string& c : cmds)
            ASSERT_TRUE(game.processString(c)) << c;
    }
    // Runs one command and returns what it printed.
    std::string output(const std::string& cmd, bool* result = nullptr) {
        // googletest allows one stdout capture at a time, so it is opened and closed around this
        // single command.
        testing::internal::CaptureStdout();
        const bool r = game.processString(cmd);
        // The result pointer is optional; callers that pass none check the text alone and learn
        // nothing about acceptance.
        if (result)
            *result = r;
        return testing::internal::GetCapturedStdout();
    }
    std::string fen() const { return TextIO::toFEN(game.pos); }
};

} // namespace

TEST_F(GameTest, NewGame) {
    EXPECT_EQ(game.getGameState(), Game::ALIVE);
    EXPECT_EQ(game.getGameStateString(), "");
    EXPECT_EQ(game.getMoveListString(false), "");
    EXPECT_EQ(game.getMoveListString(true), "");
    EXPECT_EQ(output("undo"), "Nothing to undo\n");
    EXPECT_EQ(output("redo"), "Nothing to redo\n");
    EXPECT_EQ(fen(), TextIO::startPosFEN);
    EXPECT_EQ(game.whitePlayer, person);
}

// The flag picks the layout: false gives a table with one line per full move, true gives running
// text on one line.
TEST_F(GameTest, MoveListLayouts) {
    play({"e4", "e5", "Nf3"});
    // A move still without its reply gets columns of 8, not 10.
    EXPECT_EQ(game.getMoveListString(false),
              "  1.  e4         e5        \n"
              "  2.  Nf3              \n");
    // Two blanks end the text: one follows Nf3, the other follows the empty place of Black's
    // reply.
    EXPECT_EQ(game.getMoveListString(true), "1. e4 e5 2. Nf3  ");
    play({"Nc6"});
    EXPECT_EQ(game.getMoveListString(false),
              "  1.  e4         e5        \n"
              "  2.  Nf3        Nc6       \n");
    // The list follows currentMove, not the moves that could be redone.
    play({"undo", "undo"});
    // Four half-moves less two undos leave currentMove at 2, so only e4 and e5 are listed although
    // Nf3 and Nc6 can still be redone.
    EXPECT_EQ(game.getMoveListString(true), "1. e4 e5 ");
}

// With Black to move first, dots fill White's place in move 1. Black's e5 completes that move, so
// Nf3, the second half-move played, is already numbered 2.
TEST_F(GameTest, BlackFirstMoveShowsDots) {
    play({"setpos rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "e5"});
    EXPECT_EQ(game.getMoveListString(false), "  1.  ...        e5        \n");
    EXPECT_EQ(game.getMoveListString(true), "1. ... e5 ");
    play({"Nf3"});
    EXPECT_EQ(game.getMoveListString(true), "1. ... e5 2. Nf3  ");
    EXPECT_EQ(game.getMoveListString(false),
              "  1.  ...        e5        \n"
              "  2.  Nf3              \n");
}

TEST_F(GameTest, DrawOfferAndAcceptance) {
    play({"draw offer e4"});
    EXPECT_TRUE(game.haveDrawOffer());
    // The offer travelled with e4 and is now stored with that move, so nothing is left waiting for
    // a later one.
    EXPECT_FALSE(game.pendingDrawOffer);
    EXPECT_EQ(game.getMoveListString(true), "1. e4 (d)  ");
    EXPECT_EQ(game.getMoveListString(false), "  1.  e4 (d)           \n");
    play({"draw accept"});
    EXPECT_EQ(game.getGameState(), Game::DRAW_AGREE);
    EXPECT_EQ(game.getGameStateString(), "Game over, draw by agreement!");
    EXPECT_EQ(game.getMoveListString(true), "1. e4 (d)  1/2-1/2");
    EXPECT_EQ(game.getMoveListString(false),
              "  1.  e4 (d)           \n"
              "1/2-1/2\n");
    EXPECT_FALSE(game.processString("e5"));

    // Once the opponent has moved, the offer has lapsed.
    play({"new", "draw offer e4", "e5", "draw accept"});
    // play also asserts that "draw accept" was accepted as a command, so a lapsed offer shows only
    // in the unchanged state, not in the return value.
    EXPECT_EQ(game.getGameState(), Game::ALIVE);
    // The (d) mark records that e4 carried an offer; it stays in the list after the offer has
    // lapsed.
    EXPECT_EQ(game.getMoveListString(true), "1. e4 (d) e5 ");

    // An offer with an illegal move stays pending for the next move.
    play({"new", "draw offer e5"});
    // White cannot play e5 from the initial position, so no move is made, yet the command itself
    // still counts as handled.
    EXPECT_EQ(game.currentMove, 0);
    EXPECT_TRUE(game.pendingDrawOffer);
    play({"d4"});
    EXPECT_TRUE(game.haveDrawOffer());
    EXPECT_FALSE(game.pendingDrawOffer);
}

TEST_F(GameTest, FoolsMate) {
    play({"f3", "e5", "g4", "Qh4#"});
    EXPECT_EQ(game.getGameState(), Game::BLACK_MATE);
    EXPECT_EQ(game.getGameStateString(), "Game over, black mates!");
    EXPECT_EQ(game.getMoveListString(true), "1. f3 e5 2. g4 Qh4# 0-1");
    EXPECT_EQ(game.getMoveListString(false),
              "  1.  f3         e5        \n"
              "  2.  g4         Qh4#      \n"
              "0-1\n");
    // No moves after the end; draw and resign commands do nothing.
    EXPECT_FALSE(game.processString("Kf2"));
    // True here means the text was recognised as a command, not that it had an effect; the stored
    // states below remain ALIVE.
    EXPECT_TRUE(game.processString("resign"));
    EXPECT_TRUE(game.processString("draw rep"));
    EXPECT_EQ(game.resignState, Game::ALIVE);
    EXPECT_EQ(game.drawState, Game::ALIVE);
    // A mate outranks stored outcomes.
    game.resignState = Game::RESIGN_BLACK;
    EXPECT_EQ(game.getGameState(), Game::BLACK_MATE);
    // ALIVE after this needs two things: the mate is off the board, and undo has cleared the
    // RESIGN_BLACK stored by hand above.
    play({"undo"});
    EXPECT_EQ(game.getGameState(), Game::ALIVE);
}

// Writes the stored outcomes directly so that several hold at once. The order that results is the
// position itself first, then a resignation, then an agreed or claimed draw.
TEST_F(GameTest, StoredOutcomesPrecedence) {
    game.drawState = Game::DRAW_REP;
    EXPECT_EQ(game.getGameState(), Game::DRAW_REP);
    game.resignState = Game::RESIGN_WHITE;
    EXPECT_EQ(game.getGameState(), Game::RESIGN_WHITE);
    // RESIGN_WHITE means White resigned, so the result is a win for Black, written even though no
    // move was played.
    EXPECT_EQ(game.getMoveListString(true), "0-1");
    // A dead position outranks a resignation.
    play({"setpos 4k3/8/8/8/8/8/8/4K3 w - - 0 1"});
    // Set after setpos, so the check does not depend on what setpos does with stored outcomes.
    game.resignState = Game::RESIGN_WHITE;
    EXPECT_EQ(game.getGameState(), Game::DRAW_NO_MATE);
}

TEST_F(GameTest, DeadPositionsAndStalemate) {
    struct Case {
        const char* fen;
        Game::GameState state;
    };
    // The draws are bare kings, a single minor piece, or bishops all on squares of one colour. The
    // ALIVE rows lie just beyond: bishops on both colours, two minor pieces of other kinds, a pawn
    // or a rook. The stalemate rows name the side that cannot move.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", Game::DRAW_NO_MATE},
        {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", Game::DRAW_NO_MATE},
        {"4k3/8/8/8/8/8/8/1N2K3 b - - 0 1", Game::DRAW_NO_MATE},
        {"4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", Game::DRAW_NO_MATE},    // c1, f8: both dark
        {"4k2b/8/8/8/8/2B5/1B6/B3K3 w - - 0 1", Game::DRAW_NO_MATE}, // a1 b2 c3 h8: all dark
        {"4k3/8/8/8/8/8/8/2B2BK1 w - - 0 1", Game::ALIVE},           // c1 dark, f1 light
        {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", Game::ALIVE},          // c1 dark, c8 light
        {"4k3/8/8/8/8/8/8/1N1NK3 w - - 0 1", Game::ALIVE},           // two knights
        {"4k3/8/8/8/8/8/8/1N1BK3 w - - 0 1", Game::ALIVE},
        {"4kn2/8/8/8/8/8/8/2B1K3 w - - 0 1", Game::ALIVE},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", Game::ALIVE},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", Game::ALIVE},
        {"7k/8/8/8/8/8/5q2/7K w - - 0 1", Game::WHITE_STALEMATE},
        {"7k/5Q2/8/8/8/8/8/7K b - - 0 1", Game::BLACK_STALEMATE},
        {"7k/8/8/8/8/8/8/6BK b - - 0 1", Game::DRAW_NO_MATE},
    };
    for (const Case& c : cases) {
        play({std::string("setpos ") + c.fen});
        // Reading the position back first makes sure the state below is judged on the intended
        // board; a misread FEN stops the test here.
        ASSERT_EQ(fen(), c.fen);
        EXPECT_EQ(game.getGameState(), c.state) << c.fen;
    }
    play({"setpos 7k/8/8/8/8/8/5q2/7K w - - 0 1"});
    EXPECT_EQ(game.getGameStateString(), "Game over, draw by stalemate!");
    // With no moves in the list, the result line is all that is printed.
    EXPECT_EQ(game.getMoveListString(false), "1/2-1/2\n");
    play({"setpos 4k3/8/8/8/8/8/8/4K3 w - - 0 1"});
    EXPECT_EQ(game.getGameStateString(), "Game over, draw by impossibility of mate!");
}

// "resign" acts for the side to move. After e4 that is Black; the undo takes back e4 along with
// the resignation, so the second "resign" is White's.
TEST_F(GameTest, ResignAndUndo) {
    play({"e4", "resign"});
    EXPECT_EQ(game.getGameState(), Game::RESIGN_BLACK);
    EXPECT_EQ(game.getGameStateString(), "Game over, black resigns!");
    EXPECT_EQ(game.getMoveListString(false),
              "  1.  e4               \n"
              "1-0\n");
    EXPECT_FALSE(game.processString("e5"));
    play({"undo"});
    EXPECT_EQ(game.getGameState(), Game::ALIVE);
    play({"resign"});
    EXPECT_EQ(game.getGameStateString(), "Game over, white resigns!");
    // Redo keeps the stored outcome.
    play({"redo"});
    EXPECT_EQ(game.getGameState(), Game::RESIGN_WHITE);
}

TEST_F(GameTest, RepetitionClaims) {
    // The initial position stands at plies 0 and 4, and Ng8 would bring it back at ply 8, the
    // third time. The position after the seventh move occurred before only at ply 3, so it stands
    // for the second time.
    const std::vector<std::string> moves = {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1"};
    play(moves);
    // Naming Ng8: the position after it occurs for the third time. The
    // claimed move is not played.
    play({"draw rep Ng8"});
    EXPECT_EQ(game.getGameState(), Game::DRAW_REP);
    EXPECT_EQ(game.getGameStateString(), "Game over, draw by repetition!");
    EXPECT_EQ(game.currentMove, 7);
    // The result with its line break is 8 characters long, so this compares just the end of the
    // table.
    EXPECT_EQ(game.getMoveListString(false).substr(game.getMoveListString(false).size() - 8), "1/2-1/2\n");

    // Without the move the current position has occurred only twice: the
    // claim becomes an offer that the next move carries.
    play({"new"});
    play(moves);
    play({"draw rep"});
    EXPECT_EQ(game.getGameState(), Game::ALIVE);
    EXPECT_TRUE(game.pendingDrawOffer);
    EXPECT_EQ(game.currentMove, 7);
    play({"Ng8"});
    EXPECT_TRUE(game.haveDrawOffer());

    // An invalid claim naming a move plays it, with the offer.
    play({"new"});
    play(moves);
    // Nc6 leads to a position that has not occurred before, so the claim fails and the move is
    // played instead.
    play({"draw rep Nc6"});
    EXPECT_EQ(game.getGameState(), Game::ALIVE);
    EXPECT_EQ(game.currentMove, 8);
    EXPECT_TRUE(game.haveDrawOffer());
    EXPECT_FALSE(game.pendingDrawOffer);
}

TEST_F(GameTest, FiftyMoveClaims) {
    // Holds the whole command, not a bare FEN. The clock stands at 99 half-moves, one short of the
    // 100 a claim needs.
    const std::string fen99 = "setpos 4k3/8/8/8/8/8/4P3/4K2R w - - 99 80";
    // Rh2 is neither a pawn move nor a capture, so it would bring the clock to 100. The claim
    // holds and, as with repetition, the named move is not played: currentMove stays 0.
    play({fen99, "draw 50 Rh2"});
    EXPECT_EQ(game.getGameState(), Game::DRAW_50);
    EXPECT_EQ(game.getGameStateString(), "Game over, draw by 50 move rule!");
    EXPECT_EQ(game.currentMove, 0);

    // A pawn move resets the clock: never a valid claim; the move is played
    // with a draw offer.
    play({fen99, "draw 50 e3"});
    EXPECT_EQ(game.getGameState(), Game::ALIVE);
    EXPECT_EQ(game.currentMove, 1);
    EXPECT_TRUE(game.haveDrawOffer());

    // Without a move the clock counts as it stands, 99, so the claim turns into a pending offer.
    // At 100, below, the same text ends the game.
    play({fen99, "draw 50"});
    EXPECT_EQ(game.getGameState(), Game::ALIVE);
    EXPECT_TRUE(game.pendingDrawOffer);

    play({"setpos 4k3/8/8/8/8/8/4P3/4K2R w - - 100 80", "draw 50"});
    EXPECT_EQ(game.getGameState(), Game::DRAW_50);
}

TEST_F(GameTest, UndoRedoAndDiscardedTail) {
    play({"e4", "e5", "Nf3"});
    const std::string afterNf3 = fen();
    play({"undo", "undo"});
    EXPECT_EQ(game.currentMove, 1);
    // Undo only moves currentMove back; the move list keeps its full length so that redo can step
    // forward again.
    EXPECT_EQ(game.moveList.size(), 3u);
    play({"redo", "redo"});
    EXPECT_EQ(fen(), afterNf3);
    EXPECT_EQ(output("redo"), "Nothing to redo\n");

    // A new move after undo drops the moves that could have been redone.
    play({"undo", "undo", "c5"});
    // With currentMove at 1, c5 takes the place of e5 and Nf3 is dropped: two entries remain. The
    // three lists hold one entry per half-move and have to be cut together, or their indexes would
    // no longer match.
    EXPECT_EQ(game.moveList.size(), 2u);
    EXPECT_EQ(game.uiInfoList.size(), 2u);
    EXPECT_EQ(game.drawOfferList.size(), 2u);
    EXPECT_EQ(output("redo"), "Nothing to redo\n");
    EXPECT_EQ(game.getMoveListString(true), "1. e4 c5 ");
}

TEST_F(GameTest, SetPosition) {
    // Black to move, a lone castling right and non-zero counters make sure that each FEN field is
    // taken over, not just the pieces.
    play({"e4", "setpos 4k3/8/8/8/8/8/4P3/4K2R b K - 3 40"});
    EXPECT_EQ(fen(), "4k3/8/8/8/8/8/4P3/4K2R b K - 3 40");
    EXPECT_EQ(game.currentMove, 0);
    EXPECT_TRUE(game.moveList.empty());
    EXPECT_EQ(output("undo"), "Nothing to undo\n");
    // The side to move is given to the person.
    EXPECT_EQ(game.blackPlayer, person);

    const std::string before = fen();
    // The reader's reason follows the rejected text in parentheses. A bad FEN must leave the
    // current game alone, which the comparison with the saved position confirms.
    EXPECT_EQ(output("setpos nonsense"), "Invalid FEN: nonsense (Too few spaces)\n");
    EXPECT_EQ(output("setpos 4k3/8/8/8/8/8/8/4K3 w - - x 1"), "Invalid FEN: 4k3/8/8/8/8/8/8/4K3 w - - x 1 (x)\n");
    EXPECT_EQ(fen(), before);
}

TEST_F(GameTest, PlayersFollowTheSideToMove) {
    // The constructor hands white to the person even when given the other way.
    Game g(computer, person);
    EXPECT_EQ(g.whitePlayer, person);
    EXPECT_EQ(g.blackPlayer, computer);
    // "go" gives the side to move to the computer, here White. "swap" then returns White to the
    // person, undo exchanges the sides once more, and "new" puts the person back on White.
    ASSERT_TRUE(g.processString("go"));
    EXPECT_EQ(g.whitePlayer, computer);
    ASSERT_TRUE(g.processString("e4"));
    ASSERT_TRUE(g.processString("swap"));
    EXPECT_EQ(g.whitePlayer, person);
    // Undo swaps, so the person plays the side whose move was taken back.
    ASSERT_TRUE(g.processString("undo"));
    EXPECT_EQ(g.whitePlayer, computer);
    ASSERT_TRUE(g.processString("new"));
    EXPECT_EQ(g.whitePlayer, person);
}

TEST_F(GameTest, BookAndTimeCommands) {
    // Starts as true so that the false checked below can only come from the command.
    bool result = true;
    EXPECT_EQ(output("book", &result), "");
    EXPECT_FALSE(result);
    EXPECT_FALSE(game.processString("book maybe"));
    EXPECT_TRUE(game.processString("book off"));
    EXPECT_TRUE(game.processString("book on"));
    // Exactly two entries: the bare "book" and "book maybe" reached neither player, while "off"
    // and "on" reached both.
    EXPECT_EQ(person->bookCalls, (std::vector<bool>{false, true}));
    EXPECT_EQ(computer->bookCalls, (std::vector<bool>{false, true}));

    EXPECT_TRUE(game.processString("time 1000"));
    EXPECT_EQ(computer->timeCalls, std::vector<int>{1000});
    EXPECT_EQ(person->timeCalls, std::vector<int>{1000});
    EXPECT_EQ(output("time abc", &result), "Number format exception: abc\n");
    EXPECT_FALSE(result);
    // Still one entry, so the unreadable number was rejected before any time limit was passed on.
    EXPECT_EQ(computer->timeCalls.size(), 1u);
    EXPECT_EQ(game.currentMove, 0);
}

TEST_F(GameTest, TextThatIsNeitherCommandNorMove) {
    // "New" fails because commands are case-sensitive, and e5 because it is White's turn. "list",
    // "help" and "getpos" are refused by a plain Game; they need a console layer such as
    // ConsoleGame below.
    for (const char* text : {"", "xyz", "e5", "New", "draw", "draw nothing", "setpos", "list", "help", "getpos"})
        EXPECT_FALSE(game.processString(text)) << text;
    EXPECT_EQ(game.currentMove, 0);
    EXPECT_FALSE(game.pendingDrawOffer);
}

TEST_F(GameTest, HistoryBackToLastIrreversibleMove) {
    play({"e4", "Nf6", "Nf3", "Ng8"});
    const std::vector<Position> h = game.getHistory();
    // The clocks after the four moves are 0, 1, 2 and 3. The history holds the first three
    // positions: the current one is left out, and the initial one cannot recur after the pawn move
    // e4.
    ASSERT_EQ(h.size(), 3u);
    Position p = TextIO::readFEN(TextIO::startPosFEN);
    UndoInfo ui;
    p.makeMove(game.moveList[0], ui);
    EXPECT_EQ(h[0], p);
    EXPECT_EQ(h[0].halfMoveClock, 0);
    EXPECT_EQ(h[2].halfMoveClock, 2);
    // History and move list work on copies.
    EXPECT_EQ(game.pos.halfMoveClock, 3);
    EXPECT_EQ(game.getHistory().size(), 3u);

    play({"new"});
    EXPECT_TRUE(game.getHistory().empty());
    play({"e4"});
    // The pawn move has just reset the clock, so no earlier position can come back.
    EXPECT_TRUE(game.getHistory().empty());
}

namespace {

// A console layer on top of Game, as the text console installs one.
class ConsoleGame : public Game {
public:
    using Game::Game;
    // One "name:argument" entry for each command that reached this layer, in order.
    std::vector<std::string> calls;

protected:
    // The return value becomes the result of processString. TESTSUITE alone answers false, so the
    // test can see that a refusal is passed through as well.
    bool consoleCommand(ConsoleCommand cmd, const std::string& argument) override {
        // Indexed by the enum value, so the order must match ConsoleCommand; a value added in the
        // middle would shift the names after it.
        static const char* names[] = {"list", "getpos",    "testsuite", "uci",        "threads",
                                      "elo",  "book file", "help",      "evaluation", "search"};
        calls.push_back(std::string(names[static_cast<int>(cmd)]) + ":" + argument);
        return cmd != ConsoleCommand::TESTSUITE;
    }
};

} // namespace

TEST(GameConsole, ConsoleCommandsReachTheConsoleLayer) {
    ConsoleGame g(std::make_shared<FakePlayer>(true), std::make_shared<FakePlayer>(false));
    EXPECT_TRUE(g.processString("list"));
    EXPECT_TRUE(g.processString("getpos"));
    EXPECT_TRUE(g.processString("help"));
    EXPECT_TRUE(g.processString("uci"));
    EXPECT_TRUE(g.processString("threads 4"));
    EXPECT_FALSE(g.processString("threads")); // no argument: not the command
    EXPECT_TRUE(g.processString("elo off"));
    EXPECT_TRUE(g.processString("search strong"));
    EXPECT_FALSE(g.processString("search")); // no argument: not the command
    EXPECT_FALSE(g.processString("testsuite suite.epd 1000"));
    EXPECT_FALSE(g.processString("testsuite")); // no argument: not the command
    EXPECT_FALSE(g.processString("list all"));
    // The file name is everything after "book file ", spaces and case kept.
    EXPECT_TRUE(g.processString("book file /My Books/a.bin"));
    EXPECT_TRUE(g.processString("book file"));
    EXPECT_TRUE(g.processString("evaluation neural"));
    // "testsuite" is listed although it returned false, because it did reach the layer; the bare
    // "threads", "search" and "testsuite" and "list all" are missing because they did not.
    // Commands that take no argument hand over their own text, while a bare "book file" hands over
    // an empty one.
    EXPECT_EQ(g.calls, (std::vector<std::string>{"list:list", "getpos:getpos", "help:help", "uci:uci", "threads:4",
                                                 "elo:off", "search:strong", "testsuite:suite.epd 1000",
                                                 "book file:/My Books/a.bin", "book file:", "evaluation:neural"}));
}

TEST(HumanPlayer, ReadsLinesAndRepeatsTheLastOne) {
    std::istringstream in("\ne4\n\n Nf3 \nswap\n");
    std::ostringstream out;
    HumanPlayer p(in, out);
    EXPECT_TRUE(p.isHumanPlayer());
    Position pos = TextIO::readFEN(TextIO::startPosFEN);
    const std::vector<Position> none;
    // The first line is empty and there is no earlier command to repeat, so the empty text itself
    // comes back. The third line, also empty, repeats e4.
    EXPECT_EQ(p.getCommand(pos, false, none), "");
    EXPECT_EQ(p.getCommand(pos, false, none), "e4");
    EXPECT_EQ(p.getCommand(pos, false, none), "e4");
    // Blanks around the text are kept; the reader does not trim them.
    EXPECT_EQ(p.getCommand(pos, false, none), " Nf3 ");
    pos.setWhiteMove(false);
    // The prompt names the side from the position, so it changes to black after setWhiteMove;
    // passing true for the flag does not alter it.
    EXPECT_EQ(p.getCommand(pos, true, none), "swap");
    // The input is used up: the end reads as "quit", on repeated calls too, and not as an empty
    // line that would repeat "swap".
    EXPECT_EQ(p.getCommand(pos, false, none), "quit");
    EXPECT_EQ(p.getCommand(pos, false, none), "quit");
    EXPECT_EQ(out.str(),
              "Enter move (white):Enter move (white):Enter move (white):Enter move (white):"
              "Enter move (black):Enter move (black):Enter move (black):");
}

// The typed operations the window uses end where the console's texts end:
// each case runs the same steps once as text and once typed, and the two
// games must agree on moves, position, state and the players' sides.
TEST(GameTyped, OperationsAgreeWithTheirTexts) {
    using Step = std::pair<std::string, std::function<bool(Game&)>>;
    // The text is parsed against a copy of the current position. Text that is no legal move there
    // gives false without calling playMove, matching the refusal of the text form.
    const auto move = [](const char* text) {
        return Step{text, [text](Game& g) {
                        Position p(g.pos);
                        const std::optional<Move> m = TextIO::stringToMove(p, text);
                        return m && g.playMove(*m);
                    }};
    };
    // The text command counts as handled even with nothing to undo, so the typed result is
    // replaced by true; redo and accept do the same.
    const Step undo{"undo", [](Game& g) { return g.takeBack() || true; }};
    const Step redo{"redo", [](Game& g) { return g.replay() || true; }};
    const Step resign{"resign", [](Game& g) {
                          g.resign(g.pos.whiteMove);
                          return true;
                      }};
    const Step offer{"draw offer ", [](Game& g) {
                         g.offerDraw();
                         return true;
                     }};
    const Step accept{"draw accept", [](Game& g) { return g.acceptDraw() || true; }};
    // A failed text claim becomes a draw offer. The typed claimDraw only reports failure, so the
    // step makes the offer itself, and the comma expression then yields true.
    const Step claimRep{"draw rep", [](Game& g) { return g.claimDraw(true) || (g.offerDraw(), true); }};
    const Step claim50{"draw 50", [](Game& g) { return g.claimDraw(false) || (g.offerDraw(), true); }};
    struct Case {
        const char* name;
        const char* fen; // "" the initial position
        std::vector<Step> steps;
    };
    // The first case ends with e4 d5: one redo restores e4, and d5 then displaces e5. In "fifty
    // moves too early" the clock is 98, so the claim becomes an offer that Ra2 carries.
    const Case cases[] = {
        {"moves, undo, redo", "", {move("e4"), move("e5"), undo, undo, redo, move("d5")}},
        {"nothing to undo or redo", "", {undo, redo, move("Nf3")}},
        {"resign", "", {move("e4"), resign}},
        {"resign then undo", "", {move("e4"), resign, undo}},
        {"draw offered and accepted", "", {offer, move("e4"), accept}},
        {"accepted without an offer", "", {move("e4"), accept}},
        {"repetition claimed",
         "",
         {move("Nf3"), move("Nf6"), move("Ng1"), move("Ng8"), move("Nf3"), move("Nf6"), move("Ng1"), move("Ng8"),
          claimRep}},
        {"repetition claimed too early", "", {move("Nf3"), move("Nf6"), claimRep, move("Ng1")}},
        {"fifty moves", "4k3/8/8/8/8/8/8/R3K3 b - - 100 80", {claim50}},
        {"fifty moves too early", "4k3/8/8/8/8/8/8/R3K3 w - - 98 80", {claim50, move("Ra2")}},
        {"no move after the end", "", {move("f3"), move("e5"), move("g4"), move("Qh4#"), move("a3")}},
    };
    for (const Case& c : cases) {
        auto people = std::make_shared<FakePlayer>(true);
        auto machine = std::make_shared<FakePlayer>(false);
        // Both games share the same two player objects, so the final check can compare whitePlayer
        // by pointer.
        Game text(people, machine);
        Game typed(people, machine);
        if (*c.fen) {
            ASSERT_TRUE(text.processString(std::string("setpos ") + c.fen));
            typed.newGame(TextIO::readFEN(c.fen), false);
        }
        for (const Step& s : c.steps) {
            // Captured only to keep messages such as "Nothing to undo" out of the test output; the
            // text is not compared here.
            testing::internal::CaptureStdout();
            const bool byText = text.processString(s.first);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(s.second(typed), byText) << c.name << ": " << s.first;
        }
        EXPECT_EQ(typed.moveList, text.moveList) << c.name;
        EXPECT_EQ(typed.currentMove, text.currentMove) << c.name;
        EXPECT_EQ(typed.drawOfferList, text.drawOfferList) << c.name;
        EXPECT_EQ(typed.pendingDrawOffer, text.pendingDrawOffer) << c.name;
        EXPECT_TRUE(typed.pos.equals(text.pos)) << c.name;
        EXPECT_EQ(typed.getGameState(), text.getGameState()) << c.name;
        EXPECT_EQ(typed.getMoveListString(false), text.getMoveListString(false)) << c.name;
        EXPECT_EQ(typed.whitePlayer, text.whitePlayer) << c.name;
    }
}

// setLine puts a game on a line of a record: the moves played up to a ply
// and the rest to be replayed; an illegal line changes nothing.
TEST(GameTyped, SetLinePlaysAndLeavesTheRestToReplay) {
    Game g(nullptr, nullptr);
    const Position start = TextIO::readFEN(TextIO::startPosFEN);
    std::vector<Move> line;
    Position p(start);
    for (const char* text : {"e4", "e5", "Nf3", "Nc6"}) {
        // The dereference relies on each text being legal in p, which is why p is advanced after
        // every move.
        const Move m = *TextIO::stringToMove(p, text);
        line.push_back(m);
        UndoInfo ui;
        p.makeMove(m, ui);
    }
    // The last argument is the number of half-moves to play: e4 and e5 reach the board, while Nf3
    // and Nc6 stay in the list for the two replay calls.
    ASSERT_TRUE(g.setLine(start, false, line, 2));
    EXPECT_EQ(g.currentMove, 2);
    EXPECT_EQ(g.moveList, line);
    EXPECT_EQ(TextIO::toFEN(g.pos), "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
    ASSERT_TRUE(g.replay());
    ASSERT_TRUE(g.replay());
    EXPECT_TRUE(g.pos.equals(p));
    EXPECT_FALSE(g.replay());
    std::vector<Move> bad = line;
    // Puts Black's e5 first, which White cannot play. The refused call must leave both the final
    // position and the old move list as they were.
    std::swap(bad[0], bad[1]);
    EXPECT_FALSE(g.setLine(start, false, bad, 4));
    EXPECT_TRUE(g.pos.equals(p));
    EXPECT_EQ(g.moveList, line);
}
