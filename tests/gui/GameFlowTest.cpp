// What the window adds around the game: the status additions, the end of a
// game and its message, resign and the draws, the enabled states of the
// buttons, stepping through the move table, hints, PGN and FEN, clocks with
// their flag fall, the new-game choices, engine settings and the settings
// remembered across windows. Dialogs are reached through the window's
// accessors (they never block); clocks run on a clock source the tests move.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include "chess/board/Chess960.hpp"
#include "chess/board/MoveGen.hpp"
#include "chess/board/TextIO.hpp"
#include "chess/game/Annotator.hpp"
#include "chess/game/Pgn.hpp"
#include "gui/AnalysisLinesView.hpp"
#include "gui/AnnotateDialog.hpp"
#include "gui/AnnotationProgress.hpp"
#include "gui/AnnotationRun.hpp"
#include "gui/AppletGUI.hpp"
#include "gui/BoardArea.hpp"
#include "gui/ChessBoardPainter.hpp"
#include "gui/ChessController.hpp"
#include "gui/CommentDialog.hpp"
#include "gui/EvalBar.hpp"
#include "gui/GameListDialog.hpp"
#include "gui/MoveTable.hpp"
#include "gui/NewGameDialog.hpp"
#include "gui/NotationView.hpp"
#include "gui/PositionEditor.hpp"
#include "gui/ScoreGraph.hpp"
#include "gui/StrengthList.hpp"
#include "tests/support/GuiEvents.hpp"

using chess::Game;
using chess::Move;
using chess::Position;
using chess::TextIO;
using gui::AppletGUI;
using gui::ChessController;
using Mode = gui::ChessController::Mode;

namespace {

// A left click on a link of the engine lines, where it is shown.
void clickLink(gui::AnalysisLinesView& view, const gui::AnalysisLinesView::Target& target) {
    const auto [first, last] = view.rangeOf(target);
    ASSERT_GE(first, 0);
    QTextCursor at(view.document());
    at.setPosition((first + last) / 2);
    view.setTextCursor(at);
    view.ensureCursorVisible();
    const QPoint point = view.cursorRect(at).center();
    ASSERT_EQ(view.targetAt(point), target);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
}

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The centre of a move's text in the notation panel, in viewport coordinates.
QPoint centreOf(const gui::NotationView& v, chess::GameTree::NodeId id) {
    const auto [first, last] = v.moveRange(id);
    QTextCursor a(v.document());
    a.setPosition(first);
    QTextCursor b(v.document());
    b.setPosition(last);
    return QPoint((v.cursorRect(a).left() + v.cursorRect(b).left()) / 2, v.cursorRect(a).center().y());
}

class Flow : public ::testing::Test {
protected:
    void SetUp() override {
        clearSettings();
        w = std::make_unique<AppletGUI>();
        ASSERT_TRUE(w->init());
        w->show();
        w->thinkingTimeSlider()->setValue(60); // the computer never moves unless a test waits for it
    }
    void TearDown() override { w.reset(); }

    ChessController& ctrl() { return w->controller(); }
    Game& game() { return ctrl().getGame(); }

    // A game of the given mode, without a clock unless asked.
    void start(Mode mode, bool humanWhite = true, bool clock = false, int base = 60, int inc = 2) {
        ChessController::Setup s;
        s.mode = mode;
        s.humanWhite = humanWhite;
        s.clock = clock;
        s.baseSeconds = base;
        s.incrementSeconds = inc;
        ctrl().newGame(s);
    }
    // Plays moves given as text through the board's path.
    void play(std::initializer_list<const char*> moves) {
        for (const char* text : moves) {
            Position p(game().pos);
            const std::optional<Move> m = TextIO::stringToMove(p, text);
            ASSERT_TRUE(m) << text;
            // The chooser answers with the move's piece (the real one would wait for a click).
            const int piece = chess::Piece::makeWhite(m->promoteTo);
            const int choice = piece == chess::Piece::WROOK     ? 1
                               : piece == chess::Piece::WBISHOP ? 2
                               : piece == chess::Piece::WKNIGHT ? 3
                                                                : 0;
            ctrl().setPromotionChooser([choice] { return choice; });
            ctrl().humanMove(*m);
            ASSERT_TRUE(game().moveList.size() >= 1 && game().moveList[game().currentMove - 1] == *m) << text;
        }
    }
    std::string status() const { return w->statusLine()->text().toStdString(); }
    std::string extras() const { return w->statusExtrasLabel()->text().toStdString(); }

    std::unique_ptr<AppletGUI> w;
};

TEST_F(Flow, StatusLineTextsComeFirstTheAdditionsAfter) {
    EXPECT_EQ(status(), "White's move");
    EXPECT_EQ(extras(), "");
    play({"e4"});
    ASSERT_TRUE(ctrl().computerThinking());
    EXPECT_EQ(status(), "Black's move");
    EXPECT_EQ(extras(), "Computer is thinking…");
    ctrl().undoMove();
    EXPECT_EQ(extras(), "");
    // Check, for people on both sides.
    start(Mode::HumanHuman);
    play({"e4", "f5", "Qh5"});
    EXPECT_EQ(status(), "Black's move");
    EXPECT_EQ(extras(), "Check");
    EXPECT_FALSE(ctrl().computerThinking());
    play({"g6"});
    EXPECT_EQ(extras(), "");
    // An offered draw is announced, to the one offering and the one asked.
    ctrl().offerDraw();
    EXPECT_EQ(extras(), "Your next move offers a draw");
    play({"Nf3"});
    EXPECT_EQ(extras(), "Draw offered");
}

// The message at the end of a game: reason, what it means, result; the
// same text in the banner over the board, the game's own text in the
// status line and the result after it.
TEST_F(Flow, GameOverMessageNamesReasonAndResult) {
    struct Case {
        Mode mode;
        bool humanWhite;
        const char* fen; // empty: the initial position
        std::vector<const char*> moves;
        const char* action; // "", "resign", "claim", "accept"
        const char* message;
        const char* state;
        const char* result;
    };
    const Case cases[] = {
        {Mode::HumanHuman,
         true,
         "",
         {"f3", "e5", "g4", "Qh4"},
         "",
         "Checkmate — Black wins, 0-1",
         "Game over, black mates!",
         "0-1"},
        {Mode::HumanComputer,
         true,
         "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",
         {"Ra8"},
         "",
         "Checkmate — you won, 1-0",
         "Game over, white mates!",
         "1-0"},
        {Mode::HumanComputer,
         false,
         "6k1/5ppp/8/8/8/8/r7/7K b - - 0 1",
         {},
         "resign",
         "Black resigns — you lost, 1-0",
         "Game over, black resigns!",
         "1-0"},
        {Mode::HumanHuman,
         true,
         "7k/5K2/8/8/8/8/8/6Q1 w - - 0 1",
         {"Qg6"},
         "",
         "Stalemate — draw, 1/2-1/2",
         "Game over, draw by stalemate!",
         "1/2-1/2"},
        {Mode::HumanHuman,
         true,
         "",
         {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1", "Ng8"},
         "claim",
         "Threefold repetition — draw, 1/2-1/2",
         "Game over, draw by repetition!",
         "1/2-1/2"},
        {Mode::HumanComputer,
         true,
         "4k3/8/8/8/8/8/8/R3K3 w - - 100 80",
         {},
         "claim",
         "The 50-move rule — draw, 1/2-1/2",
         "Game over, draw by 50 move rule!",
         "1/2-1/2"},
        {Mode::HumanHuman,
         true,
         "4k3/8/8/8/8/8/3p4/2B1K3 w - - 0 1",
         {"Bxd2"},
         "",
         "Insufficient material — draw, 1/2-1/2",
         "Game over, draw by impossibility of mate!",
         "1/2-1/2"},
    };
    for (const Case& c : cases) {
        start(c.mode, c.humanWhite);
        if (*c.fen) {
            ASSERT_EQ(ctrl().setPositionFromFen(c.fen), "") << c.message;
        }
        EXPECT_FALSE(ctrl().isGameOver());
        for (const char* m : c.moves)
            play({m});
        const std::string action = c.action;
        if (action == "resign")
            ctrl().resign();
        else if (action == "claim") {
            EXPECT_TRUE(w->claimDrawButton()->isEnabled()) << c.message;
            w->claimDrawButton()->click();
        }
        ASSERT_TRUE(ctrl().isGameOver()) << c.message;
        EXPECT_EQ(ctrl().gameOverText(), c.message);
        QMessageBox* box = w->gameOverMessage();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible()) << c.message;
        EXPECT_FALSE(box->isModal());
        EXPECT_EQ(box->text().toStdString(), c.message);
        EXPECT_TRUE(w->boardArea()->banner()->isVisible());
        EXPECT_EQ(w->boardArea()->banner()->text().toStdString(), c.message);
        EXPECT_EQ(status(), c.state);
        EXPECT_EQ(extras(), c.result);
        EXPECT_FALSE(ctrl().computerThinking());
        for (QPushButton* b : {w->resignButton(), w->offerDrawButton(), w->claimDrawButton(), w->hintButton()})
            EXPECT_FALSE(b->isEnabled()) << c.message << " " << b->text().toStdString();
        // Undo brings the game back, and the banner and message go.
        if (game().currentMove > 0 && action != "claim" && action != "resign") {
            ctrl().undoMove();
            EXPECT_FALSE(ctrl().isGameOver());
            EXPECT_FALSE(box->isVisible());
            EXPECT_FALSE(w->boardArea()->banner()->isVisible());
        }
    }
    // The message's New game button starts one.
    start(Mode::HumanHuman);
    play({"f3", "e5", "g4", "Qh4"});
    EXPECT_TRUE(w->gameOverMessage()->informativeText().startsWith("The game ended with move 2… Qh4#. "))
        << w->gameOverMessage()->informativeText().toStdString();
    for (QAbstractButton* b : w->gameOverMessage()->buttons())
        if (b->text() == "New game")
            b->click();
    EXPECT_EQ(game().currentMove, 0);
    EXPECT_FALSE(ctrl().isGameOver());
    EXPECT_FALSE(w->gameOverMessage()->isVisible());
}

TEST_F(Flow, UndoRedoAndDrawButtonsAreEnabledOnlyWhenTheyCanAct) {
    EXPECT_FALSE(w->undoButton()->isEnabled());
    EXPECT_FALSE(w->redoButton()->isEnabled());
    EXPECT_FALSE(w->undoAction()->isEnabled());
    EXPECT_FALSE(w->claimDrawButton()->isEnabled());
    EXPECT_TRUE(w->resignButton()->isEnabled());
    EXPECT_TRUE(w->hintButton()->isEnabled());
    play({"e4"});
    // The computer's turn: the person may take the move back or resign,
    // nothing else.
    EXPECT_TRUE(w->undoButton()->isEnabled());
    EXPECT_FALSE(w->redoButton()->isEnabled());
    EXPECT_TRUE(w->resignButton()->isEnabled());
    EXPECT_FALSE(w->offerDrawButton()->isEnabled());
    EXPECT_FALSE(w->hintButton()->isEnabled());
    w->undoButton()->click();
    EXPECT_FALSE(w->undoButton()->isEnabled());
    EXPECT_TRUE(w->redoButton()->isEnabled());
    EXPECT_TRUE(w->redoAction()->isEnabled());
    // People on both sides: one move back at a time.
    start(Mode::HumanHuman);
    play({"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1"});
    EXPECT_FALSE(w->claimDrawButton()->isEnabled());
    EXPECT_FALSE(w->claimDrawAction()->isEnabled());
    play({"Ng8"}); // the start position a third time
    EXPECT_TRUE(w->claimDrawButton()->isEnabled());
    EXPECT_TRUE(w->claimDrawAction()->isEnabled());
    w->undoButton()->click();
    EXPECT_EQ(game().currentMove, 7);
    EXPECT_FALSE(w->claimDrawButton()->isEnabled());
    w->redoButton()->click();
    EXPECT_EQ(game().currentMove, 8);
    EXPECT_TRUE(w->claimDrawButton()->isEnabled());
    EXPECT_FALSE(w->redoButton()->isEnabled());
}

TEST_F(Flow, RedoWithNothingToRedoLeavesTheSearchRunning) {
    play({"e4"});
    ASSERT_TRUE(ctrl().computerThinking());
    const uint64_t search = ctrl().searchNumber();
    ctrl().redoMove();
    w->redoAction()->trigger();
    EXPECT_TRUE(ctrl().computerThinking());
    EXPECT_EQ(ctrl().searchNumber(), search);
    EXPECT_EQ(game().currentMove, 1);
}

TEST_F(Flow, MoveTableShowsEarlierPositionsWithoutChangingTheGame) {
    start(Mode::HumanHuman);
    play({"e4", "e5", "Nf3", "Nc6", "Bb5"});
    ctrl().undoMove(); // Bb5 can be redone: shown greyed
    gui::MoveTable* table = w->moveTable();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(2, 0)->text().toStdString(), "Bb5");
    EXPECT_NE(table->item(2, 0)->data(Qt::ForegroundRole), QVariant());
    EXPECT_EQ(table->item(1, 1)->data(Qt::ForegroundRole), QVariant());
    EXPECT_EQ(table->verticalHeaderItem(2)->text().toStdString(), "3.");

