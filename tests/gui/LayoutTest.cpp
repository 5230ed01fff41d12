// The window's layout: the panes around the board (shown, hidden, sized,
// remembered), the score graph and the game's header.
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "chess/board/TextIO.hpp"
#include "gui/AnalysisLinesView.hpp"
#include "gui/AppletGUI.hpp"
#include "gui/BoardArea.hpp"
#include "gui/ChessBoardPainter.hpp"
#include "gui/ChessController.hpp"
#include "gui/ElidedLabel.hpp"
#include "gui/GameHeaderBar.hpp"
#include "gui/HeaderDialog.hpp"
#include "gui/MoveTable.hpp"
#include "gui/NotationView.hpp"
#include "gui/ScoreGraph.hpp"
#include "tests/support/GuiEvents.hpp"

using chess::Move;
using chess::TextIO;
using gui::AppletGUI;
using gui::ChessController;
using gui::ScoreGraph;

namespace {

void play(ChessController& ctrl, std::initializer_list<const char*> moves) {
    for (const char* text : moves) {
        chess::Position p(ctrl.getGame().pos);
        const std::optional<Move> m = TextIO::stringToMove(p, text);
        ASSERT_TRUE(m) << text;
        ctrl.humanMove(*m);
    }
}

std::string tag(const std::vector<std::pair<std::string, std::string>>& tags, const std::string& name) {
    for (const auto& [n, v] : tags)
        if (n == name)
            return v;
    return "(none)";
}

class Layout : public ::testing::Test {
protected:
    void SetUp() override {
        clearSettings();
        w = std::make_unique<AppletGUI>();
        ASSERT_TRUE(w->init());
        w->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        w.reset();
        clearSettings();
    }
    ChessController& ctrl() { return w->controller(); }
    void startTwoPeople() {
        ChessController::Setup s;
        s.mode = ChessController::Mode::HumanHuman;
        ctrl().newGame(s);
    }

    std::unique_ptr<AppletGUI> w;
};

} // namespace

// x and ply map onto each other: a ply's own x, the nearest ply either side
// of the half-way point between two, and the ends clamped.
TEST(ScoreGraph, MapsXToTheNearestPly) {
    ScoreGraph g;
    g.resize(303, 120);
    EXPECT_EQ(g.plyAt(10), -1) << "no plies, nothing to click";
    g.setScores(std::vector<std::optional<int>>(11, 0), 0);
    const double dx = g.xOf(1) - g.xOf(0);
    EXPECT_DOUBLE_EQ(dx, 29.7); // (303 - 2 * margin) / 10
    EXPECT_DOUBLE_EQ(g.xOf(0), ScoreGraph::margin);
    EXPECT_DOUBLE_EQ(g.xOf(10), 303 - ScoreGraph::margin);
    struct Case {
        double x;
        int ply;
    } cases[] = {
        {g.xOf(0), 0},
        {g.xOf(7), 7},
        {g.xOf(10), 10},
        {g.xOf(3) + 0.4 * dx, 3},
        {g.xOf(3) + 0.6 * dx, 4},
        {g.xOf(3) - 0.4 * dx, 3},
        {-40, 0},
        {1000, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.plyAt(c.x), c.ply) << "x " << c.x;
    g.setScores({std::optional<int>(20)}, 0);
    EXPECT_EQ(g.plyAt(0), 0);
    EXPECT_EQ(g.plyAt(300), 0);
}

// Only searched positions are drawn: a ply without a score breaks the line
// and leaves nothing at 0.00, in the points and in the picture.
TEST(ScoreGraph, DrawsOnlyTheScoresThatExist) {
    ScoreGraph g;
    g.resize(303, 120);
    const std::optional<int> none;
    g.setScores({none, 150, 300, none, none, -200, none, none, none, none, none}, 2);
    const auto runs = g.runs();
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[0].size(), 2u);
    ASSERT_EQ(runs[1].size(), 1u);
    EXPECT_DOUBLE_EQ(runs[0][0].x(), g.xOf(1));
    EXPECT_DOUBLE_EQ(runs[0][1].x(), g.xOf(2));
    EXPECT_DOUBLE_EQ(runs[1][0].x(), g.xOf(5));
    const double mid = 60;
    EXPECT_LT(runs[0][1].y(), runs[0][0].y()) << "a higher score is drawn higher";
    EXPECT_LT(runs[0][0].y(), mid);
    EXPECT_GT(runs[1][0].y(), mid) << "Black better below the middle";

    const QImage img = g.grab().toImage();
    const auto dark = [&](double x, double y) { return img.pixelColor(qRound(x), qRound(y)).lightness() < 100; };
    // The line between plies 1 and 2, and nothing where plies 7 to 10 have
    // no score (a zero would lie on the middle line, drawn as a thick dark
    // stroke).
    EXPECT_TRUE(dark((g.xOf(1) + g.xOf(2)) / 2, (runs[0][0].y() + runs[0][1].y()) / 2));
    for (int ply = 7; ply <= 10; ply++)
        for (int dy = -2; dy <= 2; dy++)
            EXPECT_FALSE(dark(g.xOf(ply) - 1, mid + dy)) << "ply " << ply;
    g.clear();
    EXPECT_TRUE(g.scores().empty());
    EXPECT_TRUE(g.runs().empty());
}

