// The controller without a window: a view of the test's own records what it
// is told. And the background search every search of the window runs on:
// answers arrive on the event thread, a stop drops them.
#include <QApplication>
#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "chess/board/Piece.hpp"
#include "chess/board/TextIO.hpp"
#include "gui/BackgroundSearch.hpp"
#include "gui/ChessController.hpp"
#include "gui/GameView.hpp"

using chess::Move;
using chess::Position;
using chess::TextIO;
using gui::BackgroundSearch;
using gui::ChessController;

namespace {

// Checks cond before it handles any event, so a condition that already holds returns at once, and
// gives up with false once more than ms have passed. With a condition that is never true it serves
// as a fixed wait: the search test below uses it to give an unwanted answer 100 ms in which to
// show up.
bool waitFor(const std::function<bool()>& cond, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        // Answers are delivered as events on this thread, so sleeping here instead would keep cond
        // from ever becoming true.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Most calls overwrite the value recorded before, so a check sees the latest state; only movesMade
// and promotionsAsked build up over a whole test. The members seconds, thinkingOn and
// promotionAnswer go the other way: the test sets them and the controller reads them through the
// const getters and choosePromotion.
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
    void showNotes(const gui::MoveNotes& n) override { notes = n; }
    gui::MoveNotes notes;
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
    // Answers at once where a window would wait for a click, and counts the question so that a
    // test can tell it was asked exactly once.
    std::optional<int> choosePromotion(int, bool) override {
        promotionsAsked++;
        return promotionAnswer;
    }
};

// Parses on a copy because pos is const. The result is dereferenced unchecked, so text must be a
// move that can be played in pos.
Move moveOf(const Position& pos, const char* text) {
    Position p(pos);
    return *TextIO::stringToMove(p, text);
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