    const std::string fen = TextIO::toFEN(game().pos);
    const auto unchanged = [&] {
        EXPECT_EQ(TextIO::toFEN(game().pos), fen);
        EXPECT_EQ(game().currentMove, 4);
        EXPECT_EQ(game().moveList.size(), 5u);
    };
    const auto boardFen = [&] { return TextIO::toFEN(w->board()->getPosition()); };
    emit table->cellClicked(0, 0); // after 1. e4
    EXPECT_EQ(ctrl().viewPly(), 1);
    EXPECT_EQ(boardFen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(*w->board()->getLastMove(), game().moveList[0]);
    EXPECT_NE(extras().find("Showing move 1. e4"), std::string::npos) << extras();
    ctrl().showPly(2);
    EXPECT_NE(extras().find("Showing move 1… e5"), std::string::npos) << extras();
    ctrl().showPly(1);
    unchanged();
    // The keys, through the window's shortcuts.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClick(w.get(), Qt::Key_Left);
    EXPECT_EQ(ctrl().viewPly(), 0);
    EXPECT_EQ(boardFen(), TextIO::startPosFEN);
    QTest::keyClick(w.get(), Qt::Key_Left); // nothing before the start
    EXPECT_EQ(ctrl().viewPly(), 0);
    QTest::keyClick(w.get(), Qt::Key_End);
    EXPECT_EQ(ctrl().viewPly(), -1);
    EXPECT_EQ(boardFen(), fen);
    QTest::keyClick(w.get(), Qt::Key_Right); // into the moves that can be redone
    EXPECT_EQ(ctrl().viewPly(), 5);
    QTest::keyClick(w.get(), Qt::Key_Right);
    EXPECT_EQ(ctrl().viewPly(), 5);
    QTest::keyClick(w.get(), Qt::Key_Home);
    EXPECT_EQ(ctrl().viewPly(), 0);
    unchanged();
    // A press on the board while looking back picks a piece of the position
    // shown and plays nothing.
    const QPoint e2(w->board()->getXCrd(4) + 20, w->board()->getYCrd(1) + 20);
    QTest::mouseClick(w->board(), Qt::LeftButton, {}, e2);
    EXPECT_EQ(ctrl().viewPly(), 0);
    unchanged();
    // A move made there, taken back to: the game goes on from there, the
    // line it left kept as a variation.
    ctrl().setVariationQuestion([] { return std::optional<bool>(false); });
    ctrl().showPly(2);
    play({"a3"});
    EXPECT_EQ(ctrl().viewPly(), -1);
    EXPECT_EQ(game().currentMove, 3);
    EXPECT_EQ(table->item(1, 0)->text().toStdString(), "a3 (+1)");
    EXPECT_EQ(table->item(1, 0)->data(Qt::ForegroundRole), QVariant());
    std::string pgn = ctrl().pgnText();
    std::replace(pgn.begin(), pgn.end(), '\n', ' ');
    EXPECT_NE(pgn.find("1. e4 e5 2. a3 (2. Nf3 Nc6 3. Bb5) *"), std::string::npos) << pgn;
}

// Arrow keys step through the game wherever the focus is: at the ends of
// the game they used to reach the colour buttons, which then switched the
// person's side and set the computer thinking for the other one.
TEST_F(Flow, ArrowKeysNeverChangeTheSidePlayed) {
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->blackButton()->click(); // the person plays Black
    ASSERT_FALSE(ctrl().isHumanWhite());
    ASSERT_EQ(ctrl().loadPgn("1. Nc3 e5 2. e4 Nf6 3. d4 *"), "");
    ASSERT_FALSE(ctrl().isHumanWhite());
    ctrl().stopComputerThinking();
    for (QWidget* focus : std::initializer_list<QWidget*>{w->blackButton(), w->whiteButton()}) {
        focus->setFocus();
        for (Qt::Key key : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left,
                            Qt::Key_Up, Qt::Key_Home, Qt::Key_End, Qt::Key_Right, Qt::Key_Down}) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), key);
            EXPECT_FALSE(ctrl().isHumanWhite()) << key;
            EXPECT_TRUE(w->blackButton()->isChecked());
            EXPECT_EQ(game().currentMove, 5);
        }
    }
}