TEST(ScoreGraph, AClickNamesThePlyUnderThePointer) {
    ScoreGraph g;
    g.resize(303, 120);
    g.setScores(std::vector<std::optional<int>>(11), 0);
    QSignalSpy spy(&g, &ScoreGraph::plyClicked);
    QTest::mouseClick(&g, Qt::LeftButton, {}, QPoint(qRound(g.xOf(6)), 30));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 6);
    QTest::mouseClick(&g, Qt::RightButton, {}, QPoint(qRound(g.xOf(2)), 30));
    EXPECT_EQ(spy.count(), 1) << "only the left button goes to a move";
}

// In the window: the graph follows the game, marks the ply looked at, goes
// to the ply clicked and starts empty with a new game.
TEST_F(Layout, TheScoreGraphFollowsTheGame) {
    startTwoPeople();
    play(ctrl(), {"e4", "e5", "Nf3"});
    ScoreGraph* g = w->scoreGraph();
    EXPECT_EQ(g->scores().size(), 4u);
    EXPECT_EQ(g->shownPly(), 3);
    ctrl().showPly(1);
    EXPECT_EQ(g->shownPly(), 1);
    // A click goes to the move under the pointer.
    QTest::mouseClick(g, Qt::LeftButton, {}, QPoint(qRound(g->xOf(2)), g->height() / 2));
    EXPECT_EQ(ctrl().viewPly(), 2);
    EXPECT_EQ(g->shownPly(), 2);
    EXPECT_TRUE(w->board()->getPosition().equals(ctrl().positionAtPly(2)));

    // Scores of an analysis, then a new game: none is left of them.
    ctrl().viewLive();
    w->analyseButton()->click();
    ASSERT_TRUE(waitFor([&] { return g->scores().size() == 4 && g->scores()[3].has_value(); }));
    w->analyseButton()->click();
    startTwoPeople();
    ASSERT_EQ(g->scores().size(), 1u);
    EXPECT_FALSE(g->scores()[0].has_value());
    EXPECT_TRUE(g->runs().empty());
}

