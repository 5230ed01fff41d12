// The controller without a window: a view of the test's own records what it
// is told. And the background search every search of the window runs on:
// answers arrive on the event thread, a stop drops them.
#include <QApplication>
#include <QElapsedTimer>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "chess/board/MoveGen.hpp"
#include "chess/board/Piece.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/game/Pgn.hpp"
#include "gui/BackgroundSearch.hpp"
#include "gui/ChessController.hpp"
#include "gui/GameView.hpp"
#include "tests/support/GuiEvents.hpp"

using chess::Move;
using chess::MoveGen;
using chess::Position;
using chess::TextIO;
using gui::BackgroundSearch;
using gui::ChessController;

namespace {

struct RecordingView : gui::GameView {
    std::string status, extras, thinking, computerLine, gameOver;
    std::vector<std::string> moves;
    int shown = -1;
    Position board;
    std::optional<Move> lastMove;
    // Starts at -2 because -1 is the value the test expects for no selection: a controller that
    // never called setSelection would fail that check.
    int selection = -2;
    // Tells whether eval counts: clearEvaluation resets only this flag and leaves the old number
    // in eval.
    bool hasEval = false;
    int eval = 0;
    int seconds = 0;
    bool thinkingOn = true;
    int promotionsAsked = 0;
    std::optional<int> promotionAnswer = 0;
    std::vector<bool> movesMade; // computer or not, in order

    void showStatus(const std::string& s, const std::string& e) override {
        status = s;
        extras = e;
    }
    void showMoves(const std::vector<std::string>& san, int, bool, int, int shownPly) override {
        moves = san;
        shown = shownPly;
    }
    void showThinkingText(const std::string& t) override { thinking = t; }
    void showAnalysis(bool on, const std::vector<gui::AnalysisLine>& l) override {
        analysisOn = on;
        analysis = l;
    }
    void showScores(const std::vector<std::optional<int>>& s, int) override { scores = s; }
    bool analysisOn = false;
    std::vector<gui::AnalysisLine> analysis;
    std::vector<std::optional<int>> scores;
    void showComputerLine(const std::string& l) override { computerLine = l; }
    void showPosition(const Position& p, const std::optional<Move>& last, const std::optional<Move>&) override {
        board = p;
        lastMove = last;
    }
    void setSelection(int square) override { selection = square; }
    void moveMade(const Move&, bool computer) override { movesMade.push_back(computer); }
    void showEvaluation(int white, bool) override {
        hasEval = true;
        eval = white;
    }
    void clearEvaluation() override { hasEval = false; }
    void showGameOver(const std::string& text, bool) override { gameOver = text; }
    void hideGameOver() override { gameOver.clear(); }
    void updateActions() override {}
    void updateClocks() override {}
    void setColourButtons(bool) override {}
    bool thinkingShown() const override { return thinkingOn; }
    int thinkingTimeSeconds() const override { return seconds; }
    std::optional<int> choosePromotion(int, bool) override {
        promotionsAsked++;
        return promotionAnswer;
    }
    int treesShown = 0;
    chess::GameTree::NodeId treeCursor = -1;
    void showTree(const chess::GameTree& tree) override {
        treesShown++;
        treeCursor = tree.cursor();
    }
    int variationsAsked = 0;
    std::optional<bool> variationAnswer;
    std::optional<bool> askVariationOrTakeBack() override {
        variationsAsked++;
        return variationAnswer;
    }
};

// Parses on a copy because pos is const. The result is dereferenced unchecked, so text must be a
// move that can be played in pos.
Move moveOf(const Position& pos, const char* text) {
    Position p(pos);
    return *TextIO::stringToMove(p, text);
}

// The moves as text, one after the other, through the board's path.
void play(ChessController& ctrl, std::initializer_list<const char*> moves) {
    for (const char* text : moves)
        ctrl.humanMove(moveOf(ctrl.shownPosition(), text));
}

std::string oneLine(std::string pgn) {
    std::replace(pgn.begin(), pgn.end(), '\n', ' ');
    return pgn;
}

// The controller of a game between two people (no computer to wait for).
struct TwoPeople {
    RecordingView view;
    ChessController ctrl{view};
    TwoPeople() {
        ctrl.initGame();
        ChessController::Setup s;
        s.mode = ChessController::Mode::HumanHuman;
        ctrl.newGame(s);
    }
};

// A game of 41 moves (81 plies) that the rules do not end, made up of
// legal moves chosen by a fixed rule.
chess::Pgn::Record longGame() {
    chess::Pgn::Record r;
    r.start = TextIO::readFEN(TextIO::startPosFEN);
    r.setTag("Event", "Long");
    r.result = "1-0";
    chess::Game g(nullptr, nullptr);
    for (int ply = 0; ply < 81; ply++) {
        Position p(g.pos);
        const chess::MoveList legal = chess::MoveGen::legalMoves(p);
        for (int k = 0; k < legal.size; k++) {
            const Move m = legal[(ply * 7 + k * 3 + 1) % legal.size];
            g.playMove(m);
            if (g.getGameState() == chess::Game::ALIVE && MoveGen::legalMoves(g.pos).size > 0)
                break;
            g.takeBack();
        }
        r.moves.push_back(g.moveList.back());
    }
    return r;
}

} // namespace