TEST_F(Flow, MoveTableFromAPositionWithBlackToMove) {
    start(Mode::HumanHuman);
    ASSERT_EQ(ctrl().setPositionFromFen("4k3/8/8/8/8/8/1p6/R3K3 b Q - 0 30"), "");
    play({"bxa1=Q", "Kd2"});
    gui::MoveTable* table = w->moveTable();
    EXPECT_EQ(table->verticalHeaderItem(0)->text().toStdString(), "30.");
    EXPECT_EQ(table->item(0, 0)->text().toStdString(), "…");
    EXPECT_EQ(table->item(0, 1)->text().toStdString(), "bxa1=Q+");
    EXPECT_EQ(table->item(1, 0)->text().toStdString(), "Kd2");
    EXPECT_EQ(table->plyOfCell(0, 0), -1);
    EXPECT_EQ(table->plyOfCell(0, 1), 1);
    EXPECT_EQ(table->plyOfCell(1, 0), 2);
    // Four-digit move numbers fit their column.
    ASSERT_EQ(ctrl().setPositionFromFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1234"), "");
    play({"Kd2", "Kd7", "Kd3"});
    QApplication::processEvents();
    EXPECT_EQ(table->verticalHeaderItem(1)->text().toStdString(), "1235.");
    EXPECT_GE(table->verticalHeader()->width(), table->verticalHeader()->sizeHint().width());
}

TEST_F(Flow, HintShowsTheSuggestionAndAnyChangeCancelsIt) {
    w->thinkingTimeSlider()->setValue(0);
    ASSERT_EQ(ctrl().setPositionFromFen("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"), "");
    w->hintButton()->click();
    ASSERT_TRUE(waitFor([&] { return !ctrl().hintRunning(); }));
    ASSERT_TRUE(ctrl().hintMove());
    EXPECT_EQ(*ctrl().hintMove(), Move(TextIO::getSquare("a1"), TextIO::getSquare("a8"), 0));
    EXPECT_EQ(w->board()->getHint(), ctrl().hintMove());
    EXPECT_EQ(extras(), "Hint: Ra8#");
    EXPECT_EQ(game().currentMove, 0);
    // Any move takes the hint away.
    play({"Kf1"});
    EXPECT_FALSE(w->board()->getHint());
    // A long hint search is stopped by any change of the game, and nothing
    // of it arrives later.
    w->thinkingTimeSlider()->setValue(60);
    start(Mode::HumanHuman);
    struct Change {
        const char* name;
        std::function<void()> before, change;
    };
    const std::vector<Change> changes = {
        {"move", [] {}, [&] { play({"e4"}); }},
        {"undo", [&] { play({"d4"}); }, [&] { ctrl().undoMove(); }},
        {"new game", [] {}, [&] { ctrl().newGame(); }},
        {"set-up", [] {}, [&] { ctrl().setPositionFromFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1"); }},
        {"resign", [] {}, [&] { ctrl().resign(); }},
    };
    for (const Change& c : changes) {
        ctrl().newGame();
        c.before();
        w->hintButton()->click();
        ASSERT_TRUE(ctrl().hintRunning()) << c.name;
        EXPECT_EQ(extras(), "Looking for a hint…") << c.name;
        EXPECT_FALSE(w->hintButton()->isEnabled()) << c.name;
        spin(30);
        c.change();
        EXPECT_FALSE(ctrl().hintRunning()) << c.name;
        spin(100);
        EXPECT_FALSE(ctrl().hintMove()) << c.name;
        EXPECT_FALSE(w->board()->getHint()) << c.name;
    }
}

TEST_F(Flow, PgnSaveAndLoadGiveTheSameGame) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        Mode mode;
        const char* fen;
        std::vector<const char*> moves;
        const char* action;
        Game::GameState state;
        const char* result;
    };
    const Case cases[] = {
        {"mate", Mode::HumanHuman, "", {"f3", "e5", "g4", "Qh4"}, "", Game::BLACK_MATE, "0-1"},
        {"resigned", Mode::HumanHuman, "", {"e4", "e5", "Qh5"}, "resign", Game::RESIGN_BLACK, "1-0"},
        {"repetition",
         Mode::HumanHuman,
         "",
         {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1", "Ng8"},
         "claim",
         Game::DRAW_REP,
         "1/2-1/2"},
        {"going on, set up with a promotion",
         Mode::HumanHuman,
         "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
         {"b8=Q+", "Kd7"},
         "",
         Game::ALIVE,
         "*"},
    };
    for (const Case& c : cases) {
        start(c.mode);
        if (*c.fen) {
            ASSERT_EQ(ctrl().setPositionFromFen(c.fen), "");
        }
        for (const char* m : c.moves)
            play({m});
        if (std::string(c.action) == "resign")
            ctrl().resign();
        else if (std::string(c.action) == "claim")
            ctrl().claimDraw();
        const std::vector<Move> moves(game().moveList.begin(), game().moveList.begin() + game().currentMove);
        const QString path = dir.filePath(QStringLiteral("%1.pgn").arg(c.name));
        ASSERT_EQ(w->savePgnTo(path), QString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const std::string text = f.readAll().toStdString();
        EXPECT_NE(text.find(std::string("[Result \"") + c.result + "\"]"), std::string::npos) << text;
        EXPECT_EQ(text.find("[SetUp \"1\"]") != std::string::npos, *c.fen != 0) << text;
        if (*c.fen) {
            EXPECT_NE(text.find("b8=Q+"), std::string::npos) << text;
        }

        start(Mode::HumanHuman);
        EXPECT_EQ(game().currentMove, 0);
        ASSERT_EQ(w->loadPgnFrom(path), QString()) << c.name;
        EXPECT_EQ(std::vector<Move>(game().moveList.begin(), game().moveList.end()), moves) << c.name;
        EXPECT_EQ(game().currentMove, static_cast<int>(moves.size()));
        // A record does not say how a game was won: a resignation comes
        // back as the record's result, outside the game's states.
        EXPECT_EQ(game().getGameState(), c.state == Game::RESIGN_BLACK ? Game::ALIVE : c.state) << c.name;
        EXPECT_EQ(ctrl().resultText(), std::string(c.result) == "*" ? "" : c.result) << c.name;
        EXPECT_EQ(ctrl().pgnText().substr(ctrl().pgnText().find("\n\n")), text.substr(text.find("\n\n"))) << c.name;
        // The loaded game can be stepped through and, when not over, played on.
        ctrl().showPly(1);
        EXPECT_EQ(ctrl().viewPly(), 1);
        ctrl().viewLive();
        if (c.state == Game::ALIVE) {
            play({"Qb5+"});
            EXPECT_EQ(game().currentMove, static_cast<int>(moves.size()) + 1);
        }
    }
    // A finished game read against the computer names no "you", nor does
    // one played on to its end: the person moved both sides.
    start(Mode::HumanComputer);
    EXPECT_EQ(ctrl().loadPgn("1. f3 e5 2. g4 Qh4# 0-1"), "");
    EXPECT_EQ(ctrl().gameOverText(), "Checkmate — Black wins, 0-1");
    EXPECT_TRUE(w->boardArea()->banner()->isVisible());
    EXPECT_EQ(ctrl().loadPgn("1. f3 e5 2. g4"), "");
    EXPECT_FALSE(ctrl().isGameOver());
    EXPECT_FALSE(w->boardArea()->banner()->isVisible());
    EXPECT_TRUE(ctrl().humansTurn());
    play({"Qh4"});
    EXPECT_EQ(ctrl().gameOverText(), "Checkmate — Black wins, 0-1");
    // A result the rules cannot give (here a loss on time) comes back as
    // the record says; a malformed file is refused with its reason and
    // leaves the game as it was.
    const std::string timed = "[Result \"0-1\"]\n[Termination \"time forfeit\"]\n\n1. e4 e5 0-1\n";
    EXPECT_EQ(ctrl().loadPgn(timed), "");
    EXPECT_TRUE(ctrl().isGameOver());
    EXPECT_EQ(ctrl().resultText(), "0-1");
    ASSERT_TRUE(ctrl().externalEnd());
    EXPECT_TRUE(ctrl().externalEnd()->onTime);
    start(Mode::HumanHuman);
    play({"d4"});
    const QString bad = dir.filePath(QStringLiteral("bad.pgn"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1. e4 e5 2. Ke3 *\n");
    }
    const QString err = w->loadPgnFrom(bad);
    EXPECT_TRUE(err.contains("\"Ke3\" is no legal move for white at move 2")) << err.toStdString();
    EXPECT_EQ(game().currentMove, 1);
    EXPECT_FALSE(w->loadPgnFrom(dir.filePath(QStringLiteral("missing.pgn"))).isEmpty());
    EXPECT_EQ(game().currentMove, 1);
}

// A save that cannot be completed (here the file size limit stands in for a
// full disk) is reported and leaves the file it would replace untouched.
TEST_F(Flow, AFailedSaveKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("game.pgn"));
    start(Mode::HumanHuman);
    play({"e4", "e5", "Nf3"});
    ASSERT_EQ(w->savePgnTo(path), QString());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    play({"Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O", "Be7", "Re1", "b5", "Bb3", "d6"});

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = static_cast<rlim_t>(before.size() / 2);
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed process
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString err = w->savePgnTo(path);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(err.isEmpty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("game.pgn")})
        << "no partial file is left beside it";
    // With room again the same save goes through.
    EXPECT_EQ(w->savePgnTo(path), QString());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_NE(f.readAll().indexOf("d6"), -1);
}

// A file of games: the list to choose from (filtered), the games that
// could not be read named, the notes of the chosen game shown, a variation
// stepped into, and a save over the file that keeps its other games.
TEST_F(Flow, AFileOfGamesIsListedAndItsVariationsCanBeFollowed) {
    const std::string games =
        "[Event \"Club\"]\n[White \"Ann\"]\n[Black \"Bob\"]\n[Result \"1-0\"]\n\n"
        "{Notes by Ann} 1. e4 $1 e5 (1... c5 {the Sicilian} 2. Nf3 d6) 2. Nf3 Nc6 1-0\n\n"
        "[Event \"Broken\"]\n\n1. e4 e5 2. Ke3 *\n\n"
        "[Event \"Open\"]\n[White \"Cid\"]\n[Black \"Dee\"]\n\n1. d4 d5 1/2-1/2\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("club.pgn"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(games.c_str());
    }
    start(Mode::HumanHuman);
    ASSERT_EQ(w->loadPgnFrom(path), QString());
    gui::GameListDialog* list = w->gameListDialog();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->table()->rowCount(), 2);
    EXPECT_EQ(list->table()->item(1, 0)->text().toStdString(), "3"); // numbered as in the file
    EXPECT_TRUE(list->failureLabel()->text().contains("Game 2 (from line 8)"))
        << list->failureLabel()->text().toStdString();
    EXPECT_TRUE(list->failureLabel()->text().contains("\"Ke3\" is no legal move"));
    list->setFilter(QStringLiteral("dee"));
    EXPECT_EQ(list->shownGames(), std::vector<int>{1});
    list->setFilter(QStringLiteral("club 1-0"));
    EXPECT_EQ(list->shownGames(), std::vector<int>{0});
    list->chooseRow(0);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(game().currentMove, 4);
    EXPECT_EQ(w->moveTable()->item(0, 0)->text().toStdString(), "e4!");
    EXPECT_EQ(w->moveTable()->item(0, 1)->text().toStdString(), "e5 (+1)");

    // The notation panel shows the comments and variations in place.
    gui::NotationView* notation = w->notationView();
    const std::string shown = notation->text().toStdString();
    for (const char* part : {"Notes by Ann", "1. e4! e5", "1... c5", "the Sicilian", "2. Nf3 d6", "1-0"})
        EXPECT_NE(shown.find(part), std::string::npos) << part << " in " << shown;
    // Into the variation, through a click on its first move.
    const chess::GameTree& tree = ctrl().gameTree();
    const chess::GameTree::NodeId c5 = tree.children(tree.mainLine()[0])[1];
    QTest::mouseClick(notation->viewport(), Qt::LeftButton, {}, centreOf(*notation, c5));
    EXPECT_EQ(tree.cursor(), c5);
    EXPECT_EQ(notation->shownCursor(), c5);
    EXPECT_EQ(ctrl().sanMoves(), (std::vector<std::string>{"e4", "e5", "Nf3", "Nc6"}));
    ASSERT_TRUE(ctrl().sideLine());
    EXPECT_EQ(ctrl().sideLineText(), "1… c5");
    ctrl().stepView(1);
    EXPECT_EQ(ctrl().sideLineText(), "1… c5 2. Nf3");
    EXPECT_EQ(TextIO::toFEN(w->board()->getPosition()),
              "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
    EXPECT_EQ(notation->shownCursor(), tree.mainChild(c5));
    EXPECT_EQ(ctrl().resultText(), "1-0");
    ctrl().viewLive();
    EXPECT_FALSE(ctrl().sideLine());

    // Saved over its file: this game as it is now, the others as they were.
    ASSERT_EQ(w->savePgnTo(path), QString());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string saved = f.readAll().toStdString();
    const chess::Pgn::File back = chess::Pgn::readAll(saved);
    ASSERT_EQ(back.games.size(), 2u) << saved;
    ASSERT_EQ(back.failures.size(), 1u);
    EXPECT_EQ(back.failures[0].game, 2);
    EXPECT_NE(saved.find("[Event \"Broken\"]\n\n1. e4 e5 2. Ke3 *"), std::string::npos) << saved;
    EXPECT_NE(saved.find("{Notes by Ann} 1. e4 $1 e5 (1... c5 {the Sicilian} 2. Nf3 d6) 2. Nf3 Nc6 1-0"),
              std::string::npos)
        << saved;
    EXPECT_EQ(back.games[1].tag("White"), "Cid");
    // A finished game is not played on: a move tried in it is a variation,
    // the result kept.
    ctrl().showPly(3);
    EXPECT_EQ(ctrl().typedMove("d6"), "");
    EXPECT_EQ(game().currentMove, 4);
    std::string text = ctrl().pgnText();
    std::replace(text.begin(), text.end(), '\n', ' ');
    EXPECT_NE(text.find("2. Nf3 Nc6 (2... d6) 1-0"), std::string::npos) << text;
}

// The analysis: the lines (scores from White's side) follow the position
// shown, one click plays a line's first move, and leaving the mode stops
// the engine.
TEST_F(Flow, AnalysisShowsLinesThatFollowThePositionAndStops) {
    const auto& analyser = ctrl().getAnalyser();
    const auto deepLines = [&](size_t n) {
        return analyser.lines().size() == n &&
               std::all_of(analyser.lines().begin(), analyser.lines().end(),
                           [](const gui::AnalysisLine& l) { return l.depth >= 3 && !l.moves.empty(); });
    };
    // Black is a queen up and White to move: the scores are White's, below zero.
    ASSERT_EQ(ctrl().setPositionFromFen("3qk3/8/8/8/8/8/3PPP2/4K3 w - - 0 1"), "");
    w->analysisLinesBox()->setValue(3);
    w->analyseButton()->click();
    ASSERT_TRUE(ctrl().analysing());
    EXPECT_FALSE(ctrl().computerThinking());
    ASSERT_TRUE(waitFor([&] { return deepLines(3); }));
    EXPECT_LT(analyser.lines()[0].whiteScore, -500);
    EXPECT_TRUE(w->evalBar()->hasScore());
    const QString text = w->analysisArea()->toPlainText();
    EXPECT_EQ(text.count(QStringLiteral("Add as variation")), 3) << text.toStdString(); // three lines
    EXPECT_EQ(w->analysisArea()->lines().size(), 3u);
    EXPECT_TRUE(text.startsWith("-")) << text.toStdString();
    const int depth = analyser.lines()[0].depth;
    ASSERT_TRUE(waitFor([&] { return analyser.lines()[0].depth > depth; })) << "it goes on deepening";

    // A move for White (the person moves both sides): analysed again, Black
    // to move, and the score still from White's side.
    play({"e4"});
    EXPECT_TRUE(analyser.position().equals(game().pos));
    ASSERT_TRUE(waitFor([&] { return deepLines(3); }));
    EXPECT_LT(analyser.lines()[0].whiteScore, -500);
    // Its best line's first move, by a click.
    const Move best = analyser.lines()[0].moves[0];
    clickLink(*w->analysisArea(), {1, 0, false});
    ASSERT_EQ(game().currentMove, 2);
    EXPECT_EQ(game().moveList[1], best);
    // Browsing analyses the position shown.
    ctrl().showPly(1);
    EXPECT_TRUE(analyser.position().equals(ctrl().positionAtPly(1)));
    ASSERT_TRUE(waitFor([&] { return deepLines(3); }));
    // The add link of the second line: the whole line beside the game, the
    // board where it was.
    {
        const chess::GameTree& tree = ctrl().gameTree();
        const chess::GameTree::NodeId at = tree.cursor();
        const std::vector<Move> second = analyser.lines()[1].moves;
        clickLink(*w->analysisArea(), {2, -1, true});
        EXPECT_EQ(tree.cursor(), at);
        chess::GameTree::NodeId id = at;
        for (const Move& m : second)
            ASSERT_NE(id = tree.childWithMove(id, m), chess::GameTree::NONE);
        EXPECT_EQ(game().moveList.size(), 2u);
        EXPECT_EQ(game().currentMove, 2);
    }
    // The Variation menu's Ctrl+Alt+L does the same for the best line.
    {
        const chess::GameTree& tree = ctrl().gameTree();
        const chess::GameTree::NodeId at = tree.cursor();
        const std::vector<Move> first = analyser.lines()[0].moves;
        QAction* addBest = nullptr;
        for (QAction* a : w->actions())
            if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L))
                addBest = a;
        ASSERT_NE(addBest, nullptr);
        addBest->trigger();
        EXPECT_EQ(tree.cursor(), at);
        chess::GameTree::NodeId id = at;
        for (const Move& m : first)
            ASSERT_NE(id = tree.childWithMove(id, m), chess::GameTree::NONE);
    }
    w->analysisLinesBox()->setValue(1);
    ASSERT_TRUE(waitFor([&] { return deepLines(1); }));
    // The graph has the scores of the positions searched.
    const auto& scores = w->scoreGraph()->scores();
    ASSERT_EQ(scores.size(), 3u);
    EXPECT_TRUE(scores[1].has_value());
    EXPECT_LT(*scores[1], 0);

    w->analyseButton()->click();
    EXPECT_FALSE(ctrl().analysing());
    EXPECT_FALSE(analyser.running());
    EXPECT_EQ(w->analysisArea()->toPlainText().toStdString(), "");
}

// While the promotion piece is asked the window goes on; a change of the
// game meanwhile drops the promotion instead of playing it elsewhere.
TEST_F(Flow, APromotionAskedWhileTheGameChangesIsDropped) {
    start(Mode::HumanHuman);
    ASSERT_EQ(ctrl().setPositionFromFen("4k3/1P6/8/8/8/8/8/R3K3 w - - 0 1"), "");
    play({"Kd2", "Ke7"});
    // Two moves taken back while the chooser is open: b7-b8 is legal again,
    // but in a position the person was not looking at.
    ctrl().setPromotionChooser([this] {
        ctrl().undoMove();
        ctrl().undoMove();
        return std::optional<int>(0);
    });
    ctrl().humanMove(Move(TextIO::getSquare("b7"), TextIO::getSquare("b8"), chess::Piece::EMPTY));
    EXPECT_EQ(game().currentMove, 0);
    EXPECT_EQ(game().moveList.size(), 2u); // Kd2 and Ke7, to be redone
    EXPECT_EQ(TextIO::toFEN(game().pos), "4k3/1P6/8/8/8/8/8/R3K3 w - - 0 1");
}

// Resign asks first, and against the computer works while it thinks.
TEST_F(Flow, ResignAsksAndWorksWhileTheComputerThinks) {
    start(Mode::HumanComputer, true);
    play({"e4"});
    ASSERT_TRUE(ctrl().computerThinking());
    EXPECT_TRUE(w->resignButton()->isEnabled());
    w->resignButton()->click();
    QMessageBox* box = w->resignQuestion();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(ctrl().isGameOver());
    const auto press = [&](const char* text) {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text)
                b->click();
    };
    press("Play on");
    EXPECT_FALSE(ctrl().isGameOver());
    w->resignButton()->click();
    press("Resign");
    ASSERT_TRUE(ctrl().isGameOver());
    EXPECT_EQ(game().getGameState(), Game::RESIGN_WHITE); // the person's side, not the side to move
    EXPECT_EQ(ctrl().resultText(), "0-1");
    EXPECT_FALSE(ctrl().computerThinking());
}