// The first layout: the board at its natural size with the header over it,
// five whole analysis lines, a tall notation, the graph 120 to 170 pixels
// (what the column beside the board leaves it under the controls).
TEST_F(Layout, TheFirstLayoutGivesEachPaneItsRoom) {
    EXPECT_EQ(w->board()->size(), QSize(500, 500));
    const QRect boardRect(w->board()->mapTo(w.get(), QPoint(0, 0)), w->board()->size());
    const QRect headerRect(w->headerBar()->mapTo(w.get(), QPoint(0, 0)), w->headerBar()->size());
    EXPECT_LE(headerRect.bottom(), boardRect.top()) << "the header is over the board";
    for (QDockWidget* d : {w->notationPaneDock(), w->linesPaneDock(), w->graphPaneDock(), w->controlsPaneDock()})
        EXPECT_TRUE(d->isVisible()) << d->windowTitle().toStdString();
    EXPECT_GE(w->notationPaneDock()->height(), 500);
    EXPECT_GE(w->scoreGraph()->height(), 100);
    EXPECT_LE(w->scoreGraph()->height(), 170);

    std::vector<gui::AnalysisLine> lines(5);
    for (int i = 0; i < 5; i++) {
        lines[i].number = i + 1;
        lines[i].depth = 20;
        lines[i].whiteScore = 35 - 10 * i;
        lines[i].san = "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6";
    }
    w->showAnalysis(true, lines);
    gui::AnalysisLinesView* view = w->analysisArea();
    ASSERT_TRUE(view->isVisible());
    EXPECT_LE(view->document()->size().height(), view->viewport()->height()) << "five whole lines";
    w->showAnalysis(false, {});
}

// At its least size every control is whole, inside its pane and clear of
// the others.
TEST_F(Layout, AtTheLeastSizeNothingOverlaps) {
    w->resize(w->minimumSizeHint());
    QApplication::processEvents();
    EXPECT_LE(w->width(), 1000);
    EXPECT_LE(w->height(), 700);
    std::vector<QWidget*> widgets = {
        w->board(),           w->statusLine(),      w->newGameButton(),    w->newGameSettingsButton(),
        w->whiteButton(),     w->blackButton(),     w->flipBoardBox(),     w->thinkingTimeSlider(),
        w->threadsBox(),      w->strengthBox(),     w->moveField(),        w->undoButton(),
        w->redoButton(),      w->hintButton(),      w->pauseButton(),      w->resignButton(),
        w->offerDrawButton(), w->claimDrawButton(), w->acceptDrawButton(), w->copyFenButton(),
        w->copyMovesButton(), w->copyPgnButton(),   w->moveTable(),        w->notationView(),
        w->thinkingArea(),    w->analyseButton(),   w->analysisLinesBox(), w->showThinkingBox(),
        w->scoreGraph(),      w->headerBar()};
    std::vector<QRect> rects;
    for (QWidget* c : widgets) {
        ASSERT_TRUE(c->isVisible()) << c->metaObject()->className();
        const QRect r(c->mapTo(w.get(), QPoint(0, 0)), c->size());
        EXPECT_TRUE(w->rect().contains(r)) << c->metaObject()->className();
        // Whole: not cut by the widget holding it, nor below its least size.
        EXPECT_TRUE(c->parentWidget()->rect().contains(c->geometry())) << c->metaObject()->className();
        if (auto* scrolled = qobject_cast<QAbstractScrollArea*>(c)) {
            // A text or table scrolls: two lines of it at the least.
            EXPECT_GE(scrolled->viewport()->height(), 2 * c->fontMetrics().lineSpacing())
                << c->metaObject()->className();
        } else {
            EXPECT_GE(c->width(), c->minimumSizeHint().width()) << c->metaObject()->className();
            EXPECT_GE(c->height(), c->minimumSizeHint().height()) << c->metaObject()->className();
        }
        rects.push_back(r);
    }
    for (size_t i = 0; i < rects.size(); i++)
        for (size_t j = i + 1; j < rects.size(); j++)
            EXPECT_FALSE(rects[i].intersects(rects[j]))
                << widgets[i]->metaObject()->className() << " and " << widgets[j]->metaObject()->className();
}