TEST(ControllerView, AGameIsShownThroughTheView) {
    RecordingView view;
    ChessController ctrl(view);
    ctrl.initGame();
    EXPECT_EQ(view.status, "White's move");
    EXPECT_TRUE(view.moves.empty());
    EXPECT_TRUE(view.board.equals(TextIO::readFEN(TextIO::startPosFEN)));

    ctrl.getComputerPlayer().useBook(false); // a search, so that there is a score
    ctrl.humanMove(moveOf(ctrl.getGame().pos, "e4"));
    // No event has been processed since humanMove, so the computer's reply cannot have arrived yet
    // and these checks see the state in between.
    EXPECT_EQ(view.status, "Black's move");
    EXPECT_NE(view.extras.find("Computer is thinking"), std::string::npos) << view.extras;
    EXPECT_EQ(view.moves, std::vector<std::string>{"e4"});
    EXPECT_EQ(view.selection, -1);
    ASSERT_TRUE(waitFor([&] { return !ctrl.computerThinking(); }));
    EXPECT_EQ(view.status, "White's move");
    EXPECT_EQ(view.extras, "");
    ASSERT_EQ(view.moves.size(), 2u);
    EXPECT_EQ(view.lastMove, ctrl.getGame().moveList[1]);
    // One entry for two moves: the person's e4 is not reported through moveMade, only the
    // computer's reply is.
    EXPECT_EQ(view.movesMade, (std::vector<bool>{true}));
    EXPECT_TRUE(view.hasEval);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(view.computerLine.rfind("Computer: ", 0), 0u) << view.computerLine;
    EXPECT_FALSE(view.thinking.empty());
    view.thinkingOn = false;
    // Makes the controller read thinkingShown again; changing the flag alone tells it nothing.
    ctrl.setMoveList();
    EXPECT_EQ(view.thinking, "");

    // A browse and the promotion question go through the view too.
    ctrl.showPly(1);
    EXPECT_EQ(view.shown, 1);
    EXPECT_NE(view.extras.find("Showing move 1. e4"), std::string::npos) << view.extras;
    ctrl.setHumanWhite(true);
    ASSERT_EQ(ctrl.setPositionFromFen("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1"), "");
    EXPECT_FALSE(view.hasEval);
    view.promotionAnswer = 3;
    // The move carries no promotion piece, which is what makes the controller ask the view. Answer
    // 3 is the knight, and from b8 it does not attack e8, so the expected text has no check sign;
    // a queen there would give "b8=Q+".
    ctrl.humanMove(Move(TextIO::getSquare("b7"), TextIO::getSquare("b8"), chess::Piece::EMPTY));
    EXPECT_EQ(view.promotionsAsked, 1);
    EXPECT_EQ(view.moves, std::vector<std::string>{"b8=N"});
    ctrl.stopComputerThinking();
}