// Moves typed in standard notation or coordinates, also by typing anywhere
// in the window.
TEST_F(Flow, MovesCanBeTyped) {
    start(Mode::HumanHuman);
    struct Case {
        const char* typed;
        const char* san; // empty: refused
    };
    const Case cases[] = {{"e4", "e4"}, {"e7e5", "e5"}, {"nf3", "Nf3"},  {"Nc6", "Nc6"}, {"f1-c4", "Bc4"},
                          {"Ke5", ""},  {"zz", ""},     {"g8f6", "Nf6"}, {"0-0", "O-O"}};
    for (const Case& c : cases) {
        const int before = game().currentMove;
        const std::string err = ctrl().typedMove(c.typed);
        if (*c.san) {
            EXPECT_EQ(err, "") << c.typed;
            ASSERT_EQ(game().currentMove, before + 1) << c.typed;
            EXPECT_EQ(ctrl().sanMoves().back(), c.san) << c.typed;
        } else {
            EXPECT_NE(err, "") << c.typed;
            EXPECT_EQ(game().currentMove, before) << c.typed;
        }
    }
    ASSERT_EQ(ctrl().setPositionFromFen("4k3/1P6/8/8/8/8/8/R3K3 w - - 0 1"), "");
    EXPECT_EQ(ctrl().typedMove("b7b8n"), "");
    EXPECT_EQ(ctrl().sanMoves().back(), "b8=N");
    // Through the keyboard: the first letter goes to the move field.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->setFocus();
    QTest::keyClicks(w.get(), "Kf7");
    EXPECT_EQ(w->moveField()->text().toStdString(), "Kf7");
    QTest::keyClick(w->moveField(), Qt::Key_Return);
    EXPECT_EQ(ctrl().sanMoves().back(), "Kf7");
    EXPECT_TRUE(w->moveField()->text().isEmpty());
    EXPECT_FALSE(w->moveField()->hasFocus()); // the arrows step through the game again
}

TEST_F(Flow, ALoadedGameKeepsItsTagsWhenSaved) {
    const std::string tags =
        "[Event \"Club championship\"]\n"
        "[Site \"Leiden\"]\n"
        "[Date \"1999.03.07\"]\n"
        "[Round \"4\"]\n"
        "[White \"Ann\"]\n"
        "[Black \"Bob\"]\n"
        "[Result \"*\"]\n"
        "[WhiteElo \"1850\"]\n"
        "[ECO \"C20\"]\n"
        "[MyOwnTag \"kept\"]\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("club.pgn"));
    start(Mode::HumanHuman);
    ASSERT_EQ(ctrl().loadPgn(tags + "\n1. e4 e5 *\n"), "");
    ASSERT_EQ(w->savePgnTo(path), QString());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), tags + "\n1. e4 e5 *\n");
    // Played on to its end, it is still that game: only the result changes.
    play({"Qh5", "Nc6", "Bc4", "Nf6", "Qxf7"});
    std::string won = tags;
    won.replace(won.find("[Result \"*\"]"), 12, "[Result \"1-0\"]");
    EXPECT_EQ(ctrl().pgnText().substr(0, won.size()), won);
    EXPECT_EQ(ctrl().pgnText().find("Termination"), std::string::npos);
    // A new game has tags of its own again.
    start(Mode::HumanHuman);
    EXPECT_NE(ctrl().pgnText().find("[Event \"Casual game\"]"), std::string::npos);
    ASSERT_EQ(ctrl().loadPgn(tags + "\n1. e4 e5 *\n"), "");
    ASSERT_EQ(ctrl().setPositionFromFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1"), "");
    EXPECT_EQ(ctrl().pgnText().find("Club"), std::string::npos);
}

TEST_F(Flow, FenSetUpShowsTheErrorOfABadPosition) {
    play({"e4"});
    const std::string before = TextIO::toFEN(game().pos);
    const std::string err = ctrl().setPositionFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1");
    EXPECT_EQ(err.rfind("Invalid FEN: ", 0), 0u) << err;
    EXPECT_GT(err.size(), 13u);
    EXPECT_EQ(TextIO::toFEN(game().pos), before);
    EXPECT_EQ(ctrl().setPositionFromFen("4k3/8/8/8/8/8/8/4K3 w - - x 1").rfind("Invalid FEN: ", 0), 0u);
    // Through the dialog: the error shows in a message that does not block.
    w->openPasteFenDialog();
    QInputDialog* d = w->fenDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    d->setTextValue(QStringLiteral("not a position"));
    d->accept();
    ASSERT_NE(w->errorMessage(), nullptr);
    EXPECT_TRUE(w->errorMessage()->isVisible());
    EXPECT_TRUE(w->errorMessage()->text().startsWith(QStringLiteral("Invalid FEN: ")))
        << w->errorMessage()->text().toStdString();
    EXPECT_EQ(TextIO::toFEN(game().pos), before);
    w->errorMessage()->hide();
    w->openPasteFenDialog();
    d->setTextValue(QStringLiteral("4k3/8/8/8/8/8/8/R3K3 b - - 0 1"));
    d->accept();
    EXPECT_EQ(TextIO::toFEN(game().pos), "4k3/8/8/8/8/8/8/R3K3 b - - 0 1");
    EXPECT_FALSE(w->errorMessage()->isVisible());
    // The person plays on with the side to move.
    EXPECT_FALSE(ctrl().isHumanWhite());
    EXPECT_TRUE(w->blackButton()->isChecked());
    EXPECT_TRUE(ctrl().humansTurn());
}

// A position set up from FEN starts without the last game's engine output.
TEST_F(Flow, FenSetUpClearsTheComputersOutput) {
    w->showThinkingBox()->setChecked(true);
    w->thinkingTimeSlider()->setValue(0);
    ASSERT_EQ(ctrl().setPositionFromFen("k7/8/8/8/8/8/8/KQ6 b - - 0 1"), "");
    w->thinkingTimeSlider()->setValue(0);
    ctrl().setHumanWhite(true); // the computer plays Black's move at once
    ASSERT_TRUE(waitFor([&] { return game().currentMove == 1; }));
    ASSERT_FALSE(w->lastThinkingLabel()->text().isEmpty());
    ASSERT_TRUE(w->evalBar()->hasScore());
    ASSERT_FALSE(w->thinkingArea()->toPlainText().isEmpty());
    ASSERT_EQ(ctrl().setPositionFromFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1"), "");
    EXPECT_EQ(w->lastThinkingLabel()->text().toStdString(), "");
    EXPECT_FALSE(w->evalBar()->hasScore());
    EXPECT_EQ(w->thinkingArea()->toPlainText().toStdString(), "");
}

// Below full strength the "Computer:" line starts with the move played,
// the best line after it when that was another move.
TEST_F(Flow, TheComputersLineNamesTheMoveItPlayed) {
    w->strengthBox()->setCurrentIndex(w->strengthBox()->count() - 1); // the weakest
    w->thinkingTimeSlider()->setValue(0);
    ctrl().getComputerPlayer().useBook(false);
    // Positions in which the weakest level has many moves to choose from.
    int deviations = 0;
    for (int round = 0; round < 12 && deviations == 0; round++) {
        start(Mode::HumanComputer, false);
        ctrl().getComputerPlayer().useBook(false);
        ASSERT_TRUE(waitFor([&] { return game().currentMove == 1; }));
        Position before = ctrl().positionAtPly(0);
        const std::string played = TextIO::moveToString(before, game().moveList[0], false);
        const std::string line = w->lastThinkingLabel()->text().toStdString();
        if (line.empty())
            continue;
        ASSERT_EQ(line.rfind("Computer: ", 0), 0u) << line;
        const std::string rest = line.substr(10);
        if (rest.rfind(played + " (best line ", 0) == 0) {
            deviations++;
        } else {
            // "score move ...": the best line's first move is the one played.
            std::istringstream words(rest);
            std::string score, first;
            words >> score >> first;
            EXPECT_EQ(first, played) << line;
        }
    }
    EXPECT_GT(deviations, 0) << "the weakest level never left its best line";
}

// Clocks on a source the test moves: the running side loses time, a move
// adds the increment, the flag falls when the time is gone.
class Clocks : public Flow {
protected:
    void SetUp() override {
        Flow::SetUp();
        ctrl().clock().setSource([this] { return now; });
    }
    int64_t now = 1000000;
};

TEST_F(Clocks, RunIncrementAndFlagFall) {
    EXPECT_TRUE(w->thinkingTimeSlider()->isEnabled());
    start(Mode::HumanHuman, true, true, 60, 2);
    // The clock sets the computer's time: the per-move slider has no say.
    EXPECT_FALSE(w->thinkingTimeSlider()->isEnabled());
    EXPECT_TRUE(w->whiteClockLabel()->isVisible());
    EXPECT_EQ(w->whiteClockLabel()->text().toStdString(), "White  1:00");
    now += 5500;
    EXPECT_EQ(ctrl().clock().remaining(true), 54500);
    play({"e4"});
    EXPECT_EQ(ctrl().clock().remaining(true), 56500);
    EXPECT_TRUE(ctrl().clock().runningFor(false));
    now += 59999;
    ctrl().checkClock();
    EXPECT_FALSE(ctrl().isGameOver());
    now += 1;
    ctrl().checkClock();
    ASSERT_TRUE(ctrl().isGameOver());
    EXPECT_EQ(ctrl().resultText(), "1-0");
    EXPECT_EQ(ctrl().gameOverText(), "Black lost on time — White wins, 1-0");
    EXPECT_EQ(status(), "Game over, black lost on time!");
    now += 900; // the fallen flag shows no time below zero
    w->updateClocks();
    EXPECT_EQ(w->blackClockLabel()->text().toStdString(), "Black  0:00.0");
    EXPECT_TRUE(w->gameOverMessage()->isVisible());
    EXPECT_FALSE(ctrl().clock().running());
    // The game state itself is untouched: the loss on time is the window's.
    EXPECT_EQ(game().getGameState(), Game::ALIVE);
    // No more moves of the game, no undo; a move tried goes into the record
    // after its end, the result kept.
    const Position before = game().pos;
    ctrl().humanMove(Move(TextIO::getSquare("e7"), TextIO::getSquare("e5"), 0));
    EXPECT_TRUE(game().pos.equals(before));
    EXPECT_EQ(game().currentMove, 1);
    EXPECT_FALSE(w->undoButton()->isEnabled());
    EXPECT_NE(ctrl().pgnText().find("[Termination \"time forfeit\"]"), std::string::npos);
    EXPECT_NE(ctrl().pgnText().find("[TimeControl \"60+2\"]"), std::string::npos);
    EXPECT_NE(ctrl().pgnText().find("1. e4 e5 1-0"), std::string::npos) << ctrl().pgnText();
}

// The column of controls keeps its width whatever the status says, so the
// board keeps its size and the buttons stay where they were; the game-over
// banner is one line and steps aside while the game is looked back on.
TEST_F(Clocks, LongTextsMoveNeitherTheBoardNorTheButtons) {
    const auto layout = [&] {
        QApplication::processEvents();
        return std::make_tuple(w->board()->getSqSize(), w->newGameSettingsButton()->mapTo(w.get(), QPoint(0, 0)),
                               w->undoButton()->mapTo(w.get(), QPoint(0, 0)));
    };
    start(Mode::HumanHuman, true, true, 60, 0);
    const auto before = layout();
    EXPECT_EQ(std::get<0>(before), 62);
    ASSERT_EQ(ctrl().setPositionFromFen("k7/8/8/8/8/8/8/KQ6 w - - 0 1"), "");
    play({"Qb2", "Ka7"});
    now += 61000;
    ctrl().checkClock();
    ASSERT_TRUE(ctrl().isGameOver());
    EXPECT_EQ(status(), "Game over, draw: white lost on time, black cannot mate!");
    EXPECT_EQ(layout(), before);
    QLabel* banner = w->boardArea()->banner();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_LT(banner->height(), w->board()->getSqSize()) << "one line over the top rank";
    ctrl().showPly(1);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(layout(), before);
    ctrl().viewLive();
    EXPECT_TRUE(banner->isVisible());
    start(Mode::HumanHuman);
    EXPECT_EQ(layout(), before);
}

TEST_F(Clocks, TheClocksWaitDuringAnAnalysis) {
    start(Mode::HumanHuman, true, true, 60, 0);
    now += 10000;
    ctrl().setAnalysis(true);
    EXPECT_FALSE(ctrl().clock().running());
    now += 120000; // long past the flag
    ctrl().checkClock();
    EXPECT_FALSE(ctrl().isGameOver());
    EXPECT_EQ(ctrl().clock().remaining(true), 50000);
    ctrl().setAnalysis(false);
    EXPECT_TRUE(ctrl().clock().runningFor(true));
    now += 1000;
    EXPECT_EQ(ctrl().clock().remaining(true), 49000);
}

TEST_F(Clocks, FlagAgainstALoneKingIsADraw) {
    start(Mode::HumanHuman, true, true, 10, 0);
    ASSERT_EQ(ctrl().setPositionFromFen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1"), "");
    now += 10000;
    ctrl().checkClock();
    ASSERT_TRUE(ctrl().isGameOver());
    EXPECT_EQ(ctrl().resultText(), "1/2-1/2");
    EXPECT_EQ(ctrl().gameOverText(), "White ran out of time, but Black cannot mate — draw, 1/2-1/2");
}

TEST_F(Clocks, TheComputerTakesItsTimeByTheEngineClockRule) {
    start(Mode::HumanComputer, true, true, 60, 2);
    play({"e4"});
    ASSERT_TRUE(ctrl().computerThinking());
    // Black's 60 s and 2 s a move over 40 moves to go, 1 s kept back:
    // (2000 * 39 + 59000) / 40.
    EXPECT_EQ(ctrl().getComputerPlayer().maxTimeMillis, 3425);
    ctrl().stopComputerThinking();
    now += 50000; // black's clock runs while it thinks
    EXPECT_EQ(ctrl().computerTimeLimit(), (2000 * 39 + 9000) / 40);
    now += 9500;
    EXPECT_EQ(ctrl().computerTimeLimit(), 0);
    // Its flag falls as the person's does.
    now += 500;
    ctrl().checkClock();
    EXPECT_EQ(ctrl().gameOverText(), "Black lost on time — you won, 1-0");
}

TEST_F(Flow, NewGameDialogChoosesPlayersAndTime) {
    w->openNewGameDialog();
    gui::NewGameDialog* d = w->newGameDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->playersBox()->currentIndex(), 0);
    EXPECT_TRUE(d->perMoveButton()->isChecked());
    EXPECT_FALSE(d->minutesBox()->isEnabled());
    d->playersBox()->setCurrentIndex(2);
    d->clockButton()->setChecked(true);
    EXPECT_TRUE(d->minutesBox()->isEnabled());
    d->minutesBox()->setValue(3);
    d->incrementBox()->setValue(1);
    d->accept();
    EXPECT_EQ(ctrl().mode(), Mode::HumanHuman);
    EXPECT_TRUE(ctrl().clockOn());
    EXPECT_EQ(ctrl().clock().base(), 180000);
    EXPECT_EQ(ctrl().clock().increment(), 1000);
    EXPECT_TRUE(w->whiteClockLabel()->isVisible());
    EXPECT_FALSE(w->whiteButton()->isEnabled()); // no colour to choose
    play({"e4", "e5"});
    EXPECT_FALSE(ctrl().computerThinking());
    // Black against the computer, per move: the computer opens at once.
    w->openNewGameDialog();
    EXPECT_EQ(d->playersBox()->currentIndex(), 2);
    d->playersBox()->setCurrentIndex(1);
    d->perMoveButton()->setChecked(true);
    d->accept();
    EXPECT_EQ(ctrl().mode(), Mode::HumanComputer);
    EXPECT_FALSE(ctrl().isHumanWhite());
    EXPECT_TRUE(w->blackButton()->isChecked());
    EXPECT_TRUE(w->board()->isFlipped());
    EXPECT_FALSE(ctrl().clockOn());
    EXPECT_FALSE(w->whiteClockLabel()->isVisible());
    EXPECT_TRUE(ctrl().computerThinking());
    // Rejected: nothing changes.
    w->openNewGameDialog();
    d->playersBox()->setCurrentIndex(3);
    d->reject();
    EXPECT_EQ(ctrl().mode(), Mode::HumanComputer);
}

// The dialog's Chess960 choice starts from one of the 960 positions; the
// king castles when put on its rook or on its castling square.
TEST_F(Flow, NewGameDialogStartsChess960) {
    w->openNewGameDialog();
    gui::NewGameDialog* d = w->newGameDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->chess960Box()->isChecked());
    d->playersBox()->setCurrentIndex(2); // two people: nobody moves by itself
    d->chess960Box()->setChecked(true);
    d->accept();
    const Position& pos = game().pos;
    EXPECT_TRUE(pos.chess960);
    EXPECT_EQ(pos.castleMask, 15);
    std::string rank;
    for (int x = 0; x < 8; x++)
        rank += TextIO::pieceToChar(pos.getPiece(x)).empty() ? '?' : TextIO::pieceToChar(pos.getPiece(x))[0];
    bool known = false;
    for (int n = 0; n < chess::Chess960::POSITIONS; n++)
        known = known || chess::Chess960::backRank(n) == rank;
    EXPECT_TRUE(known) << rank;
    w->openNewGameDialog();
    EXPECT_TRUE(d->chess960Box()->isChecked());
    d->reject();

    // A position to castle in, both ways of putting the king.
    ASSERT_EQ(ctrl().setPositionFromFen("1r4kr/6p1/8/8/8/8/6P1/1R3KR1 w GBhb - 0 1"), "");
    // O-O-O by putting the king on c1, its castling square (no king move
    // goes there), then O-O by putting the king on its rook.
    ctrl().humanMove(Move(TextIO::getSquare("f1"), TextIO::getSquare("c1"), chess::Piece::EMPTY));
    ASSERT_EQ(game().currentMove, 1);
    EXPECT_EQ(TextIO::toFEN(game().pos), "1r4kr/6p1/8/8/8/8/6P1/2KR2R1 b kq - 1 1");
    ctrl().humanMove(Move(TextIO::getSquare("g8"), TextIO::getSquare("h8"), chess::Piece::EMPTY));
    ASSERT_EQ(game().currentMove, 2);
    EXPECT_EQ(TextIO::toFEN(game().pos), "1r3rk1/6p1/8/8/8/8/6P1/2KR2R1 w - - 2 2");
    EXPECT_NE(game().getMoveListString(false).find("O-O-O"), std::string::npos) << game().getMoveListString(false);

    // The plain choice is standard chess again.
    w->openNewGameDialog();
    d->chess960Box()->setChecked(false);
    d->accept();
    EXPECT_FALSE(game().pos.chess960);
    EXPECT_EQ(TextIO::toFEN(game().pos), TextIO::startPosFEN);
}