// Panes hidden from the View menu stay hidden in the next window; Reset
// layout brings them all back.
TEST(Panes, HiddenPanesAreRememberedAndResetBringsThemBack) {
    clearSettings();
    {
        AppletGUI w;
        ASSERT_TRUE(w.init());
        w.show();
        QApplication::processEvents();
        QAction* graphToggle = w.graphPaneDock()->toggleViewAction();
        bool inMenu = false;
        for (QAction* a : w.menuBar()->actions())
            if (a->menu())
                inMenu = inMenu || a->menu()->actions().contains(graphToggle);
        EXPECT_TRUE(inMenu);
        graphToggle->trigger();
        w.linesPaneDock()->toggleViewAction()->trigger();
        EXPECT_FALSE(w.graphPaneDock()->isVisible());
        EXPECT_FALSE(w.linesPaneDock()->isVisible());
        w.resize(1400, 900);
    }
    AppletGUI w;
    ASSERT_TRUE(w.init());
    w.show();
    QApplication::processEvents();
    EXPECT_FALSE(w.graphPaneDock()->isVisible());
    EXPECT_FALSE(w.linesPaneDock()->isVisible());
    EXPECT_TRUE(w.notationPaneDock()->isVisible());
    EXPECT_TRUE(w.controlsPaneDock()->isVisible());
    EXPECT_EQ(w.size(), QSize(1400, 900));
    w.resetLayout();
    QApplication::processEvents();
    for (QDockWidget* d : {w.notationPaneDock(), w.linesPaneDock(), w.graphPaneDock(), w.controlsPaneDock()})
        EXPECT_TRUE(d->isVisible()) << d->windowTitle().toStdString();
    EXPECT_EQ(w.paneHost()->dockWidgetArea(w.linesPaneDock()), Qt::BottomDockWidgetArea);
    EXPECT_EQ(w.paneHost()->dockWidgetArea(w.notationPaneDock()), Qt::RightDockWidgetArea);
    // A saved state the window cannot read leaves the default places.
    QSettings(QStringLiteral("Quorvex"), QStringLiteral("Quorvex"))
        .setValue(QStringLiteral("panes"), QByteArray("junk"));
    AppletGUI fresh;
    ASSERT_TRUE(fresh.init());
    fresh.show();
    QApplication::processEvents();
    EXPECT_TRUE(fresh.graphPaneDock()->isVisible());
    clearSettings();
}

TEST(GameHeaderBar, ShowsTheKnownPartsOfTheTags) {
    using Tags = gui::GameHeaderBar::Tags;
    struct Case {
        Tags tags;
        const char* players;
        const char* event;
    } cases[] = {
        {{{"Event", "Casual game"},
          {"Site", "Quorvex"},
          {"Date", "2027.01.04"},
          {"Round", "-"},
          {"White", "Player"},
          {"Black", "Quorvex (Elo 1800)"}},
         "Player – Quorvex (Elo 1800)",
         "Casual game, Quorvex, 2027.01.04"},
        {{{"Event", "Wch"},
          {"Site", "?"},
          {"Date", "1972.??.??"},
          {"Round", "6"},
          {"White", "Fischer, Robert J."},
          {"Black", "Spassky, Boris V."},
          {"WhiteElo", "2785"},
          {"BlackElo", "2660"}},
         "Fischer, Robert J. (2785) – Spassky, Boris V. (2660)",
         "Wch, round 6, 1972"},
        {{{"Event", "?"}, {"Date", "????.??.??"}, {"White", "?"}, {"BlackElo", "2100"}}, "White – Black (2100)", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gui::GameHeaderBar::playersOf(c.tags).toStdString(), c.players);
        EXPECT_EQ(gui::GameHeaderBar::eventOf(c.tags).toStdString(), c.event);
    }
}