TEST(BackgroundSearchTest, AnswersArriveOnTheEventThreadAndAStopDropsThem) {
    QObject context;
    // Atomic because this thread sets it through the stop callback while the work reads it on
    // another thread.
    std::atomic<bool> stopAsked{false};
    BackgroundSearch search(context, [&] { stopAsked = true; });
    const std::thread::id eventThread = std::this_thread::get_id();

    std::vector<std::string> answers;
    std::thread::id answeredOn;
    search.start([] { return std::string("e4"); },
                 [&](const std::string& a) {
                     // Needs no lock: the answer callback runs on the event thread, as the
                     // comparison with eventThread below confirms.
                     answers.push_back(a);
                     answeredOn = std::this_thread::get_id();
                 });
    const uint64_t first = search.number();
    // Holds even if the work has already finished, since the search stays pending until its answer
    // is delivered, and no event has been processed yet.
    EXPECT_TRUE(search.pending());
    ASSERT_TRUE(waitFor([&] { return !search.pending(); }));
    EXPECT_EQ(answers, std::vector<std::string>{"e4"});
    EXPECT_EQ(answeredOn, eventThread);
    // The number has moved on although no second search was started, so a number kept from start
    // no longer matches once the answer is in.
    EXPECT_GT(search.number(), first);

    // A work that runs until it is asked to stop: stopping ends it and its
    // answer never arrives.
    search.start(
        [&] {
            while (!stopAsked)
                std::this_thread::yield();
            // Returns a value even when stopped, so there is an answer that stop has to drop.
            return std::string("stopped");
        },
        [&](const std::string& a) { answers.push_back(a); });
    search.stop();
    EXPECT_TRUE(stopAsked);
    EXPECT_FALSE(search.pending());
    QApplication::processEvents();
    waitFor([] { return false; }, 100);
    // Still only "e4" from the first search.
    EXPECT_EQ(answers.size(), 1u);

    // Without a thread the work runs at once; its posted answer is still
    // dropped by a stop before it arrives.
    search.setThreadStarter(chess::ThreadStarter::refusing());
    search.start([] { return std::string("inline"); }, [&](const std::string& a) { answers.push_back(a); });
    // The work has already run inside start, but its answer is only posted, so the search still
    // counts as pending.
    EXPECT_TRUE(search.pending());
    search.stop();
    waitFor([] { return false; }, 100);
    EXPECT_EQ(answers.size(), 1u);
    // ... also when a new search has started meanwhile: the old answer
    // arrives first and is not taken for the new one's.
    search.start([] { return std::string("old"); }, [&](const std::string& a) { answers.push_back(a); });
    search.stop();
    // Started before any event is processed, so the answers of both searches are waiting when the
    // loop below runs.
    search.start([] { return std::string("new"); }, [&](const std::string& a) { answers.push_back(a); });
    ASSERT_TRUE(waitFor([&] { return !search.pending(); }));
    // The wait alone would also end if "old" had been taken for the new answer; the list of
    // answers is what tells the two cases apart.
    EXPECT_EQ(answers, (std::vector<std::string>{"e4", "new"}));
}

// A move made while an earlier position of a game being played is shown
// asks first: a variation there (the game is then analysed, not played
// on), the game taken back to there, or nothing at all. The game's own
// move there is only a step forward, with no question.
TEST(ControllerView, AMoveWhileBrowsingAGameBeingPlayedAsksFirst) {
    struct Case {
        const char* name;
        std::optional<bool> answer;
        bool analysing;
        int plies;        // of the game afterwards
        const char* pgn;  // in the record afterwards
        const char* side; // the side line shown, "" for none
        int viewPly;      // the ply of the game shown
    };
    const Case cases[] = {
        {"cancelled", std::nullopt, false, 4, "1. e4 e5 2. Nf3 Nc6 *", "", 1},
        {"variation", true, true, 4, "1. e4 e5 (1... c5) 2. Nf3 Nc6 *", "1… c5", 1},
        {"taken back", false, false, 2, "1. e4 c5 (1... e5 2. Nf3 Nc6) *", "", -1},
    };
    for (const Case& c : cases) {
        TwoPeople t;
        play(t.ctrl, {"e4", "e5", "Nf3", "Nc6"});
        t.ctrl.showPly(1);
        EXPECT_EQ(t.view.variationsAsked, 0);
        // The game's own move: a step, never a question.
        play(t.ctrl, {"e5"});
        EXPECT_EQ(t.view.variationsAsked, 0) << c.name;
        EXPECT_EQ(t.ctrl.viewPly(), 2) << c.name;
        t.ctrl.showPly(1);
        t.view.variationAnswer = c.answer;
        const int shownBefore = t.view.treesShown;
        play(t.ctrl, {"c5"});
        EXPECT_EQ(t.view.variationsAsked, 1) << c.name;
        EXPECT_EQ(t.ctrl.analysing(), c.analysing) << c.name;
        EXPECT_EQ(t.ctrl.getGame().currentMove, c.plies) << c.name;
        EXPECT_NE(oneLine(t.ctrl.pgnText()).find(c.pgn), std::string::npos) << c.name << ": " << t.ctrl.pgnText();
        EXPECT_EQ(t.ctrl.sideLineText(), c.side) << c.name;
        EXPECT_EQ(t.ctrl.viewPly(), c.viewPly) << c.name;
        if (c.answer) {
            EXPECT_GT(t.view.treesShown, shownBefore) << c.name;
            EXPECT_EQ(t.view.treeCursor, t.ctrl.gameTree().cursor()) << c.name;
        }
        t.ctrl.setAnalysis(false);
    }
}