TEST_F(Flow, ComputerAgainstComputerPlaysOnByItself) {
    w->thinkingTimeSlider()->setValue(0);
    start(Mode::ComputerComputer);
    EXPECT_FALSE(ctrl().humansTurn());
    ASSERT_TRUE(waitFor([&] { return game().currentMove >= 6 || ctrl().isGameOver(); }));
    EXPECT_FALSE(w->undoButton()->isEnabled());
    EXPECT_FALSE(w->resignButton()->isEnabled());
    // Clicks on the board do nothing in watch mode.
    const int seen = game().currentMove;
    start(Mode::HumanComputer);
    EXPECT_FALSE(ctrl().computerThinking());
    EXPECT_EQ(game().currentMove, 0);
    EXPECT_GE(seen, 6);
}

// Two computers play at the pace of the thinking time, the weakest level
// too, and stop and go on with Pause / Resume.
TEST_F(Flow, ComputerAgainstComputerKeepsThePaceAndPauses) {
    w->strengthBox()->setCurrentIndex(w->strengthBox()->count() - 1);
    w->thinkingTimeSlider()->setValue(1);
    EXPECT_FALSE(w->pauseButton()->isEnabled());
    start(Mode::ComputerComputer);
    EXPECT_TRUE(w->pauseButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return game().currentMove >= 1; }));
    spin(2200);
    EXPECT_LE(game().currentMove, 4) << "about a move a second";
    EXPECT_GE(game().currentMove, 2);

    w->pauseButton()->click();
    EXPECT_TRUE(ctrl().isPaused());
    EXPECT_FALSE(ctrl().computerThinking());
    EXPECT_EQ(w->pauseButton()->text().toStdString(), "Resume");
    EXPECT_NE(extras().find("Paused"), std::string::npos);
    const int seen = game().currentMove;
    spin(1500);
    EXPECT_EQ(game().currentMove, seen);
    w->pauseButton()->click();
    EXPECT_FALSE(ctrl().isPaused());
    EXPECT_TRUE(ctrl().computerThinking());
    ASSERT_TRUE(waitFor([&] { return game().currentMove > seen; }));
    // A new game is never paused.
    w->pauseButton()->click();
    start(Mode::ComputerComputer);
    EXPECT_FALSE(ctrl().isPaused());
    start(Mode::HumanComputer);
    EXPECT_FALSE(w->pauseButton()->isEnabled());
}

// Two computers, each at its own strength, chosen in the new-game dialog.
TEST_F(Flow, EachComputerPlaysAtItsOwnStrength) {
    w->strengthBox()->setCurrentIndex(w->strengthBox()->findData(gui::StrengthList::defaultElo()));
    w->openNewGameDialog();
    gui::NewGameDialog* d = w->newGameDialog();
    EXPECT_FALSE(d->strengthBox(true)->isEnabled());
    d->playersBox()->setCurrentIndex(3);
    EXPECT_TRUE(d->strengthBox(true)->isEnabled());
    d->strengthBox(true)->setCurrentIndex(d->strengthBox(true)->findData(1000));
    d->strengthBox(false)->setCurrentIndex(d->strengthBox(false)->findData(1500));
    w->thinkingTimeSlider()->setValue(60);
    d->accept();
    EXPECT_EQ(ctrl().strengthFor(true), 1000);
    EXPECT_EQ(ctrl().strengthFor(false), 1500);
    ASSERT_TRUE(ctrl().computerThinking());
    EXPECT_EQ(ctrl().getComputerPlayer().strength(), 1000); // White's search
    // "As set in the window" follows the strength box; other modes ignore them.
    ChessController::Setup s;
    s.mode = Mode::ComputerComputer;
    s.whiteElo = -1;
    s.blackElo = 0;
    w->strengthBox()->setCurrentIndex(w->strengthBox()->findData(1200));
    ctrl().newGame(s);
    EXPECT_EQ(ctrl().strengthFor(true), 1200);
    EXPECT_EQ(ctrl().strengthFor(false), 0);
    s.mode = Mode::HumanComputer;
    s.whiteElo = 1000;
    ctrl().newGame(s);
    EXPECT_EQ(ctrl().strengthFor(false), 1200);
}

TEST_F(Flow, StrengthAndThreadsReachTheComputerPlayer) {
    EXPECT_EQ(w->strengthBox()->currentText().toStdString(), "Classic engine, full strength (about 1900)");
    EXPECT_EQ(ctrl().getComputerPlayer().strength(), 0);
    EXPECT_EQ(w->threadsBox()->value(), 1);
    EXPECT_EQ(ctrl().getComputerPlayer().threads(), 1);
    EXPECT_EQ(w->threadsBox()->maximum(),
              std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, chess::ThreadPool::MAX_THREADS));
    w->strengthBox()->setCurrentIndex(w->strengthBox()->findData(1500));
    EXPECT_EQ(ctrl().getComputerPlayer().strength(), 1500);
    w->threadsBox()->setValue(w->threadsBox()->maximum());
    EXPECT_EQ(ctrl().getComputerPlayer().threads(), w->threadsBox()->maximum());
    EXPECT_EQ(ctrl().getHintPlayer().threads(), w->threadsBox()->maximum());
    EXPECT_EQ(ctrl().getHintPlayer().strength(), 0); // hints at full strength
    play({"e4"});
    ASSERT_TRUE(ctrl().computerThinking());
    EXPECT_EQ(ctrl().getComputerPlayer().strength(), 1500);
    // A change while the computer searches reaches it with its next search.
    w->strengthBox()->setCurrentIndex(w->strengthBox()->findData(gui::StrengthList::defaultElo()));
    w->threadsBox()->setValue(1);
    EXPECT_EQ(ctrl().getComputerPlayer().strength(), 1500);
    EXPECT_EQ(ctrl().getComputerPlayer().threads(), w->threadsBox()->maximum());
    ctrl().undoMove();
    play({"e4"});
    ASSERT_TRUE(ctrl().computerThinking());
    EXPECT_EQ(ctrl().getComputerPlayer().strength(), 0);
    EXPECT_EQ(ctrl().getComputerPlayer().threads(), 1);
}