// The header names the players as the game's PGN does; the dialog's edits
// go into the game, make it unsaved, and a new game starts without them.
TEST_F(Layout, TheHeaderShowsAndEditsTheGamesTags) {
    w->strengthBox()->setCurrentIndex(w->strengthBox()->findData(1800));
    const std::string pgn = ctrl().pgnText();
    EXPECT_NE(pgn.find("[Black \"Quorvex (Elo 1800)\"]"), std::string::npos) << pgn;
    EXPECT_EQ(w->headerBar()->playersText().toStdString(), "Player – Quorvex (Elo 1800)");
    w->blackButton()->click();
    EXPECT_EQ(w->headerBar()->playersText().toStdString(), "Quorvex (Elo 1800) – Player");
    EXPECT_FALSE(ctrl().hasUnsavedChanges());

    QSignalSpy opened(w->headerBar(), &gui::GameHeaderBar::editRequested);
    QTest::mouseClick(w->headerBar()->editButton(), Qt::LeftButton);
    ASSERT_EQ(opened.count(), 1);
    gui::HeaderDialog* d = w->headerDialog();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->field("Black")->text().toStdString(), "Player");
    EXPECT_EQ(d->field("Event")->text().toStdString(), "Casual game");
    EXPECT_EQ(d->field("Result")->text().toStdString(), "*");
    EXPECT_TRUE(d->field("Result")->isReadOnly());
    d->field("Black")->setText(QStringLiteral("  Carlsen, Magnus "));
    d->field("BlackElo")->setText(QStringLiteral("2830"));
    d->field("ECO")->setText(QStringLiteral("C65"));
    d->field("Event")->clear();
    d->accept();
    const auto tags = ctrl().tags();
    EXPECT_EQ(tag(tags, "Black"), "Carlsen, Magnus");
    EXPECT_EQ(tag(tags, "BlackElo"), "2830");
    EXPECT_EQ(tag(tags, "ECO"), "C65");
    EXPECT_EQ(tag(tags, "Event"), "(none)");
    EXPECT_EQ(tag(tags, "TimeControl"), "(none)") << "an empty field adds no tag";
    const std::string edited = ctrl().pgnText();
    EXPECT_NE(edited.find("[Black \"Carlsen, Magnus\"]"), std::string::npos) << edited;
    EXPECT_NE(edited.find("[BlackElo \"2830\"]"), std::string::npos) << edited;
    EXPECT_NE(edited.find("[Event \"?\"]"), std::string::npos) << edited;
    EXPECT_EQ(w->headerBar()->playersText().toStdString(), "Quorvex (Elo 1800) – Carlsen, Magnus (2830)");
    EXPECT_TRUE(ctrl().hasUnsavedChanges());

    // The result stays the game's, whatever the edit says.
    ctrl().setTags({{"Result", "1-0"}});
    EXPECT_NE(ctrl().pgnText().find("[Result \"*\"]"), std::string::npos);
    EXPECT_EQ(tag(ctrl().tags(), "Result"), "(none)");

    // A game read keeps its tags under the edits.
    ASSERT_EQ(ctrl().loadPgn("[Event \"Club\"]\n[White \"A\"]\n[Black \"B\"]\n[Annotator \"X\"]\n\n1. e4 e5 *\n"), "");
    EXPECT_FALSE(ctrl().hasUnsavedChanges());
    EXPECT_EQ(w->headerBar()->playersText().toStdString(), "A – B");
    ctrl().setTags({{"White", "Anand"}, {"Round", "3"}});
    EXPECT_EQ(tag(ctrl().tags(), "Annotator"), "X");
    EXPECT_EQ(tag(ctrl().tags(), "White"), "Anand");
    EXPECT_EQ(w->headerBar()->eventText().toStdString(), "Club, round 3");
    EXPECT_TRUE(ctrl().hasUnsavedChanges());

    ctrl().newGame();
    EXPECT_EQ(tag(ctrl().tags(), "Event"), "Casual game");
    EXPECT_EQ(tag(ctrl().tags(), "White"), "Quorvex (Elo 1800)");
    EXPECT_EQ(tag(ctrl().tags(), "Round"), "-");
    EXPECT_EQ(tag(ctrl().tags(), "ECO"), "(none)");
    EXPECT_FALSE(ctrl().hasUnsavedChanges());
}