// Issue 40's first rewrite: a game of 41 moves read, Home, 20 steps
// forward, the analysis, a click on an engine line. The record keeps every
// move and its result; the engine line is a variation at move 11, the
// cursor on its first move; the game stays at its end.
TEST(ControllerView, AnEngineLineClickedWhileBrowsingBecomesAVariation) {
    RecordingView view;
    ChessController ctrl(view);
    ctrl.initGame();
    const chess::Pgn::Record game = longGame();
    ASSERT_EQ(game.moves.size(), 81u);
    ASSERT_EQ(ctrl.loadPgn(chess::Pgn::write(game)), "");
    ctrl.viewFirst();
    for (int i = 0; i < 20; i++)
        ctrl.stepView(1);
    ASSERT_EQ(ctrl.viewPly(), 20);
    ctrl.setAnalysis(true);
    const gui::Analyser& analyser = ctrl.getAnalyser();
    ASSERT_TRUE(waitFor([&] {
        return analyser.position().equals(ctrl.positionAtPly(20)) && !analyser.lines().empty() &&
               analyser.lines()[0].depth >= 3 && analyser.lines()[0].moves.size() >= 2;
    }));
    const std::vector<Move> line = analyser.lines()[0].moves;
    ctrl.playAnalysisLine(1);
    ctrl.setAnalysis(false);

    const chess::Pgn::Record saved = chess::Pgn::read(ctrl.pgnText());
    EXPECT_EQ(saved.moves, game.moves);
    EXPECT_EQ(saved.result, "1-0");
    EXPECT_EQ(ctrl.getGame().currentMove, 81);
    EXPECT_EQ(ctrl.resultText(), "1-0");
    const chess::GameTree& tree = ctrl.gameTree();
    const chess::GameTree::NodeId at = tree.mainLine()[19];
    const chess::GameTree::NodeId first = tree.childWithMove(at, line[0]);
    ASSERT_NE(first, chess::GameTree::NONE);
    EXPECT_EQ(tree.cursor(), first);
    std::vector<Move> added;
    for (chess::GameTree::NodeId id = first; id != chess::GameTree::NONE; id = tree.mainChild(id))
        added.push_back(tree.node(id).move);
    if (line[0] == game.moves[20]) {
        EXPECT_EQ(ctrl.viewPly(), 21); // the game's own move: on through the game
    } else {
        EXPECT_EQ(added, line) << "the whole line, as a variation";
        EXPECT_FALSE(tree.onMainLine(first));
        ASSERT_TRUE(ctrl.sideLine());
        EXPECT_EQ(ctrl.sideLine()->basePly, 20);
    }
    EXPECT_TRUE(ctrl.hasUnsavedChanges());
}

// Issue 40's second rewrite: a variation chosen (a click on one of its
// moves, or from the notes) is gone into, never swapped with the main line,
// the result kept; the game's Undo after it takes no move back.
TEST(ControllerView, AVariationChosenIsGoneIntoWithoutSwappingLines) {
    const std::string record =
        "[Event \"Club\"]\n[Result \"0-1\"]\n\n"
        "1. e4 e5 2. Nf3 Nc6 (2... d6 3. d4 exd4) 3. Bb5 a6 0-1\n";
    enum class Route { CLICK, NOTES, FOLLOW };
    for (const Route route : {Route::CLICK, Route::NOTES, Route::FOLLOW}) {
        RecordingView view;
        ChessController ctrl(view);
        ctrl.initGame();
        ASSERT_EQ(ctrl.loadPgn(record), "");
        const std::string before = ctrl.pgnText();
        const chess::GameTree& tree = ctrl.gameTree();
        const chess::GameTree::NodeId nf3 = tree.mainLine()[2];
        const chess::GameTree::NodeId d6 = tree.children(nf3)[1];
        const chess::GameTree::NodeId exd4 = tree.mainChild(tree.mainChild(d6));
        if (route == Route::CLICK) {
            ASSERT_TRUE(ctrl.goToNode(exd4));
        } else {
            ctrl.showPly(4);
            if (route == Route::NOTES)
                ctrl.enterVariation(4, 0);
            else
                EXPECT_TRUE(ctrl.followVariation());
            EXPECT_EQ(tree.cursor(), d6);
            ctrl.stepView(2);
        }
        EXPECT_EQ(tree.cursor(), exd4);
        EXPECT_EQ(view.treeCursor, exd4);
        EXPECT_EQ(ctrl.sideLineText(), "2… d6 3. d4 exd4");
        EXPECT_EQ(ctrl.pgnText(), before);
        EXPECT_EQ(ctrl.resultText(), "0-1");
        EXPECT_EQ(view.gameOver, "Result of the loaded game — Black wins, 0-1");
        EXPECT_FALSE(ctrl.canUndo());
        ctrl.undoMove();
        EXPECT_EQ(ctrl.getGame().currentMove, 6);
        EXPECT_EQ(ctrl.pgnText(), before);
        EXPECT_FALSE(ctrl.hasUnsavedChanges());
    }
}