TEST(Settings, AreRememberedByTheNextWindow) {
    clearSettings();
    int threads = 1;
    {
        AppletGUI w;
        ASSERT_TRUE(w.init());
        w.show();
        w.thinkingTimeSlider()->setValue(17);
        w.showThinkingBox()->setChecked(true);
        w.flipBoardBox()->setChecked(true);
        w.strengthBox()->setCurrentIndex(w.strengthBox()->findData(1800));
        threads = w.threadsBox()->maximum();
        w.threadsBox()->setValue(threads);
        w.animateAction()->setChecked(false);
        w.soundAction()->setChecked(true);
        w.analysisLinesBox()->setValue(5);
        w.resize(900, 680);
    }
    AppletGUI w;
    ASSERT_TRUE(w.init());
    w.show();
    EXPECT_EQ(w.thinkingTimeSlider()->value(), 17);
    EXPECT_TRUE(w.showThinkingBox()->isChecked());
    EXPECT_TRUE(w.flipBoardBox()->isChecked());
    EXPECT_TRUE(w.board()->isFlipped());
    EXPECT_EQ(w.strengthBox()->currentData().toInt(), 1800);
    EXPECT_EQ(w.controller().getComputerPlayer().strength(), 1800);
    EXPECT_EQ(w.threadsBox()->value(), threads);
    EXPECT_EQ(w.controller().getComputerPlayer().threads(), threads);
    EXPECT_FALSE(w.animateAction()->isChecked());
    EXPECT_FALSE(w.board()->animationEnabled());
    EXPECT_TRUE(w.soundEnabled());
    EXPECT_EQ(w.analysisLinesBox()->value(), 5);
    EXPECT_EQ(w.controller().analysisLines(), 5);
    EXPECT_EQ(w.size(), QSize(900, 680));
    {
        // A thinking time of 0 remembered from an older version comes back
        // as the least the slider offers, a time the engine can use.
        QSettings(QStringLiteral("Quorvex"), QStringLiteral("Quorvex")).setValue(QStringLiteral("thinkingTime"), 0);
        AppletGUI old;
        ASSERT_TRUE(old.init());
        EXPECT_EQ(old.thinkingTimeSlider()->value(), AppletGUI::minThinkingSeconds);
        EXPECT_EQ(old.thinkingTimeSlider()->minimum(), AppletGUI::minThinkingSeconds);
        EXPECT_GE(AppletGUI::minThinkingSeconds, 1);
    }
    // And the settings live in this run's directory, not the user's.
    const QString file = QSettings(QStringLiteral("Quorvex"), QStringLiteral("Quorvex")).fileName();
    EXPECT_FALSE(file.startsWith(QDir::homePath() + QStringLiteral("/.config"))) << file.toStdString();
    clearSettings();
}

// The computer's opening book: a Polyglot file that polyglot built from
// Quorvex's games, remembered by the next window; a file that cannot be
// used is refused with its reason and the book in use stays.
TEST(Settings, OpeningBookFileIsRememberedAndABadOneRefused) {
    clearSettings();
    const std::string bin = std::string(QUORVEX_TEST_DATA) + "/polyglot/quorvex-games.bin";
    {
        AppletGUI w;
        ASSERT_TRUE(w.init());
        w.show();
        bool inMenu = false;
        for (QAction* a : w.actions())
            inMenu = inMenu || a->text() == QStringLiteral("Opening &book file…");
        EXPECT_TRUE(inMenu);
        EXPECT_EQ(w.useBookFile(QString::fromStdString(bin)), QString());
        EXPECT_EQ(w.controller().bookFileName(), bin);
        EXPECT_EQ(w.controller().getComputerPlayer().currentBookFile().path, bin);
        const QString err = w.useBookFile(QStringLiteral("/no/such/book.bin"));
        EXPECT_TRUE(err.startsWith(QStringLiteral("Cannot use book file /no/such/book.bin: "))) << err.toStdString();
        EXPECT_EQ(w.controller().bookFileName(), bin);
        ASSERT_TRUE(w.controller().getComputerPlayer().currentBookFile().book);
    }
    {
        AppletGUI w;
        ASSERT_TRUE(w.init());
        w.show();
        EXPECT_EQ(w.controller().getComputerPlayer().currentBookFile().path, bin);
        EXPECT_EQ(w.useBookFile({}), QString()); // back to the built-in book
        EXPECT_FALSE(w.controller().getComputerPlayer().currentBookFile().book);
    }
    AppletGUI w;
    ASSERT_TRUE(w.init());
    EXPECT_EQ(w.controller().bookFileName(), "");
    clearSettings();
}

TEST(Settings, TheLastTimeControlIsRemembered) {
    clearSettings();
    {
        AppletGUI w;
        ASSERT_TRUE(w.init());
        w.openNewGameDialog();
        gui::NewGameDialog* d = w.newGameDialog();
        d->clockButton()->setChecked(true);
        d->minutesBox()->setValue(2);
        d->incrementBox()->setValue(5);
        d->accept();
        w.controller().newGame(ChessController::Setup()); // a game without a clock since
    }
    AppletGUI w;
    ASSERT_TRUE(w.init());
    EXPECT_FALSE(w.controller().clockOn());
    w.openNewGameDialog();
    const ChessController::Setup s = w.newGameDialog()->setup();
    EXPECT_TRUE(s.clock);
    EXPECT_EQ(s.baseSeconds, 120);
    EXPECT_EQ(s.incrementSeconds, 5);
    clearSettings();
}

TEST(Board, FrameHugsTheBoardAtAnySize) {
    clearSettings();
    AppletGUI w;
    ASSERT_TRUE(w.init());
    w.show();
    for (const QSize size : {QSize(1200, 620), QSize(760, 900), QSize(w.minimumSizeHint())}) {
        w.resize(size);
        QApplication::processEvents();
        gui::ChessBoardPainter* cbp = w.board();
        EXPECT_EQ(cbp->width(), cbp->height()) << size.width() << "x" << size.height();
        EXPECT_EQ(cbp->width(), 8 * cbp->getSqSize() + 4) << size.width() << "x" << size.height();
        EXPECT_GE(cbp->getSqSize(), 32);
        const QImage img = w.grab().toImage();
        const QPoint corner = cbp->mapTo(&w, QPoint(0, 0));
        EXPECT_EQ(img.pixelColor(corner - QPoint(1, 1)), QColor(Qt::black));
        EXPECT_EQ(img.pixelColor(corner + QPoint(cbp->width(), cbp->height())), QColor(Qt::black));
        EXPECT_EQ(img.pixelColor(corner + QPoint(cbp->width() / 2, cbp->height())), QColor(Qt::black));
    }
    clearSettings();
}

TEST(Board, TargetDotsShowOnDarkSquaresAndAHintIsAnArrow) {
    gui::ChessBoardPainter cbp;
    cbp.resize(500, 500);
    cbp.setPosition(TextIO::readFEN("4k3/8/8/8/8/8/8/1N2K3 w - - 0 1"));
    cbp.show();
    const auto at = [&](const QImage& img, const char* name, int dx, int dy) {
        const int s = TextIO::getSquare(name);
        return img.pixelColor(cbp.getXCrd(s % 8) + dx, cbp.getYCrd(s / 8) + dy);
    };
    const QImage before = cbp.grab().toImage();
    cbp.setSelection(TextIO::getSquare("b1"));
    const QImage after = cbp.grab().toImage();
    // The knight's targets a3, c3 and d2 are all dark squares.
    for (const char* target : {"a3", "c3", "d2"})
        EXPECT_LT(at(after, target, 31, 31).lightness(), at(before, target, 31, 31).lightness() - 40) << target;
    cbp.setSelection(-1);
    cbp.setHint(Move(TextIO::getSquare("e8"), TextIO::getSquare("c8"), 0));
    const QImage hinted = cbp.grab().toImage();
    EXPECT_NE(at(hinted, "d8", 31, 31), at(before, "d8", 31, 31));
    EXPECT_EQ(at(hinted, "d8", 31, 4), at(before, "d8", 31, 4)); // a narrow arrow
    cbp.setHint(std::nullopt);
    EXPECT_EQ(cbp.grab().toImage().pixelColor(200, 31), before.pixelColor(200, 31));
}

// After a move the selection is gone, so both squares of the move carry
// the one last-move colour.
TEST_F(Flow, BothSquaresOfTheLastMoveLookTheSame) {
    gui::ChessBoardPainter* cbp = w->board();
    const auto centre = [&](const char* name) {
        const int s = TextIO::getSquare(name);
        return QPoint(cbp->getXCrd(s % 8) + cbp->getSqSize() / 2, cbp->getYCrd(s / 8) + cbp->getSqSize() / 2);
    };
    QTest::mouseClick(cbp, Qt::LeftButton, {}, centre("e2"));
    QTest::mouseClick(cbp, Qt::LeftButton, {}, centre("e4"));
    ASSERT_EQ(game().currentMove, 1);
    EXPECT_EQ(cbp->getSelection(), -1);
    const QImage img = cbp->grab().toImage();
    const auto corner = [&](const char* name) {
        const int s = TextIO::getSquare(name);
        return img.pixelColor(cbp->getXCrd(s % 8) + 3, cbp->getYCrd(s / 8) + 3);
    };
    EXPECT_EQ(corner("e2"), corner("e4"));
    EXPECT_NE(corner("e2"), corner("e3"));
}

} // namespace

// A game read is reviewed: the side the person plays and the board's
// orientation stay, the computer plays no move in it, and its result is
// the record's, named as such (no resignation made up from a 1-0).
TEST_F(Flow, ALoadedGameIsReviewedNotPlayed) {
    start(Mode::HumanComputer, true);
    ASSERT_FALSE(w->flipBoardBox()->isChecked());
    EXPECT_EQ(ctrl().loadPgn("1. e4 e5 2. Nf3 *"), ""); // Black to move
    EXPECT_TRUE(ctrl().isHumanWhite());
    EXPECT_TRUE(w->whiteButton()->isChecked());
    EXPECT_FALSE(w->board()->isFlipped());
    EXPECT_TRUE(ctrl().humansTurn());
    EXPECT_FALSE(ctrl().computerThinking());
    play({"Nc6"});
    EXPECT_FALSE(ctrl().computerThinking()) << "no reply in a game read";
    play({"Bb5"});
    EXPECT_FALSE(ctrl().computerThinking());
    EXPECT_FALSE(w->resignButton()->isEnabled());
    // Two computers do not play on from it either.
    start(Mode::ComputerComputer);
    EXPECT_EQ(ctrl().loadPgn("1. d4 d5 *"), "");
    spin(50);
    EXPECT_FALSE(ctrl().computerThinking());
    EXPECT_EQ(game().currentMove, 2);

    start(Mode::HumanComputer, true);
    struct Case {
        const char* pgn;
        const char* status;
        const char* banner;
    };
    const Case cases[] = {
        {"1. e4 e5 2. Nf3 1-0", "Game over, white wins!", "Result of the loaded game — White wins, 1-0"},
        {"1. e4 e5 0-1", "Game over, black wins!", "Result of the loaded game — Black wins, 0-1"},
        {"1. e4 e5 1/2-1/2", "Game over, draw!", "Result of the loaded game — draw, 1/2-1/2"},
        {"[Termination \"adjudication\"]\n\n1. e4 e5 2. Nf3 1-0", "Game over, white wins (adjudication)!",
         "Adjudication — White wins, 1-0"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ctrl().loadPgn(c.pgn), "") << c.pgn;
        EXPECT_EQ(status(), c.status) << c.pgn;
        EXPECT_EQ(ctrl().gameOverText(), c.banner) << c.pgn;
        EXPECT_EQ(game().getGameState(), Game::ALIVE) << "no resignation made up: " << c.pgn;
    }
}

