// Main window and controller: mouse input through the board listeners, turn
// handling, promotion, the computer thread and the thinking text.
// GameFlowTest.cpp has what the window adds around the game.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "gui/AppletGUI.hpp"
#include "gui/ChessBoardPainter.hpp"
#include "gui/ChessController.hpp"
#include "gui/MoveTable.hpp"
#include "gui/PromotionPopup.hpp"
#include "tests/support/GuiEvents.hpp"

using chess::Move;
using chess::Piece;
using chess::Position;
using chess::TextIO;
using gui::AppletGUI;
using gui::ChessBoardPainter;
using gui::ChessController;

namespace {

int sq(const char* name) { return TextIO::getSquare(name); }

// Runs the event loop until cond holds or 30 s have passed.
// Runs the event loop for ms milliseconds.
void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings(QStringLiteral("Quorvex"), QStringLiteral("Quorvex")).clear(); // each test from the defaults
        ASSERT_TRUE(w.init());
        w.show();
        cbp = w.board();
    }

    ChessController& ctrl() { return w.controller(); }
    chess::Game& game() { return ctrl().getGame(); }

    QPoint centre(const char* name) const {
        const int s = sq(name);
        return QPoint(cbp->getXCrd(s % 8) + cbp->getSqSize() / 2, cbp->getYCrd(s / 8) + cbp->getSqSize() / 2);
    }
    void click(const char* name) { QTest::mouseClick(cbp, Qt::LeftButton, {}, centre(name)); }
    void drag(const char* from, const char* to) {
        QTest::mousePress(cbp, Qt::LeftButton, {}, centre(from));
        QMouseEvent move(QEvent::MouseMove, centre(to), cbp->mapToGlobal(centre(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(cbp, &move);
        QTest::mouseRelease(cbp, Qt::LeftButton, {}, centre(to));
    }
    // Through the controller: the game record and the game set up together.
    void setUpPosition(const char* fen) { ASSERT_EQ(ctrl().setPositionFromFen(fen), ""); }
    std::string status() const { return w.statusLine()->text().toStdString(); }
    std::string thinkingShown() const { return w.thinkingArea()->toPlainText().toStdString(); }
    std::string tableCell(int row, int column) const {
        const QTableWidgetItem* item = w.moveTable()->item(row, column);
        return item ? item->text().toStdString() : "";
    }

    AppletGUI w;
    ChessBoardPainter* cbp = nullptr;
};

TEST_F(Window, BoardHas62PixelSquaresInsideABlackBorder) {
    EXPECT_EQ(cbp->size(), QSize(500, 500));
    EXPECT_EQ(cbp->getSqSize(), 62);
    const QImage img = w.grab().toImage();
    const QPoint corner = cbp->mapTo(&w, QPoint(0, 0));
    EXPECT_EQ(img.pixelColor(corner - QPoint(1, 1)), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(corner + QPoint(250, 500)), QColor(Qt::black));
    EXPECT_EQ(status(), "White's move");
}

TEST_F(Window, ClickClickAndDragPlayMoves) {
    w.thinkingTimeSlider()->setValue(0);
    click("e2");
    EXPECT_EQ(cbp->getSelection(), sq("e2"));
    click("e4");
    ASSERT_EQ(game().currentMove, 1);
    EXPECT_EQ(game().moveList[0], Move(sq("e2"), sq("e4"), Piece::EMPTY));
    EXPECT_EQ(status(), "Black's move");
    EXPECT_TRUE(ctrl().computerThinking());
    // The slider's least is a time the engine can use: at 0 ms (the shortest
    // search) full strength played below the weakest level offered.
    EXPECT_EQ(w.thinkingTimeSlider()->value(), gui::AppletGUI::minThinkingSeconds);
    EXPECT_GE(gui::AppletGUI::minThinkingSeconds, 1);
    EXPECT_EQ(ctrl().getComputerPlayer().maxTimeMillis, gui::AppletGUI::minThinkingSeconds * 1000);
    // The reply comes through the event loop and the status line follows.
    ASSERT_TRUE(waitFor([&] { return game().currentMove == 2; }));
    EXPECT_FALSE(ctrl().computerThinking());
    EXPECT_EQ(status(), "White's move");
    EXPECT_TRUE(cbp->getPosition() == game().pos);
    ASSERT_TRUE(cbp->getLastMove());
    EXPECT_EQ(*cbp->getLastMove(), game().moveList[1]);

    drag("g1", "f3");
    ASSERT_EQ(game().currentMove, 3);
    EXPECT_EQ(game().moveList[2], Move(sq("g1"), sq("f3"), Piece::EMPTY));
}

TEST_F(Window, ClicksAreIgnoredOnTheComputersTurn) {
    w.thinkingTimeSlider()->setValue(60);
    w.blackButton()->setChecked(true); // the computer now plays white and is to move
    ASSERT_TRUE(ctrl().computerThinking());
    EXPECT_EQ(ctrl().getComputerPlayer().maxTimeMillis, 60000);
    EXPECT_TRUE(cbp->isFlipped());
    const Position before = game().pos;
    for (const char* name : {"e2", "e7"})
        click(name);
    drag("e2", "e4");
    EXPECT_EQ(cbp->getSelection(), -1);
    EXPECT_EQ(cbp->getActiveSquare(), -1);
    EXPECT_TRUE(game().pos == before);
    EXPECT_EQ(game().currentMove, 0);
    // Taking white back hands the turn to the person and stops the computer.
    w.whiteButton()->setChecked(true);
    EXPECT_FALSE(ctrl().computerThinking());
    click("e2");
    EXPECT_EQ(cbp->getSelection(), sq("e2"));
}

TEST_F(Window, RejectedMovesClearTheSelection) {
    w.thinkingTimeSlider()->setValue(60);
    click("e2");
    click("e5"); // not a legal target
    EXPECT_EQ(cbp->getSelection(), -1);
    drag("e2", "d2"); // onto an own piece
    EXPECT_EQ(cbp->getSelection(), -1);
    drag("e2", "e2"); // back onto itself: a click, selects
    EXPECT_EQ(cbp->getSelection(), sq("e2"));
    EXPECT_EQ(game().currentMove, 0);
    EXPECT_FALSE(ctrl().computerThinking());
}

TEST_F(Window, PromotionAsksOnceAndPlaysTheChoice) {
    w.thinkingTimeSlider()->setValue(60);
    setUpPosition("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    struct Case {
        int answer;
        int piece;
    };
    for (const Case c : {Case{3, Piece::WKNIGHT}, Case{-1, Piece::WQUEEN}, Case{1, Piece::WROOK},
                         Case{2, Piece::WBISHOP}, Case{0, Piece::WQUEEN}, Case{7, Piece::WQUEEN}}) {
        int asked = 0;
        ctrl().setPromotionChooser([&] {
            asked++;
            return c.answer;
        });
        drag("b7", "b8");
        EXPECT_EQ(asked, 1) << c.answer;
        ASSERT_EQ(game().currentMove, 1) << c.answer;
        EXPECT_EQ(game().pos.getPiece(sq("b8")), c.piece) << c.answer;
        ctrl().undoMove();
        ASSERT_EQ(game().currentMove, 0);
    }
}

// The real chooser: its question, the four pieces in order with the queen's
// the default, pictures beside the promotion square, a click on the knight;
// Escape cancels the move.
TEST_F(Window, PromotionChooser) {
    w.thinkingTimeSlider()->setValue(60);
    setUpPosition("4k3/8/8/8/8/8/6p1/4K3 b - - 0 1");
    w.blackButton()->setChecked(true);
    std::string seen;
    const auto answer = [&](int pick) {
        QTimer::singleShot(0, [this, &seen, pick] {
            gui::PromotionPopup* popup = w.promotionPopup();
            ASSERT_TRUE(popup->isChoosing());
            ASSERT_TRUE(popup->isVisible());
            seen = popup->windowTitle().toStdString() + "|" + popup->toolTip().toStdString() + "|";
            for (QPushButton* b : popup->choices()) {
                seen += b->toolTip().toStdString() + (b->isDefault() ? "*" : "") + ",";
                EXPECT_FALSE(b->icon().isNull());
            }
            // Over the g-file, beside g1.
            EXPECT_EQ(popup->geometry().left(), cbp->mapToGlobal(QPoint(cbp->getXCrd(6), 0)).x());
            if (pick >= 0)
                popup->choices()[pick]->click();
            else
                QTest::keyClick(popup, Qt::Key_Escape);
        });
    };
    answer(3);
    click("g2");
    click("g1");
    EXPECT_EQ(seen, "Pawn Promotion|Promote pawn to?|Queen*,Rook,Bishop,Knight,");
    ASSERT_EQ(game().currentMove, 1);
    EXPECT_EQ(game().pos.getPiece(sq("g1")), Piece::BKNIGHT);
    EXPECT_FALSE(w.promotionPopup()->isVisible());
    ctrl().undoMove();
    seen.clear();
    answer(-1);
    drag("g2", "g1");
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(game().currentMove, 0);
    EXPECT_EQ(game().pos.getPiece(sq("g2")), Piece::BPAWN);
    EXPECT_EQ(cbp->getSelection(), -1);
    EXPECT_FALSE(ctrl().computerThinking());
}

TEST_F(Window, StoppingTheComputerDropsItsMove) {
    w.thinkingTimeSlider()->setValue(60);
    click("e2");
    click("e4");
    ASSERT_TRUE(ctrl().computerThinking());
    spin(100);
    w.newGameButton()->click();
    EXPECT_FALSE(ctrl().computerThinking());
    EXPECT_EQ(game().currentMove, 0);
    spin(300); // nothing of the stopped search may arrive now
    EXPECT_EQ(game().currentMove, 0);
    EXPECT_EQ(status(), "White's move");
    EXPECT_TRUE(ctrl().getThinkingPV().empty());
}

TEST_F(Window, UndoAndRedoGoBackToThePersonsTurn) {
    w.thinkingTimeSlider()->setValue(0);
    click("d2");
    click("d4");
    ASSERT_TRUE(waitFor([&] { return game().currentMove == 2; }));
    w.undoButton()->click();
    EXPECT_EQ(game().currentMove, 0);
    EXPECT_EQ(status(), "White's move");
    EXPECT_FALSE(ctrl().computerThinking());
    w.redoButton()->click();
    EXPECT_EQ(game().currentMove, 2);
    EXPECT_FALSE(ctrl().computerThinking());
    // Undo while the computer thinks takes back the person's move only.
    w.thinkingTimeSlider()->setValue(60);
    click("e2");
    click("e4");
    ASSERT_TRUE(ctrl().computerThinking());
    w.undoButton()->click();
    EXPECT_FALSE(ctrl().computerThinking());
    EXPECT_EQ(game().currentMove, 2);
    EXPECT_EQ(status(), "White's move");
}

TEST_F(Window, ThinkingTextFollowsTheCheckBox) {
    w.thinkingTimeSlider()->setValue(2);
    click("e2");
    click("e4");
    ASSERT_TRUE(waitFor([&] { return !ctrl().getThinkingPV().empty(); }));
    EXPECT_EQ(thinkingShown().find('['), std::string::npos); // box not ticked
    w.showThinkingBox()->setChecked(true);
    EXPECT_EQ(thinkingShown().rfind("[", 0), 0u);
    EXPECT_NE(thinkingShown().find("\nd:"), std::string::npos);
    EXPECT_EQ(tableCell(0, 0), "e4");
    ASSERT_TRUE(waitFor([&] { return game().currentMove == 2; }));
    EXPECT_TRUE(ctrl().getThinkingPV().empty());
    // The computer's last thinking stays: in full while the box is ticked,
    // its score and line always.
    EXPECT_EQ(thinkingShown().rfind("[", 0), 0u);
    EXPECT_EQ(ctrl().getLastThinking().rfind("\n[", 0), 0u);
    const std::string last = w.lastThinkingLabel()->text().toStdString();
    EXPECT_EQ(last.rfind("Computer: ", 0), 0u) << last;
    w.showThinkingBox()->setChecked(false);
    EXPECT_EQ(thinkingShown().find('['), std::string::npos);
    EXPECT_EQ(w.lastThinkingLabel()->text().toStdString(), last);
    // The moves played keep the plain colour; only redoable ones are grey.
    EXPECT_EQ(w.moveTable()->item(0, 0)->data(Qt::ForegroundRole), QVariant());
    EXPECT_EQ(w.moveTable()->item(0, 1)->data(Qt::ForegroundRole), QVariant());
}

TEST_F(Window, CopiesPositionAndMoves) {
    w.thinkingTimeSlider()->setValue(60);
    click("e2");
    click("e4");
    w.copyFenButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    w.copyMovesButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "1. e4");
}

// The thinking text built from the listener's values.
class ThinkingText : public Window {
protected:
    ChessController::SearchListener& listener() { return ctrl().getListener(); }
    void SetUp() override {
        Window::SetUp();
        start = TextIO::readFEN(TextIO::startPosFEN);
        listener().reset(start, 0);
    }
    std::vector<Move> moves(std::initializer_list<const char*> texts) {
        Position p(start);
        std::vector<Move> pv;
        for (const char* t : texts) {
            const std::optional<Move> m = TextIO::stringToMove(p, t);
            pv.push_back(*m);
            chess::UndoInfo ui;
            p.makeMove(*m, ui);
        }
        return pv;
    }
    Position start;
};

TEST_F(ThinkingText, Formats) {
    struct Case {
        int score;
        bool isMate, upper, lower;
        const char* text;
    };
    const Case cases[] = {
        {35, false, false, false, "\n[7] 0.35 e4 e5 Nf3\nd:8 3:d4 t:2.41 n:512 nps:212\n"},
        {-120, false, true, false, "\n[7] <=-1.20 e4 e5 Nf3\nd:8 3:d4 t:2.41 n:512 nps:212\n"},
        {35, false, false, true, "\n[7] >=0.35 e4 e5 Nf3\nd:8 3:d4 t:2.41 n:512 nps:212\n"},
        {3, true, false, false, "\n[7] m3 e4 e5 Nf3\nd:8 3:d4 t:2.41 n:512 nps:212\n"},
        {-2, true, false, true, "\n[7] >=m-2 e4 e5 Nf3\nd:8 3:d4 t:2.41 n:512 nps:212\n"},
        {0, false, false, false, "\n[7] 0.00 e4 e5 Nf3\nd:8 3:d4 t:2.41 n:512 nps:212\n"},
    };
    for (const Case& c : cases) {
        listener().reset(start, 0);
        listener().notifyPV(7, c.score, 2410, 512, 212, c.isMate, c.upper, c.lower, moves({"e4", "e5", "Nf3"}));
        listener().notifyDepth(8);
        listener().notifyCurrMove(moves({"d4"})[0], 3);
        EXPECT_EQ(listener().searchInfo(), c.text);
    }
}

// Before the search names a root move the line names none (no empty "0:").
TEST_F(ThinkingText, StatsAndEmptyStart) {
    EXPECT_EQ(listener().searchInfo(), "\n[0] 0.00\nd:0 t:0.00 n:0 nps:0\n");
    listener().notifyStats(123456789012LL, 1500000, 82306);
    EXPECT_EQ(listener().searchInfo(), "\n[0] 0.00\nd:0 t:82.31 n:123456789012 nps:1500000\n");
    listener().notifyCurrMove(moves({"d4"})[0], 1);
    EXPECT_EQ(listener().searchInfo(), "\n[0] 0.00\nd:0 1:d4 t:82.31 n:123456789012 nps:1500000\n");
}

TEST_F(ThinkingText, UsesTheLocaleDecimalSeparator) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    listener().notifyPV(5, -1234, 12346, 1000, 81, false, false, false, moves({"Nf3"}));
    const std::string text = listener().searchInfo();
    QLocale::setDefault(saved);
    EXPECT_EQ(text, "\n[5] -12,34 Nf3\nd:0 t:12,35 n:1000 nps:81\n");
}

} // namespace