// The edits of the notation: each one step of the tree's history, undone
// and redone on its own, apart from the game's moves.
TEST(ControllerView, EditsAreStepsOfTheirOwnHistory) {
    using Id = chess::GameTree::NodeId;
    struct Case {
        const char* name;
        std::function<bool(ChessController&, Id nf3, Id d4)> edit;
        const char* after; // the move text afterwards
    };
    const Case cases[] = {
        {"promote", [](ChessController& c, Id, Id d4) { return c.promoteLine(d4); }, "1. e4 e5 2. d4 (2. Nf3 Nc6) *"},
        {"main line", [](ChessController& c, Id, Id d4) { return c.makeMainLine(d4); },
         "1. e4 e5 2. d4 (2. Nf3 Nc6) *"},
        {"delete line", [](ChessController& c, Id, Id d4) { return c.deleteLine(d4); }, "1. e4 e5 2. Nf3 Nc6 *"},
        {"delete from", [](ChessController& c, Id nf3, Id) { return c.deleteFrom(nf3); }, "1. e4 e5 2. d4 *"},
        {"delete what could be replayed",
         [](ChessController& c, Id nf3, Id) {
             c.undoMove();
             return c.deleteFrom(c.gameTree().mainChild(nf3));
         },
         "1. e4 e5 2. Nf3 (2. d4) *"},
        {"comment before", [](ChessController& c, Id nf3, Id) { return c.setCommentBefore(nf3, "now"); },
         "1. e4 e5 {now} 2. Nf3"},
        {"comment after", [](ChessController& c, Id nf3, Id) { return c.setCommentAfter(nf3, "good"); },
         "2. Nf3 {good} (2. d4) 2... Nc6"},
        {"glyph", [](ChessController& c, Id nf3, Id) { return c.toggleNag(nf3, 1); }, "2. Nf3 $1 (2. d4)"},
    };
    for (const Case& c : cases) {
        TwoPeople t;
        play(t.ctrl, {"e4", "e5", "Nf3", "Nc6"});
        EXPECT_FALSE(t.ctrl.hasUnsavedChanges()) << "the game's own moves only";
        t.ctrl.showPly(2);
        t.view.variationAnswer = true; // a variation: 2. d4
        play(t.ctrl, {"d4"});
        t.ctrl.setAnalysis(false);
        EXPECT_TRUE(t.ctrl.hasUnsavedChanges()) << c.name;
        // The game stands on the record's nodes after every step: where its
        // line was deleted it is taken back to what is left.
        const auto inStep = [&](const char* when) {
            const chess::GameTree& tree = t.ctrl.gameTree();
            EXPECT_TRUE(tree.reachable(t.ctrl.liveNode())) << c.name << " " << when;
            EXPECT_EQ(t.ctrl.getGame().currentMove, tree.ply(t.ctrl.liveNode())) << c.name << " " << when;
            EXPECT_TRUE(t.ctrl.getGame().pos.equals(tree.positionAt(t.ctrl.liveNode()))) << c.name << " " << when;
            // ... and every move it could replay is one of the record's.
            Id at = chess::GameTree::ROOT;
            for (const Move& m : t.ctrl.getGame().moveList) {
                at = tree.childWithMove(at, m);
                ASSERT_NE(at, chess::GameTree::NONE) << c.name << " " << when;
            }
        };
        const std::string before = t.ctrl.pgnText();
        const Id nf3 = t.ctrl.gameTree().mainLine()[2];
        const Id d4 = t.ctrl.gameTree().children(t.ctrl.gameTree().mainLine()[1])[1];
        ASSERT_TRUE(c.edit(t.ctrl, nf3, d4)) << c.name;
        const std::string edited = t.ctrl.pgnText();
        EXPECT_NE(oneLine(edited).find(c.after), std::string::npos) << c.name << ": " << edited;
        inStep("edited");
        ASSERT_TRUE(t.ctrl.canUndoEdit());
        t.ctrl.undoEdit();
        EXPECT_EQ(t.ctrl.pgnText(), before) << c.name;
        inStep("undone");
        ASSERT_TRUE(t.ctrl.canRedoEdit());
        t.ctrl.redoEdit();
        EXPECT_EQ(t.ctrl.pgnText(), edited) << c.name;
        inStep("redone");
        // The game's own Undo is another thing: it takes a move back and
        // leaves the record as it is.
        const int plies = t.ctrl.getGame().currentMove;
        t.ctrl.undoMove();
        EXPECT_EQ(t.ctrl.getGame().currentMove, plies - 1) << c.name;
        EXPECT_EQ(t.ctrl.pgnText(), edited) << c.name;
    }
}