// The two ways of looking that once rewrote the game: an engine line clicked
// while browsing, and a variation chosen from the notes. Neither cuts or
// swaps anything: the record keeps every move of its main line and its
// result, an engine line or a move tried becomes a variation.
TEST_F(Flow, BrowsingAndAnalysisNeverCutTheGame) {
    const std::string record =
        "[Event \"Club\"]\n[White \"Ann\"]\n[Black \"Bob\"]\n[Result \"1-0\"]\n\n"
        "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 (3... f5 4. Nc3 fxe4) 4. Ba4 Nf6 5. O-O Be7 1-0\n";
    ASSERT_EQ(ctrl().loadPgn(record), "");
    const std::string before = ctrl().pgnText();
    const std::vector<std::string> moves = ctrl().sanMoves();
    const chess::Pgn::Record original = chess::Pgn::read(before);
    EXPECT_EQ(status(), "Game over, white wins!");
    const auto mainLineKept = [&] {
        const chess::Pgn::Record now = chess::Pgn::read(ctrl().pgnText());
        EXPECT_EQ(now.moves, original.moves);
        EXPECT_EQ(now.result, "1-0");
        EXPECT_EQ(ctrl().sanMoves(), moves);
        EXPECT_EQ(game().currentMove, static_cast<int>(moves.size()));
    };

    // (2) At 3… a6, the variation through its link and through Ctrl+Down.
    ctrl().showPly(6);
    emit w->notationView()->nodeClicked(ctrl().gameTree().children(ctrl().gameTree().mainLine()[4])[1]);
    ASSERT_TRUE(ctrl().sideLine());
    EXPECT_EQ(ctrl().sideLineText(), "3… f5");
    ctrl().stepView(1);
    ctrl().stepView(1);
    EXPECT_EQ(ctrl().sideLineText(), "3… f5 4. Nc3 fxe4");
    EXPECT_EQ(ctrl().pgnText(), before);
    EXPECT_EQ(status(), "Game over, white wins!");
    EXPECT_TRUE(extras().find("Side line 3… f5 4. Nc3 fxe4") != std::string::npos) << extras();
    // Undo takes no move of the game back.
    w->undoAction()->trigger();
    EXPECT_EQ(ctrl().pgnText(), before);
    EXPECT_EQ(ctrl().sideLineText(), "3… f5 4. Nc3 fxe4");
    mainLineKept();
    // A move on the board in the side line goes on in it, in the record.
    ctrl().humanMove(Move(TextIO::getSquare("c3"), TextIO::getSquare("e4"), 0));
    EXPECT_EQ(ctrl().sideLineText(), "3… f5 4. Nc3 fxe4 5. Nxe4");
    EXPECT_NE(ctrl().pgnText().find("(3... f5 4. Nc3 fxe4 5. Nxe4)"), std::string::npos) << ctrl().pgnText();
    mainLineKept();
    EXPECT_TRUE(ctrl().hasUnsavedChanges());
    // ... and the edit can be undone on its own.
    ASSERT_TRUE(w->undoEditAction()->isEnabled());
    w->undoEditAction()->trigger();
    EXPECT_EQ(ctrl().pgnText(), before);
    EXPECT_EQ(ctrl().sideLineText(), "3… f5 4. Nc3 fxe4");
    ctrl().showPly(6);
    for (QAction* a : w->actions())
        if (a->text().contains("variation"))
            a->trigger();
    ASSERT_TRUE(ctrl().sideLine());
    EXPECT_EQ(ctrl().pgnText(), before);
    ctrl().viewLive();
    EXPECT_EQ(ctrl().pgnText(), before);

    // (1) Home, forward to 2… Nc6, the analysis, a click on an engine line.
    ctrl().viewFirst();
    for (int i = 0; i < 4; i++)
        ctrl().stepView(1);
    EXPECT_EQ(ctrl().viewPly(), 4);
    w->analyseButton()->click();
    ASSERT_TRUE(ctrl().analysing());
    EXPECT_FALSE(w->boardArea()->banner()->isVisible()) << "the banner leaves the top rank to the analysis";
    const auto& analyser = ctrl().getAnalyser();
    ASSERT_TRUE(waitFor([&] {
        return analyser.position().equals(ctrl().positionAtPly(4)) && analyser.lines().size() >= 2 &&
               analyser.lines()[1].depth >= 2 && !analyser.lines()[1].moves.empty();
    }));
    // The second line's first move: whatever it is, a variation at move 3
    // (or the game's own move, stepped to).
    const std::vector<Move> line = analyser.lines()[1].moves;
    emit w->analysisArea()->moveClicked(2, 0);
    mainLineKept();
    EXPECT_EQ(ctrl().resultText(), "1-0");
    if (line[0] == game().moveList[4]) {
        EXPECT_EQ(ctrl().viewPly(), 5); // the game's own move: on through the game
    } else {
        ASSERT_TRUE(ctrl().sideLine());
        EXPECT_EQ(ctrl().sideLine()->basePly, 4);
        EXPECT_EQ(ctrl().sideLine()->moves, std::vector<Move>{line[0]});
        EXPECT_EQ(ctrl().sideLine()->shown, 1);
    }
    // At the end of the finished game a move can be tried, beside it.
    ctrl().viewLive();
    EXPECT_FALSE(w->boardArea()->banner()->isVisible()) << "the banner leaves the top rank to the analysis";
    Position end(game().pos);
    const Move tried = chess::MoveGen::legalMoves(end)[0];
    ctrl().humanMove(tried);
    ASSERT_TRUE(ctrl().sideLine());
    EXPECT_EQ(ctrl().sideLine()->moves, std::vector<Move>{tried});
    std::vector<Move> longer = original.moves;
    longer.push_back(tried);
    EXPECT_EQ(chess::Pgn::read(ctrl().pgnText()).moves, longer) << "after the last move, the only line there";
    EXPECT_EQ(chess::Pgn::read(ctrl().pgnText()).result, "1-0");
    EXPECT_EQ(game().currentMove, static_cast<int>(moves.size()));
    w->analyseButton()->click();
    ctrl().viewLive();
    EXPECT_TRUE(w->boardArea()->banner()->isVisible());
}

// Quit, Open and New ask before the changes to a game read or saved are
// lost; Cancel keeps everything, Discard goes on, Save saves then goes on.
TEST_F(Flow, QuitOpenAndNewAskBeforeUnsavedChangesAreLost) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("game.pgn"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Event \"Club\"]\n[Result \"*\"]\n\n1. e4 e5 *\n");
    }
    ASSERT_EQ(w->loadPgnFrom(path), QString());
    EXPECT_FALSE(ctrl().hasUnsavedChanges());
    // Looking changes nothing: no question.
    ctrl().viewFirst();
    ctrl().viewLive();
    w->newGameButton()->click();
    EXPECT_EQ(game().currentMove, 0) << "nothing to lose: a new game at once";
    ASSERT_EQ(w->loadPgnFrom(path), QString());
    play({"Nf3"});
    ASSERT_TRUE(ctrl().hasUnsavedChanges());

    const auto answer = [&](const char* button) {
        QMessageBox* box = w->unsavedQuestion();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isVisible());
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button)
                b->click();
        spin(20);
    };
    // Quit: refused until answered; Cancel keeps the window.
    w->close();
    EXPECT_TRUE(w->isVisible());
    answer("Cancel");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(game().currentMove, 3);
    // The Quit action (Ctrl+Q) asks the same.
    for (QAction* a : w->actions())
        if (a->text() == "&Quit")
            a->trigger();
    EXPECT_TRUE(w->isVisible());
    answer("Cancel");
    // New: Cancel keeps the game, Save writes it back to its file first.
    w->newGameButton()->click();
    EXPECT_EQ(game().currentMove, 3);
    answer("Cancel");
    EXPECT_EQ(game().currentMove, 3);
    w->newGameButton()->click();
    answer("Save");
    EXPECT_EQ(game().currentMove, 0);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_NE(f.readAll().indexOf("2. Nf3"), -1);
    }
    // Open: Discard goes on to the file dialog, the changes dropped.
    ASSERT_EQ(w->loadPgnFrom(path), QString());
    play({"Nc6"});
    w->openLoadPgnDialog();
    EXPECT_TRUE(w->unsavedQuestion()->isVisible());
    answer("Discard");
    ASSERT_NE(w->pgnFileDialog(), nullptr);
    EXPECT_TRUE(w->pgnFileDialog()->isVisible());
    w->pgnFileDialog()->reject();
    // Quit with Discard closes.
    w->close();
    answer("Discard");
    EXPECT_FALSE(w->isVisible());
}

// A FEN typed with a short or long rank is refused with the rank named:
// read leniently its pieces would shift and a castling right go.
TEST_F(Flow, AFenWithAShortRankIsRefusedWithTheRankNamed) {
    const std::string before = TextIO::toFEN(game().pos);
    struct Case {
        const char* fen;
        const char* error;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K1R w KQkq - 0 1", "Invalid FEN: rank 1 has 7 squares, not 8"},
        {"r3k2r/8/8/8/8/7/8/R3K2R w KQkq - 0 1", "Invalid FEN: rank 3 has 7 squares, not 8"},
        {"r3k2r/8/8/8/8/8/8/R3K2RR w KQkq - 0 1", "Invalid FEN: rank 1 has 9 squares, not 8"},
        {"r3k2r/8/8/8/8/8/R3K2R w KQkq - 0 1", "Invalid FEN: 7 ranks, not 8"},
        {"r3k2r/8/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "Invalid FEN: more than 8 ranks"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ctrl().setPositionFromFen(c.fen), c.error) << c.fen;
        EXPECT_EQ(TextIO::toFEN(game().pos), before) << c.fen;
    }
    EXPECT_EQ(ctrl().setPositionFromFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"), "");
    EXPECT_EQ(game().pos.getCastleMask(), 15);
}

// The position editor opened from a Chess960 game: its rights are ticked and
// taken, the move number starts again, and a FEN field reads and shows it. A
// standard position set up from it is saved as a standard game.
TEST_F(Flow, TheEditorSetsUpChess960AndStandardPositions) {
    ChessController::Setup s;
    s.mode = Mode::HumanHuman;
    s.chess960 = true;
    ctrl().newGame(s);
    ASSERT_EQ(ctrl().setPositionFromFen("bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq - 0 1"), "");
    play({"d4", "d5"});
    w->openPositionEditor();
    gui::PositionEditor* e = w->positionEditor();
    ASSERT_NE(e, nullptr);
    for (int bit = 0; bit < 4; bit++)
        EXPECT_TRUE(e->castleBox(bit)->isChecked()) << bit;
    EXPECT_EQ(e->problemLabel()->text().toStdString(), "");
    EXPECT_EQ(e->moveNumberBox()->value(), 1);
    e->accept();
    EXPECT_FALSE(e->isVisible()) << e->problemLabel()->text().toStdString();
    EXPECT_TRUE(game().pos.chess960);
    EXPECT_EQ(game().pos.getCastleMask(), 15);
    EXPECT_EQ(game().pos.fullMoveCounter, 1);
    EXPECT_NE(ctrl().pgnText().find("[Variant \"Chess960\"]"), std::string::npos);
    // A rook moved off its square takes the right to the outermost rook left.
    w->openPositionEditor();
    e->dragPiece(TextIO::getSquare("g1"), -1);
    EXPECT_NE(e->problemLabel()->text().toStdString(), "") << "no rook right of the king";
    e->castleBox(chess::Position::H1_CASTLE)->setChecked(false);
    EXPECT_EQ(e->problemLabel()->text().toStdString(), "");
    // The FEN field: a short rank named, a good FEN read.
    e->fenField()->setText(QStringLiteral("4k3/8/8/8/8/8/8/R3K2 w Q - 0 1"));
    emit e->fenField()->returnPressed();
    EXPECT_EQ(e->problemLabel()->text().toStdString(), "Invalid FEN: rank 1 has 7 squares, not 8");
    e->fenField()->setText(QStringLiteral("4k3/8/8/8/8/8/8/R3K3 w Q - 0 12"));
    emit e->fenField()->returnPressed();
    EXPECT_EQ(e->problemLabel()->text().toStdString(), "");
    EXPECT_EQ(e->moveNumberBox()->value(), 12);
    EXPECT_TRUE(e->castleBox(chess::Position::A1_CASTLE)->isChecked());
    e->accept();
    EXPECT_FALSE(e->isVisible()) << e->problemLabel()->text().toStdString();
    // A standard position: a standard game, saved without the variant.
    EXPECT_FALSE(game().pos.chess960);
    EXPECT_EQ(TextIO::toFEN(game().pos), "4k3/8/8/8/8/8/8/R3K3 w Q - 0 12");
    EXPECT_EQ(ctrl().pgnText().find("Chess960"), std::string::npos) << ctrl().pgnText();
}

// The texts around a game: book moves named, each computer named with its
// level, a binary file refused as such, a long status ended in "…".
TEST_F(Flow, BookMovesLevelsBinaryFilesAndLongStatusTexts) {
    // A book answers 1. e4 at once, and says so.
    const QString bin = QStringLiteral(QUORVEX_TEST_DATA "/polyglot/quorvex-games.bin");
    ASSERT_EQ(w->useBookFile(bin), QString());
    w->thinkingTimeSlider()->setValue(1);
    start(Mode::HumanComputer);
    play({"e4"});
    ASSERT_TRUE(waitFor([&] { return game().currentMove == 2; }));
    EXPECT_TRUE(ctrl().getComputerPlayer().lastMoveFromBook());
    EXPECT_TRUE(w->lastThinkingLabel()->text().endsWith("(book)")) << w->lastThinkingLabel()->text().toStdString();

    ChessController::Setup s;
    s.mode = Mode::ComputerComputer;
    s.whiteElo = 1800;
    ctrl().newGame(s);
    ctrl().setPaused(true);
    const std::string pgn = ctrl().pgnText();
    EXPECT_NE(pgn.find("[White \"Quorvex (Elo 1800)\"]"), std::string::npos) << pgn;
    EXPECT_NE(pgn.find("[Black \"Quorvex (full strength)\"]"), std::string::npos) << pgn;

    QTemporaryDir dir;
    const QString binary = dir.filePath(QStringLiteral("book.bin"));
    const QString stray = dir.filePath(QStringLiteral("stray.pgn"));
    {
        QFile f(binary);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\"\x01\x02\x00\x00\x07\x80\xff", 8).repeated(64));
        QFile g(stray);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(
            "[Event \"A game with one stray control character in a move\"]\n\n1. e4 e5 2. N\x01"
            "f3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 *\n");
    }
    for (const QString& file : {binary, bin}) {
        const QString err = w->loadPgnFrom(file);
        EXPECT_TRUE(err.endsWith("not a PGN file (it holds binary data, not text)")) << err.toStdString();
    }
    const QString strayErr = w->loadPgnFrom(stray);
    EXPECT_FALSE(strayErr.isEmpty());
    EXPECT_FALSE(strayErr.contains(QChar(1))) << "control characters are shown as codes";
    EXPECT_TRUE(strayErr.contains("\\x01")) << strayErr.toStdString();

    // A status too long for its two lines ends in "…" with the whole in
    // the tooltip; the label's text stays whole.
    const std::string longText =
        "Game over, white wins (a termination text far longer than any the rules give, such as an arbiter's "
        "long decision about the game written out in full)!";
    w->showStatus(longText, "");
    w->grab();
    EXPECT_TRUE(w->statusLine()->elided());
    EXPECT_EQ(w->statusLine()->toolTip().toStdString(), longText);
    EXPECT_EQ(w->statusLine()->text().toStdString(), longText);
    w->showStatus("White's move", "");
    w->grab();
    EXPECT_FALSE(w->statusLine()->elided());
    clearSettings();
}