// With no thread to be had the computer thinks on the event thread: its move
// still arrives through the event loop and the game goes on.
TEST_F(Window, ComputerStillMovesWhenNoThreadCanBeStarted) {
    w.thinkingTimeSlider()->setValue(0);
    ctrl().setThreadStarter(chess::ThreadStarter::refusing());
    click("e2");
    click("e4");
    ASSERT_TRUE(waitFor([&] { return game().currentMove == 2; }));
    EXPECT_FALSE(ctrl().computerThinking());
    EXPECT_EQ(status(), "White's move");
    click("d2");
    click("d4");
    ASSERT_TRUE(waitFor([&] { return game().currentMove == 4; }));
    // A hint is searched there too.
    ctrl().requestHint();
    ASSERT_TRUE(waitFor([&] { return !ctrl().hintRunning(); }));
    ASSERT_TRUE(ctrl().hintMove());
    Position p(game().pos);
    EXPECT_TRUE(chess::MoveGen::legalMoves(p).contains(*ctrl().hintMove()));
}

// A move computed on the event thread is on its way to the window until the
// event loop runs: a change of the game before that drops it, as it drops
// the move of a stopped thread.
TEST_F(Window, MoveComputedWithoutAThreadIsDroppedByAChange) {
    w.thinkingTimeSlider()->setValue(0);
    ctrl().setThreadStarter(chess::ThreadStarter::refusing());
    ctrl().setHumanWhite(false); // the computer computes White's first move at once
    ASSERT_TRUE(ctrl().computerThinking());
    EXPECT_EQ(game().currentMove, 0);
    ctrl().setHumanWhite(true);
    EXPECT_FALSE(ctrl().computerThinking());
    spin(200);
    EXPECT_EQ(game().currentMove, 0);
    EXPECT_EQ(status(), "White's move");
}