// What Quit, Open and New ask about: a record read or saved that changed,
// or one started here with more than the game's own moves in it.
TEST(ControllerView, UnsavedChangesAreThoseThatWouldBeLost) {
    struct Case {
        const char* name;
        std::function<void(ChessController&)> steps;
        bool unsaved;
    };
    const Case cases[] = {
        {"a new game", [](ChessController&) {}, false},
        {"a game played here",
         [](ChessController& c) {
             play(c, {"e4", "e5"});
         },
         false},
        {"taken back",
         [](ChessController& c) {
             play(c, {"e4", "e5"}), c.undoMove();
         },
         false},
        {"a comment",
         [](ChessController& c) {
             play(c, {"e4"});
             c.setCommentAfter(c.liveNode(), "best by test");
         },
         true},
        {"saved, then played on",
         [](ChessController& c) {
             play(c, {"e4"});
             c.markSaved();
             play(c, {"e5"});
         },
         true},
        {"saved", [](ChessController& c) { play(c, {"e4"}), c.markSaved(); }, false},
        {"read", [](ChessController& c) { c.loadPgn("1. e4 e5 *"); }, false},
        {"read and looked at",
         [](ChessController& c) {
             c.loadPgn("1. e4 e5 *");
             c.viewFirst();
             c.stepView(1);
         },
         false},
        {"read and played on",
         [](ChessController& c) {
             c.loadPgn("1. e4 e5 *");
             play(c, {"Nf3"});
         },
         true},
        {"read, a glyph set and taken off again",
         [](ChessController& c) {
             c.loadPgn("1. e4 e5 *");
             c.toggleNag(c.liveNode(), 2);
             c.undoEdit();
         },
         false},
    };
    for (const Case& c : cases) {
        TwoPeople t;
        c.steps(t.ctrl);
        EXPECT_EQ(t.ctrl.hasUnsavedChanges(), c.unsaved) << c.name;
    }
}