// A game read on a clock setup is reviewed without time: no clock runs and
// no flag falls on it, however long it is looked at or played through.
TEST_F(Clocks, NoFlagFallsOnAGameRead) {
    start(Mode::HumanComputer, true, true, 60, 2);
    ASSERT_TRUE(ctrl().clock().running());
    ASSERT_EQ(ctrl().loadPgn("1. e4 e5 *"), "");
    EXPECT_FALSE(ctrl().clock().running());
    play({"Nf3"});
    EXPECT_FALSE(ctrl().clock().running());
    now += 600000;
    ctrl().checkClock();
    EXPECT_FALSE(ctrl().isGameOver());
    EXPECT_EQ(ctrl().resultText(), "");
}

// The notation panel's edits reach the record through the controller, one
// step each of the edit history, and the panel shows the record after them.
// The Variation menu edits at the move shown, from the keyboard: enabled
// only where the edit can act, and each one step of the edit history.
TEST_F(Flow, TheVariationMenuEditsAtTheMoveShown) {
    ASSERT_EQ(ctrl().loadPgn("[Event \"Club\"]\n\n1. e4 e5 (1... c5 2. Nf3) 2. Nf3 *\n"), "");
    const chess::GameTree& tree = ctrl().gameTree();
    const auto action = [this](const char* text) {
        for (QAction* a : w->actions())
            if (a->text() == QString::fromUtf8(text))
                return a;
        ADD_FAILURE() << "no action " << text;
        return static_cast<QAction*>(nullptr);
    };
    QAction* promote = action("&Promote line");
    QAction* mainLine = action("Make &main line");
    QAction* deleteLine = action("&Delete line");
    QAction* deleteFrom = action("Delete &from here");
    QAction* commentAfter = action("&Comment after the move…");
    ASSERT_TRUE(promote && mainLine && deleteLine && deleteFrom && commentAfter);
    const chess::GameTree::NodeId e4 = tree.mainLine()[0];
    const chess::GameTree::NodeId c5 = tree.children(e4)[1];

    ASSERT_TRUE(ctrl().goToNode(e4));
    EXPECT_FALSE(promote->isEnabled());
    EXPECT_FALSE(deleteLine->isEnabled());
    EXPECT_TRUE(deleteFrom->isEnabled());
    ASSERT_TRUE(ctrl().goToNode(tree.mainChild(c5))); // 2. Nf3 of the variation
    EXPECT_TRUE(promote->isEnabled());
    EXPECT_TRUE(mainLine->isEnabled());
    promote->trigger();
    EXPECT_NE(ctrl().pgnText().find("1. e4 c5 (1... e5 2. Nf3) 2. Nf3 *"), std::string::npos) << ctrl().pgnText();
    EXPECT_FALSE(promote->isEnabled()) << "the line shown is the main line now";

    commentAfter->trigger();
    ASSERT_NE(w->commentDialog(), nullptr);
    EXPECT_EQ(w->commentDialog()->node(), tree.cursor());
    w->commentDialog()->editor()->setPlainText(QStringLiteral("develops"));
    w->commentDialog()->accept();
    EXPECT_NE(ctrl().pgnText().find("2. Nf3 {develops}"), std::string::npos) << ctrl().pgnText();

    ASSERT_TRUE(ctrl().goToNode(tree.children(e4)[1])); // 1... e5, a variation again
    deleteLine->trigger();
    EXPECT_NE(ctrl().pgnText().find("1. e4 c5 2. Nf3 {develops} *"), std::string::npos) << ctrl().pgnText();
    EXPECT_EQ(tree.cursor(), e4);
    w->undoEditAction()->trigger();
    EXPECT_NE(ctrl().pgnText().find("(1... e5 2. Nf3)"), std::string::npos) << ctrl().pgnText();
}

TEST_F(Flow, TheNotationPanelEditsTheRecord) {
    ASSERT_EQ(ctrl().loadPgn("[Event \"Club\"]\n\n1. e4 e5 (1... c5 2. Nf3) 2. Nf3 *\n"), "");
    gui::NotationView* notation = w->notationView();
    const chess::GameTree& tree = ctrl().gameTree();
    const chess::GameTree::NodeId e4 = tree.mainLine()[0];
    const chess::GameTree::NodeId c5 = tree.children(e4)[1];
    const auto shown = [&] { return notation->text().toStdString(); };

    emit notation->nagToggled(e4, 1);
    EXPECT_NE(shown().find("1. e4!"), std::string::npos) << shown();
    emit notation->promoteLineRequested(c5);
    EXPECT_NE(ctrl().pgnText().find("1. e4 $1 c5 (1... e5 2. Nf3) 2. Nf3 *"), std::string::npos) << ctrl().pgnText();
    emit notation->commentRequested(c5, false);
    ASSERT_NE(w->commentDialog(), nullptr);
    ASSERT_TRUE(w->commentDialog()->isVisible());
    w->commentDialog()->editor()->setPlainText(QStringLiteral("the Sicilian"));
    w->commentDialog()->accept();
    EXPECT_NE(ctrl().pgnText().find("c5 {the Sicilian}"), std::string::npos) << ctrl().pgnText();
    EXPECT_NE(shown().find("the Sicilian"), std::string::npos) << shown();
    emit notation->deleteLineRequested(tree.children(e4)[1]);
    EXPECT_EQ(shown().find("e5"), std::string::npos) << shown();
    // Undo edit, three times: the line, the comment, the promotion back.
    for (int i = 0; i < 3; i++)
        w->undoEditAction()->trigger();
    EXPECT_NE(ctrl().pgnText().find("1. e4 $1 e5 (1... c5 2. Nf3) 2. Nf3 *"), std::string::npos) << ctrl().pgnText();
    w->redoEditAction()->trigger();
    EXPECT_NE(ctrl().pgnText().find("1. e4 $1 c5 (1... e5 2. Nf3)"), std::string::npos) << ctrl().pgnText();
    // A click on a move shows it; the arrow keys of the panel step.
    emit notation->nodeClicked(c5);
    EXPECT_EQ(tree.cursor(), c5);
    EXPECT_EQ(notation->shownCursor(), c5);
    emit notation->stepRequested(gui::NotationView::Step::NEXT_LINE);
    EXPECT_EQ(tree.cursor(), tree.children(e4)[1]);
    emit notation->stepRequested(gui::NotationView::Step::BACK);
    EXPECT_EQ(tree.cursor(), e4);
    EXPECT_TRUE(ctrl().hasUnsavedChanges());
}

namespace {

QAction* actionNamed(AppletGUI& w, const QString& text) {
    for (QAction* a : w.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// The dialog of Game > Annotate accepted with a node count a position, so
// that the run comes out the same every time.
void acceptAnnotation(AppletGUI& w, int64_t nodes) {
    chess::Annotator::Settings s = w.annotateDialog()->settings();
    s.nodes = nodes;
    w.annotateDialog()->setSettings(s);
    w.annotateDialog()->accept();
}

} // namespace

// Game > Annotate through the menu: the progress window while it runs, the
// analysis kept off meanwhile; then an [%eval] on every main-line move, the
// score graph drawn from them, the summary shown, and Undo edit takes the
// whole annotation away.
TEST_F(Flow, AnnotateWritesTheEvalsAsOneStepAndTheGraphShowsThem) {
    ASSERT_EQ(w->pasteText(QStringLiteral("[White \"A\"]\n[Black \"B\"]\n\n"
                                          "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 {mine} *\n")),
              QString());
    QAction* annotate = actionNamed(*w, QStringLiteral("&Annotate…"));
    ASSERT_TRUE(annotate);
    EXPECT_EQ(annotate->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    annotate->trigger();
    ASSERT_TRUE(w->annotateDialog());
    EXPECT_TRUE(w->annotateDialog()->isVisible());
    acceptAnnotation(*w, 3000);
    ASSERT_TRUE(w->annotationRun() && w->annotationRun()->running());
    EXPECT_TRUE(w->annotationProgress()->isVisible());
    w->analyseButton()->click();
    EXPECT_FALSE(ctrl().analysing()) << "the annotation has the engine to itself";
    ASSERT_TRUE(waitFor([&] { return w->annotationMessage() && w->annotationMessage()->isVisible(); }));
    EXPECT_FALSE(w->annotationProgress()->isVisible());

    const chess::GameTree& tree = ctrl().gameTree();
    const std::vector<chess::GameTree::NodeId> line = tree.mainLine();
    ASSERT_EQ(line.size(), 8u);
    for (chess::GameTree::NodeId id : line)
        EXPECT_TRUE(tree.node(id).notes.eval) << tree.node(id).san;
    EXPECT_EQ(tree.node(line.back()).notes.after, "mine") << "the person's comment stays";
    const auto& scores = w->scoreGraph()->scores();
    ASSERT_EQ(scores.size(), 9u);
    for (size_t ply = 1; ply < scores.size(); ply++)
        EXPECT_TRUE(scores[ply].has_value()) << ply;
    const QString summary = w->annotationMessage()->text();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("White: "))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("\nBlack: "))) << summary.toStdString();
    EXPECT_TRUE(ctrl().hasUnsavedChanges());

    ASSERT_TRUE(w->undoEditAction()->isEnabled());
    w->undoEditAction()->trigger();
    for (chess::GameTree::NodeId id : tree.mainLine())
        EXPECT_FALSE(tree.node(id).notes.eval) << tree.node(id).san;
    EXPECT_EQ(tree.node(tree.mainLine().back()).notes.after, "mine");
    EXPECT_EQ(tree.mainLine().size(), 8u);
    for (size_t ply = 1; ply < w->scoreGraph()->scores().size(); ply++)
        EXPECT_FALSE(w->scoreGraph()->scores()[ply].has_value()) << ply;
    EXPECT_FALSE(ctrl().hasUnsavedChanges());
}

// A game the computer plays is not annotated while it goes on; a run that
// finishes after another game was started writes nothing into that game.
TEST_F(Flow, AnnotateLeavesAGameTheComputerPlaysAndAnotherGameAlone) {
    start(Mode::HumanComputer, true);
    play({"e4"});
    QAction* annotate = actionNamed(*w, QStringLiteral("&Annotate…"));
    ASSERT_TRUE(annotate);
    annotate->trigger();
    EXPECT_FALSE(w->annotateDialog());
    ASSERT_TRUE(w->errorMessage() && w->errorMessage()->isVisible());
    EXPECT_TRUE(w->errorMessage()->text().contains(QStringLiteral("computer")))
        << w->errorMessage()->text().toStdString();
    w->errorMessage()->hide();

    ASSERT_EQ(w->pasteText(QStringLiteral("1. d4 d5 2. c4 e6 *\n")), QString());
    annotate->trigger();
    ASSERT_TRUE(w->annotateDialog());
    acceptAnnotation(*w, 3000);
    ASSERT_TRUE(w->annotationRun()->running());
    // The same moves, another record.
    start(Mode::HumanHuman);
    play({"d4", "d5", "c4", "e6"});
    ASSERT_TRUE(waitFor([&] { return w->annotationMessage() && w->annotationMessage()->isVisible(); }));
    EXPECT_TRUE(w->annotationMessage()->text().contains(QStringLiteral("not written")))
        << w->annotationMessage()->text().toStdString();
    for (chess::GameTree::NodeId id : ctrl().gameTree().mainLine())
        EXPECT_FALSE(ctrl().gameTree().node(id).notes.eval);
    EXPECT_EQ(ctrl().pgnText().find("%eval"), std::string::npos) << ctrl().pgnText();
}