// Claim draw is offered exactly when the game would accept the claim.
TEST(ControllerView, ClaimableDrawAgreesWithTheGame) {
    struct Case {
        const char* fen;
        std::vector<const char*> moves;
        const char* claim;
    };
    const Case cases[] = {
        {"", {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1", "Ng8"}, "rep"},
        {"", {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1"}, ""},
        {"", {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1", "Ng8", "e4"}, ""},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 99 80", {}, ""},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 99 80", {"Ra2"}, "50"},
        {"4k3/8/8/8/8/8/8/R3K3 b - - 100 80", {}, "50"},
        // Castling rights differ: not the same position under the rule.
        {"r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1", {"Rh2", "Ra7", "Rh1", "Ra8", "Rh2", "Ra7", "Rh1", "Ra8"}, ""},
    };
    for (const Case& c : cases) {
        TwoPeople t;
        ChessController& ctrl = t.ctrl;
        chess::Game& game = ctrl.getGame();
        if (*c.fen) {
            ASSERT_EQ(ctrl.setPositionFromFen(c.fen), "");
        }
        for (const char* m : c.moves)
            play(ctrl, {m});
        EXPECT_EQ(ctrl.claimableDraw(), c.claim) << c.fen << " " << c.moves.size();
        EXPECT_EQ(ctrl.canClaimDraw(), *c.claim != 0);
        game.processString(std::string("draw ") + (*c.claim ? c.claim : "rep"));
        const bool drawn = game.getGameState() == chess::Game::DRAW_REP || game.getGameState() == chess::Game::DRAW_50;
        EXPECT_EQ(drawn, *c.claim != 0) << c.fen << " " << c.moves.size();
    }
}

// Out of the analysis a game being played shows its own position again: a
// side line left on the board would turn a click into a move of the game
// from another position.
TEST(ControllerView, LeavingTheAnalysisLeavesTheSideLine) {
    TwoPeople t;
    play(t.ctrl, {"e4", "e5"});
    t.ctrl.setAnalysis(true);
    t.ctrl.humanMove(Move(TextIO::getSquare("g1"), TextIO::getSquare("f3"), 0));
    EXPECT_EQ(t.ctrl.getGame().currentMove, 3) << "at the live end the move is the game's";
    t.ctrl.showPly(2);
    t.ctrl.humanMove(Move(TextIO::getSquare("d2"), TextIO::getSquare("d4"), 0));
    ASSERT_TRUE(t.ctrl.sideLine());
    EXPECT_EQ(t.ctrl.getGame().currentMove, 3);
    EXPECT_EQ(t.view.variationsAsked, 0) << "an analysis asks nothing";
    t.ctrl.setAnalysis(false);
    EXPECT_FALSE(t.ctrl.sideLine());
    EXPECT_EQ(t.ctrl.viewPly(), -1);
    EXPECT_TRUE(t.view.board.equals(t.ctrl.getGame().pos));
    EXPECT_NE(oneLine(t.ctrl.pgnText()).find("1. e4 e5 2. Nf3 (2. d4) *"), std::string::npos) << t.ctrl.pgnText();
}

// The engine lines' two clicks: a move of a line plays the line up to it
// into the record at the cursor (one step, the record's own moves and
// result kept, the cursor on the move clicked); the add link adds the whole
// line there and leaves the cursor where it is.
TEST(ControllerView, EngineLinesGoIntoTheRecordAtTheCursor) {
    RecordingView view;
    ChessController ctrl(view);
    ctrl.initGame();
    const chess::Pgn::Record game = longGame();
    ASSERT_EQ(ctrl.loadPgn(chess::Pgn::write(game)), "");
    ctrl.showPly(20);
    ctrl.setAnalysis(true);
    ctrl.setAnalysisLines(2);
    const gui::Analyser& analyser = ctrl.getAnalyser();
    ASSERT_TRUE(waitFor([&] {
        return analyser.position().equals(ctrl.positionAtPly(20)) && analyser.lines().size() == 2 &&
               analyser.lines()[1].depth >= 4 && analyser.lines()[1].moves.size() >= 4;
    }));
    const chess::GameTree& tree = ctrl.gameTree();
    const chess::GameTree::NodeId base = tree.mainLine()[19];
    ASSERT_EQ(tree.cursor(), base);
    const std::string before = ctrl.pgnText();
    // The moves from base down to the cursor.
    const auto fromBase = [&] {
        std::vector<Move> out;
        for (chess::GameTree::NodeId id : tree.pathTo(tree.cursor()))
            if (tree.ply(id) > 20)
                out.push_back(tree.node(id).move);
        return out;
    };
    const auto recordKept = [&] {
        const chess::Pgn::Record saved = chess::Pgn::read(ctrl.pgnText());
        EXPECT_EQ(saved.moves, game.moves);
        EXPECT_EQ(saved.result, "1-0");
        EXPECT_EQ(ctrl.getGame().currentMove, 81);
        EXPECT_EQ(ctrl.resultText(), "1-0");
    };

    // Moves 0..2 of the second line (read with no event handled before the
    // click, so that the analysis cannot change them).
    const std::vector<Move> second = analyser.lines()[1].moves;
    ctrl.playAnalysisLine(2, 2);
    EXPECT_EQ(fromBase(), std::vector<Move>(second.begin(), second.begin() + 3));
    recordKept();
    EXPECT_TRUE(ctrl.hasUnsavedChanges());
    ASSERT_TRUE(ctrl.canUndoEdit());
    ctrl.undoEdit();
    EXPECT_EQ(ctrl.pgnText(), before) << "one step";
    ctrl.goToNode(base);

    // The whole first line, added: the cursor stays at the base.
    ASSERT_TRUE(waitFor([&] {
        return analyser.position().equals(ctrl.positionAtPly(20)) && analyser.lines().size() == 2 &&
               analyser.lines()[0].depth >= 4 && analyser.lines()[0].moves.size() >= 4;
    }));
    const std::vector<Move> first = analyser.lines()[0].moves;
    const size_t nodesBefore = tree.nodeCount();
    ctrl.addAnalysisLine(1);
    EXPECT_EQ(tree.cursor(), base);
    chess::GameTree::NodeId at = base;
    for (const Move& m : first) {
        at = tree.childWithMove(at, m);
        ASSERT_NE(at, chess::GameTree::NONE) << "the whole line";
    }
    recordKept();
    if (tree.nodeCount() != nodesBefore) { // not the game's own moves all along
        ctrl.undoEdit();
        EXPECT_EQ(ctrl.pgnText(), before) << "one step";
    }
    // A move past the line's end, or of no line, plays nothing.
    const std::string now = ctrl.pgnText();
    ctrl.playAnalysisLine(1, static_cast<int>(analyser.lines()[0].moves.size()));
    ctrl.playAnalysisLine(3, 0);
    ctrl.addAnalysisLine(0);
    EXPECT_EQ(ctrl.pgnText(), now);
    EXPECT_EQ(tree.cursor(), base);
}

// At the live node of a game that goes on, a line's moves are the game's:
// the person moves both sides in the analysis.
TEST(ControllerView, EngineLineMovesAtTheLiveNodeMoveTheGameOn) {
    TwoPeople t;
    play(t.ctrl, {"e4"});
    t.ctrl.setAnalysis(true);
    const gui::Analyser& analyser = t.ctrl.getAnalyser();
    ASSERT_TRUE(waitFor([&] {
        return analyser.position().equals(t.ctrl.getGame().pos) && !analyser.lines().empty() &&
               analyser.lines()[0].depth >= 3 && analyser.lines()[0].moves.size() >= 2;
    }));
    const std::vector<Move> line = analyser.lines()[0].moves;
    t.ctrl.playAnalysisLine(1, 1);
    const chess::Game& g = t.ctrl.getGame();
    ASSERT_EQ(g.currentMove, 3);
    EXPECT_EQ(g.moveList[1], line[0]);
    EXPECT_EQ(g.moveList[2], line[1]);
    EXPECT_EQ(t.ctrl.gameTree().cursor(), t.ctrl.liveNode());
}

// Marks drawn on a node (the root for the start position) are written with
// it as [%cal] / [%csl], read back with it, and each drawing is one step.
TEST(ControllerView, MarksAreKeptInTheRecord) {
    TwoPeople t;
    using Mark = chess::GameTree::Mark;
    const std::vector<Mark> arrow{{'R', 12, 28}}, square{{'G', 35, 35}};
    EXPECT_TRUE(t.ctrl.setMarks(chess::GameTree::ROOT, arrow, {}));
    play(t.ctrl, {"e4", "e5"});
    const chess::GameTree::NodeId e4 = t.ctrl.gameTree().mainLine()[0];
    EXPECT_TRUE(t.ctrl.setMarks(e4, arrow, square));
    EXPECT_FALSE(t.ctrl.setMarks(e4, arrow, square)) << "the same marks: no step";
    const std::string pgn = t.ctrl.pgnText();
    EXPECT_NE(oneLine(pgn).find("{[%cal Re2e4]} 1. e4 {[%cal Re2e4] [%csl Gd5]}"), std::string::npos) << pgn;
    EXPECT_TRUE(t.ctrl.hasUnsavedChanges());

    ASSERT_EQ(t.ctrl.loadPgn(pgn), "");
    const chess::GameTree& tree = t.ctrl.gameTree();
    EXPECT_EQ(tree.node(chess::GameTree::ROOT).notes.arrows, arrow);
    EXPECT_EQ(tree.node(tree.mainLine()[0]).notes.arrows, arrow);
    EXPECT_EQ(tree.node(tree.mainLine()[0]).notes.squares, square);
    EXPECT_TRUE(t.ctrl.setMarks(tree.mainLine()[0], {}, {}));
    EXPECT_TRUE(tree.node(tree.mainLine()[0]).notes.squares.empty());
    t.ctrl.undoEdit();
    EXPECT_EQ(tree.node(tree.mainLine()[0]).notes.squares, square);
}
