// How games and positions come into the window and pictures leave it: the
// recent files, a paste, a drop, the board saved as a picture, the game
// list's sorting and keys, the marks drawn with the right button, and the
// clock times of a game read.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chess/board/TextIO.hpp"
#include "chess/game/Pgn.hpp"
#include "gui/AppletGUI.hpp"
#include "gui/BoardImage.hpp"
#include "gui/BoardMarks.hpp"
#include "gui/ChessBoardPainter.hpp"
#include "gui/ChessController.hpp"
#include "gui/GameListDialog.hpp"
#include "gui/GameText.hpp"
#include "gui/RecentFiles.hpp"

using chess::TextIO;
using gui::AppletGUI;
using gui::BoardMarks;
using gui::GameListDialog;
using gui::GameText;
using gui::RecentFiles;
using Mark = chess::GameTree::Mark;

namespace {

// The board's two square colours, compared exactly with pixels grabbed from the widget and from
// saved pictures. A change to the painter's colours must be made here too.
const QColor lightSquare(240, 217, 181);
const QColor darkSquare(181, 136, 99);
const char* const startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Gives the square number that centre() below splits into square % 8 and square / 8.
uint8_t sq(const char* name) { return static_cast<uint8_t>(TextIO::getSquare(name)); }

// The ASSERT returns from this helper only: a file that won't open fails the test, but the caller
// still runs on. The QFile closes on return, so the data is written out before the caller opens
// the path.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// --- Recent files: newest first, each file once, at most the limit.

TEST(RecentFilesList, KeepsTheNewestFirstEachFileOnceAndAtMostTheLimit) {
    QTemporaryDir dir;
    // Expected paths are cleaned as text, the form the list is expected to give back. None of
    // these files is created, so the list must keep paths without looking for the files.
    const auto at = [&](const char* name) { return QDir::cleanPath(dir.filePath(QString::fromLatin1(name))); };
    RecentFiles r(3);
    r.add(at("a.pgn"));
    r.add(at("b.pgn"));
    EXPECT_EQ(r.paths(), (QStringList{at("b.pgn"), at("a.pgn")}));
    // Again, under another spelling of its path: moved to the front, not listed twice.
    r.add(dir.path() + QStringLiteral("/x/../a.pgn"));
    // The path went through x/.., and there is no folder x: the spelling has to be resolved as
    // text, not on the disk.
    EXPECT_EQ(r.paths(), (QStringList{at("a.pgn"), at("b.pgn")}));
    r.add(at("c.pgn"));
    r.add(at("d.pgn"));
    // The list grew from a, b to c, a, b and then to d, c, a, b, which is one over the limit of 3.
    // So b falls off although a was added first: adding a again made it newer.
    EXPECT_EQ(r.paths(), (QStringList{at("d.pgn"), at("c.pgn"), at("a.pgn")})) << "the oldest went";
    // An empty path is ignored. Were it taken, it would push out a real entry, and the size alone
    // would still be 3 either way; the next comparison shows a.pgn kept.
    r.add(QString());
    EXPECT_EQ(r.paths().size(), 3);
    r.remove(at("c.pgn"));
    EXPECT_EQ(r.paths(), (QStringList{at("d.pgn"), at("a.pgn")}));

    // Read back from the settings as saved, and a hand-written list cut to the limit.
    QSettings s(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    r.save(s, QStringLiteral("recent"));
    RecentFiles back(3);
    back.load(s, QStringLiteral("recent"));
    EXPECT_EQ(back.paths(), r.paths());
    // The second "1" is dropped before the cut to 3, leaving 1, 2, 3. Cutting first would keep 1,
    // 2, 1 and end with two entries. The load also replaces what was held before, so d.pgn and
    // a.pgn are gone.
    s.setValue(QStringLiteral("recent"), QStringList{at("1"), at("2"), at("1"), at("3"), at("4"), QString()});
    back.load(s, QStringLiteral("recent"));
    EXPECT_EQ(back.paths(), (QStringList{at("1"), at("2"), at("3")}));
    EXPECT_EQ(RecentFiles().limit(), 8);
}

// --- What a pasted text is.

TEST(PastedText, AFenBoardIsAPositionAnythingElseIsPgn) {
    // One text with the kind it must be taken for and, for a position, the FEN that must come out
    // of it.
    struct Case {
        const char* text;
        GameText::Kind kind;
        const char* fen; // for Kind::Fen
    };
    // Only the first line that isn't blank decides, trimmed of spaces. With operations such as bm
    // and id behind the four fields, these are dropped and the counters 0 1 put in, while a short
    // FEN stays as short as it was. Eight ranks make a board: "8/8/8/8 w" has four and counts as
    // PGN, and a FEN inside a tag doesn't turn a game into a position.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", GameText::Kind::Fen,
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"\n  \n  8/8/8/8/8/8/8/K6k b - - 3 40  \nmore", GameText::Kind::Fen, "8/8/8/8/8/8/8/K6k b - - 3 40"},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - bm Bb5; id \"ruy\";", GameText::Kind::Fen,
         "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1"},
        {"8/8/8/8/8/8/8/K6k w", GameText::Kind::Fen, "8/8/8/8/8/8/8/K6k w"},
        // A board that is wrong is still a position: its error is a FEN error.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x", GameText::Kind::Fen,
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x"},
        {"[Event \"x\"]\n[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n\n*", GameText::Kind::Pgn, ""},
        {"1. e4 e5 2. Nf3", GameText::Kind::Pgn, ""},
        {"8/8/8/8 w", GameText::Kind::Pgn, ""},
        {"hello", GameText::Kind::Pgn, ""},
        {" \n\t\n", GameText::Kind::Empty, ""},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(GameText::kindOf(text), c.kind) << c.text;
        // The fen column is read for positions only; in the other rows it is just a filler.
        if (c.kind == GameText::Kind::Fen) {
            EXPECT_EQ(GameText::fenOf(text).toStdString(), c.fen) << c.text;
        }
    }
}

// --- Marks: drawing one again takes it away, another colour recolours it.

TEST(Marks, ToggleAddsRemovesAndRecolours) {
    BoardMarks m;
    // A mark is the colour letter, the square it starts from and the square it goes to.
    const Mark e2e4{'G', sq("e2"), sq("e4")};
    m.toggle(e2e4);
    m.toggle({'G', sq("g1"), sq("f3")});
    EXPECT_EQ(m.arrows, (std::vector<Mark>{e2e4, {'G', sq("g1"), sq("f3")}}));
    EXPECT_TRUE(m.squares.empty());
    m.toggle({'R', sq("e2"), sq("e4")}); // recoloured in its place
    EXPECT_EQ(m.arrows, (std::vector<Mark>{{'R', sq("e2"), sq("e4")}, {'G', sq("g1"), sq("f3")}}));
    m.toggle({'R', sq("e4"), sq("e2")}); // the other way is another arrow
    EXPECT_EQ(m.arrows.size(), 3u);
    // The same colour and direction as the recoloured arrow, so this one is removed rather than
    // recoloured. The two left keep their order.
    m.toggle({'R', sq("e2"), sq("e4")});
    EXPECT_EQ(m.arrows, (std::vector<Mark>{{'G', sq("g1"), sq("f3")}, {'R', sq("e4"), sq("e2")}}));
    // Equal start and end squares make it a ringed square, kept in the list of squares and not
    // among the arrows.
    m.toggle({'B', sq("d5"), sq("d5")});
    EXPECT_EQ(m.squares, (std::vector<Mark>{{'B', sq("d5"), sq("d5")}}));
    EXPECT_EQ(m.arrows.size(), 2u) << "a square is no arrow";
    m.toggle({'B', sq("d5"), sq("d5")});
    EXPECT_TRUE(m.squares.empty());

    // Shift and Ctrl each win over Alt when both are held: Shift with Alt gives R, not B.
    const std::pair<Qt::KeyboardModifiers, char> colours[] = {
        {Qt::NoModifier, 'G'},
        {Qt::ShiftModifier, 'R'},
        {Qt::ControlModifier, 'Y'},
        {Qt::AltModifier, 'B'},
        {Qt::ShiftModifier | Qt::AltModifier, 'R'},
        {Qt::ControlModifier | Qt::AltModifier, 'Y'},
    };
    for (const auto& [mods, colour] : colours)
        EXPECT_EQ(BoardMarks::colourFor(mods), colour) << static_cast<int>(mods);
}

// The middle of a square in widget pixels. It asks the board for the corner and the size, so it
// holds for whatever size the board has at the moment; take it again after a resize.
QPoint centre(const gui::ChessBoardPainter& b, int square) {
    return {b.getXCrd(square % 8) + b.getSqSize() / 2, b.getYCrd(square / 8) + b.getSqSize() / 2};
}

// Press, move and release as one gesture. The move is built by hand because QTest::mouseMove takes
// neither buttons nor modifiers, and here the right button must count as held. A move names no
// button of its own, hence NoButton followed by RightButton. All three are delivered before the
// call returns, so the marks can be checked at once.
void rightDrag(gui::ChessBoardPainter* b, const char* from, const char* to, Qt::KeyboardModifiers mods = {}) {
    QTest::mousePress(b, Qt::RightButton, mods, centre(*b, sq(from)));
    QMouseEvent move(QEvent::MouseMove, centre(*b, sq(to)), b->mapToGlobal(centre(*b, sq(to))), Qt::NoButton,
                     Qt::RightButton, mods);
    QApplication::sendEvent(b, &move);
    QTest::mouseRelease(b, Qt::RightButton, mods, centre(*b, sq(to)));
}

// Checks the gestures twice over: by the marks the board reports and by the pixels it paints.
TEST(Marks, RightDragDrawsAnArrowAndRightClickRingsASquareOverThePieces) {
    gui::ChessBoardPainter board;
    board.resize(400, 400);
    board.setPosition(TextIO::readFEN(startFen));
    board.show();
    // Has to exist before the first gesture, as it counts only signals sent after it was made. The
    // count runs on through the whole test.
    QSignalSpy changed(&board, &gui::ChessBoardPainter::marksChanged);
    const int s = board.getSqSize();
    // e3 lies halfway along the arrow from e2 to e4 and is empty in the start position, so its
    // middle shows the bare square until the arrow covers it.
    const QPoint e3 = centre(board, sq("e3"));
    const QColor e3Colour = board.grab().toImage().pixelColor(e3);
    ASSERT_EQ(e3Colour, darkSquare);

    rightDrag(&board, "e2", "e4", Qt::ShiftModifier);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(board.marks().arrows, (std::vector<Mark>{{'R', sq("e2"), sq("e4")}}));
    QImage img = board.grab().toImage();
    const QColor onArrow = img.pixelColor(e3);
    EXPECT_NE(onArrow, e3Colour) << "the arrow crosses e3";
    EXPECT_GT(onArrow.red(), onArrow.green()) << "red, with the Shift key";
    // See-through: the square's colour shows under it.
    EXPECT_GT(onArrow.green(), 20);
    // c3 is dark like e3 and empty, but two files away from the arrow.
    EXPECT_EQ(img.pixelColor(centre(board, sq("c3"))), darkSquare) << "nothing elsewhere";

    // No modifier this time, so the ring is green.
    QTest::mouseClick(&board, Qt::RightButton, {}, centre(board, sq("d5")));
    EXPECT_EQ(board.marks().squares, (std::vector<Mark>{{'G', sq("d5"), sq("d5")}}));
    img = board.grab().toImage();
    // A point just inside the right edge of d5. With squares of 48 pixels it lies 24 - max(2, 4) =
    // 20 pixels right of the middle; the lower bound of 2 keeps it off the border when squares are
    // small.
    const QPoint ringEdge = centre(board, sq("d5")) + QPoint(s / 2 - std::max(2, s / 12), 0);
    EXPECT_NE(img.pixelColor(ringEdge), lightSquare) << "the ring at the square's edge";
    EXPECT_EQ(img.pixelColor(centre(board, sq("d5"))), lightSquare) << "its middle left free";

    // A left click clears nothing; the same gestures again take them away.
    QTest::mouseClick(&board, Qt::LeftButton, {}, centre(board, sq("e2")));
    EXPECT_EQ(board.marks().arrows.size(), 1u);
    // Shift is needed again: without it the arrow would be recoloured green instead of taken away.
    rightDrag(&board, "e2", "e4", Qt::ShiftModifier);
    QTest::mouseClick(&board, Qt::RightButton, {}, centre(board, sq("d5")));
    EXPECT_TRUE(board.marks().empty());
    // Arrow drawn, ring drawn, arrow removed, ring removed: four signals, and none for the left
    // click.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(board.grab().toImage().pixelColor(e3), e3Colour);
    // Handed in for another position: drawn see-through, the squares showing under it.
    board.setMarks(BoardMarks{{{'B', sq("a3"), sq("a6")}}, {}});
    img = board.grab().toImage();
    // The arrow crosses a4, a light square, and a5, a dark one, both empty. Painted solid it would
    // give the same colour on both, so the two must differ.
    const QColor overLight = img.pixelColor(centre(board, sq("a4"))),
                 overDark = img.pixelColor(centre(board, sq("a5")));
    EXPECT_NE(overLight, lightSquare);
    EXPECT_NE(overDark, darkSquare);
    EXPECT_NE(overLight, overDark);
    // The bare light square has more red than blue, 240 against 181, so more blue can only come
    // from the arrow.
    EXPECT_GT(overLight.blue(), overLight.red());
    EXPECT_EQ(changed.count(), 4) << "setMarks does not signal";
    // Let go off the board: nothing drawn.
    QTest::mousePress(&board, Qt::RightButton, {}, centre(board, sq("a1")));
    QTest::mouseRelease(&board, Qt::RightButton, {}, QPoint(1, 1));
    EXPECT_EQ(board.marks(), (BoardMarks{{{'B', sq("a3"), sq("a6")}}, {}}));
    EXPECT_EQ(changed.count(), 4);
}

// --- The game list.

chess::Pgn::File listFile() {
    const auto game = [](const char* white, const char* welo, const char* black, const char* date, const char* eco,
                         const char* moves) {
        std::string g = std::string("[White \"") + white + "\"]\n[Black \"" + black + "\"]\n[Date \"" + date +
                        "\"]\n[ECO \"" + eco + "\"]\n";
        // An empty rating leaves the tag out altogether, instead of writing it with an empty
        // value.
        if (*welo)
            g += std::string("[WhiteElo \"") + welo + "\"]\n";
        return g + "\n" + moves + "\n\n";
    };
    return chess::Pgn::readAll(game("bob", "2400", "Zed", "2020.01.01", "C20", "1. e4 e5 2. Nf3 *") +
                               game("Ann", "", "Yan", "2021.05.05", "D00", "1. d4 *") +
                               game("cid", "900", "Xia", "2019.12.31", "A00", "1. a3 a6 2. b3 b6 3. c3 *") +
                               game("Dee", "2700", "Wu", "2022.02.02", "B20", "1. e4 c5 *"));
}

// The numbers compared are places in the file, not rows: shownOrder() lists them as they stand on
// the screen.
TEST(GameList, EachColumnSortsBothWaysTheEmptyLastAndRowsOpenTheirGames) {
    GameListDialog list;
    list.setFile(QStringLiteral("t.pgn"), listFile());
    ASSERT_EQ(list.table()->columnCount(), GameListDialog::ColumnCount);
    EXPECT_EQ(list.table()->horizontalHeaderItem(GameListDialog::BlackElo)->text(), "BlackElo");
    EXPECT_EQ(list.shownOrder(), (std::vector<int>{0, 1, 2, 3}));
    struct Case {
        GameListDialog::Column column;
        Qt::SortOrder order;
        std::vector<int> games;
    };
    // Descending is not simply ascending read backwards. Ann, without a rating, is last both ways,
    // and the tied games 1 and 3 stay in file order both ways. As text the ratings would sort
    // 2400, 2700, 900.
    const Case cases[] = {
        {GameListDialog::White, Qt::AscendingOrder, {1, 0, 2, 3}}, // Ann bob cid Dee: case ignored
        {GameListDialog::White, Qt::DescendingOrder, {3, 2, 0, 1}},
        {GameListDialog::WhiteElo, Qt::AscendingOrder, {2, 0, 3, 1}}, // 900 < 2400 as numbers; none last
        {GameListDialog::WhiteElo, Qt::DescendingOrder, {3, 0, 2, 1}},
        {GameListDialog::BlackElo, Qt::AscendingOrder, {0, 1, 2, 3}}, // all empty: file order
        {GameListDialog::Date, Qt::AscendingOrder, {2, 0, 1, 3}},
        {GameListDialog::Eco, Qt::DescendingOrder, {1, 0, 3, 2}},  // D00 C20 B20 A00
        {GameListDialog::Moves, Qt::AscendingOrder, {1, 3, 0, 2}}, // 1 1 2 3: the tie in file order
        {GameListDialog::Moves, Qt::DescendingOrder, {2, 0, 1, 3}},
        {GameListDialog::Number, Qt::DescendingOrder, {3, 2, 1, 0}},
    };
    // The sorts run one after another on the same list, so none may depend on the one before:
    // BlackElo, empty throughout, must return to file order right after a sort that gave 3, 0, 2,
    // 1.
    for (const Case& c : cases) {
        list.sortBy(c.column, c.order);
        EXPECT_EQ(list.shownOrder(), c.games) << c.column << " " << c.order;
    }
    // A header click sorts too.
    QTest::mouseClick(list.table()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(list.table()->horizontalHeader()->sectionViewportPosition(GameListDialog::Black) + 5, 5));
    EXPECT_EQ(list.shownOrder(), (std::vector<int>{3, 2, 1, 0})) << "Wu Xia Yan Zed";

    // Sorted, a row still opens its own game.
    list.show();
    // The signal carries the game's place in the file. Row 0 shows game 3 now, so 3 must arrive,
    // not 0.
    QSignalSpy chosen(&list, &GameListDialog::gameChosen);
    list.chooseRow(0);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 3);
    // Unlike shownOrder(), shownGames() doesn't follow the sorting.
    EXPECT_EQ(list.shownGames(), (std::vector<int>{0, 1, 2, 3})) << "in file order";
}

// The focus stays in the filter field throughout, so the keys sent to it have to be passed on to
// the table.
TEST(GameList, UpDownAndEnterInTheFilterFieldMoveThroughTheRowsKeptAndOpenOnce) {
    GameListDialog list;
    list.setFile(QStringLiteral("t.pgn"), listFile());
    list.show();
    // Focus takes effect only within the active window, so the dialog is made active before the
    // field asks for it.
    QApplication::setActiveWindow(&list);
    list.filterField()->setFocus();
    QSignalSpy chosen(&list, &GameListDialog::gameChosen);
    // Games 0 and 3 do open with e4, so an empty list shows that the moves are not searched.
    list.setFilter(QStringLiteral("e4")); // no game has that text: none kept
    EXPECT_TRUE(list.shownGames().empty());
    // Each of the four dates contains 20 as well; that only games 0 and 3 are kept shows that the
    // date is not searched.
    list.setFilter(QStringLiteral("20")); // C20 and B20
    EXPECT_EQ(list.shownOrder(), (std::vector<int>{0, 3}));
    // The first row kept becomes the current one without a key being pressed.
    EXPECT_EQ(list.currentGame(), 0);
    QTest::keyClick(list.filterField(), Qt::Key_Down);
    EXPECT_EQ(list.currentGame(), 3) << "the hidden rows skipped";
    QTest::keyClick(list.filterField(), Qt::Key_Down);
    EXPECT_EQ(list.currentGame(), 3) << "stays at the last";
    QTest::keyClick(list.filterField(), Qt::Key_Up);
    EXPECT_EQ(list.currentGame(), 0);
    QTest::keyClick(list.filterField(), Qt::Key_PageDown);
    EXPECT_EQ(list.currentGame(), 3);
    EXPECT_EQ(list.filterField()->text(), "20") << "the keys moved the list, not the text";
    QTest::keyClick(list.filterField(), Qt::Key_Return);
    // Runs whatever is still queued before counting, so that a second opening from the same key
    // press would be seen.
    QApplication::processEvents();
    ASSERT_EQ(chosen.count(), 1) << "opened once";
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 3);
    EXPECT_FALSE(list.isVisible());

    // The game chosen before is current again, the filter cleared when it hides it.
    list.setFilter(QStringLiteral("ann"));
    list.selectGame(2);
    EXPECT_EQ(list.filterField()->text(), "");
    EXPECT_EQ(list.currentGame(), 2);
}

// --- The window.

class Files : public ::testing::Test {
protected:
    // Runs before each test of this fixture. The settings are cleared before the window is made,
    // because it reads them when it starts; otherwise a recent file or a choice left by another
    // test would show up. If an ASSERT fails here, the test body is not run.
    void SetUp() override {
        QSettings(QStringLiteral("Quorvex"), QStringLiteral("Quorvex")).clear();
        w = std::make_unique<AppletGUI>();
        ASSERT_TRUE(w->init());
        w->show();
        w->thinkingTimeSlider()->setValue(60);
        ChessController::Setup s;
        // With people on both sides, no computer move comes in between the moves the tests type.
        s.mode = ChessController::Mode::HumanHuman;
        ctrl().newGame(s);
    }
    // The window goes before the next SetUp clears the settings for its own.
    void TearDown() override { w.reset(); }

    using ChessController = gui::ChessController;
    ChessController& ctrl() { return w->controller(); }
    // Read from the board on the screen, whereas ctrl() is asked about the game's record.
    std::string fen() { return TextIO::toFEN(w->board()->getPosition()); }
    // The message box may not exist yet, and once hidden it can still hold its old text, so only a
    // visible box counts as an error.
    QString errorText() const {
        return w->errorMessage() && w->errorMessage()->isVisible() ? w->errorMessage()->text() : QString();
    }
    // A game read from a file and changed: what a paste or drop would lose.
    void unsavedGame(const QTemporaryDir& dir) {
        const QString path = dir.filePath(QStringLiteral("mine.pgn"));
        writeFile(path, "[White \"Me\"]\n\n1. e4 e5 *\n");
        // An empty string means the file was read; otherwise the text of the error comes back. The
        // open and save calls below follow the same rule.
        ASSERT_EQ(w->loadPgnFrom(path), QString());
        ctrl().typedMove("Nf3");
        ASSERT_TRUE(ctrl().hasUnsavedChanges());
    }
    // Answers the question about unsaved changes by its Discard button, found by its text. The
    // question must be open already.
    void discard() {
        ASSERT_TRUE(w->unsavedQuestion() && w->unsavedQuestion()->isVisible());
        for (QAbstractButton* b : w->unsavedQuestion()->buttons())
            if (b->text() == QStringLiteral("Discard"))
                b->click();
        // Lets anything the click has queued finish, so the caller can check the new game straight
        // away.
        QApplication::processEvents();
    }

    std::unique_ptr<AppletGUI> w;
};

// The games differ in length and moves, two half-moves against three, so a test can tell which one
// was opened.
const char twoGames[] =
    "[White \"Ann\"]\n[Black \"Bob\"]\n\n1. e4 e5 *\n\n[White \"Cid\"]\n[Black \"Dee\"]\n\n1. d4 d5 2. c4 *\n";

// Each step starts from the game the last one left, and the errors are checked against the three
// half-moves of the second listed game.
TEST_F(Files, PasteSetsUpAFenReadsPgnListsSeveralGamesAndAsksBeforeLosingChanges) {
    QApplication::clipboard()->setText(QStringLiteral("8/8/8/4k3/8/8/8/4K2R w K - 0 1"));
    w->pasteFromClipboard();
    EXPECT_EQ(fen(), "8/8/8/4k3/8/8/8/4K2R w K - 0 1");
    EXPECT_EQ(errorText(), "");

    QApplication::clipboard()->setText(QStringLiteral("1. f4 e5 2. g4 Qh4# 0-1"));
    w->pasteFromClipboard();
    EXPECT_EQ(ctrl().sanMoves(), (std::vector<std::string>{"f4", "e5", "g4", "Qh4#"}));
    EXPECT_EQ(ctrl().resultText(), "0-1");

    // More than one game opens the list, and nothing is read into the board until a row is chosen.
    QApplication::clipboard()->setText(QString::fromLatin1(twoGames));
    w->pasteFromClipboard();
    ASSERT_TRUE(w->gameListDialog() && w->gameListDialog()->isVisible());
    EXPECT_EQ(w->gameListDialog()->table()->rowCount(), 2);
    w->gameListDialog()->chooseRow(1);
    EXPECT_EQ(ctrl().sanMoves(), (std::vector<std::string>{"d4", "d5", "c4"}));
    // Opened again: at the game looked at.
    w->gameListDialog()->setFilter(QStringLiteral("ann"));
    // The filter "ann" hides game 1, the one being looked at, so opening the list must clear it to
    // make that game current.
    w->openGameList();
    ASSERT_TRUE(w->gameListDialog()->isVisible());
    EXPECT_EQ(w->gameListDialog()->currentGame(), 1);
    w->gameListDialog()->reject();

    // Errors as the window shows others; the game stays.
    QApplication::clipboard()->setText(QStringLiteral("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq - 0 1"));
    w->pasteFromClipboard();
    EXPECT_NE(errorText(), "") << "no white king";
    EXPECT_EQ(ctrl().sanMoves().size(), 3u);
    // Hidden so that the next errorText() can only be the message of the next paste.
    w->errorMessage()->hide();
    // Two good half-moves come before the illegal one. A partly read game would leave two, so the
    // three still there show that nothing was taken over.
    QApplication::clipboard()->setText(QStringLiteral("1. e4 e5 2. Ke3"));
    w->pasteFromClipboard();
    EXPECT_TRUE(errorText().contains("Ke3")) << errorText().toStdString();
    EXPECT_EQ(ctrl().sanMoves().size(), 3u);

    // With unsaved changes it asks first, and reads the text taken at the paste.
    QTemporaryDir dir;
    unsavedGame(dir);
    QApplication::clipboard()->setText(QString::fromLatin1(startFen));
    w->pasteFromClipboard();
    EXPECT_EQ(ctrl().sanMoves().size(), 3u) << "not yet";
    // The clipboard changes while the question is open. The start position must appear after the
    // answer, not this one.
    QApplication::clipboard()->setText(QStringLiteral("8/8/8/8/8/8/8/K6k w - - 0 1"));
    discard();
    EXPECT_EQ(fen(), startFen);
}

// A pasted game has no file: Save in the question asks where to save it.
TEST_F(Files, SavingAPastedGameAsksForAFile) {
    ASSERT_EQ(w->pasteText(QString::fromLatin1(twoGames)), QString());
    w->gameListDialog()->chooseRow(0);
    // Makes the pasted game a changed one, 1. e4 e5 2. Nf3, so that the next paste has something
    // to lose.
    ctrl().typedMove("Nf3");
    ASSERT_TRUE(ctrl().hasUnsavedChanges());
    QApplication::clipboard()->setText(QString::fromLatin1(startFen));
    w->pasteFromClipboard();
    ASSERT_TRUE(w->unsavedQuestion() && w->unsavedQuestion()->isVisible());
    for (QAbstractButton* b : w->unsavedQuestion()->buttons())
        if (b->text() == QStringLiteral("Save"))
            b->click();
    QApplication::processEvents();
    EXPECT_EQ(errorText(), "");
    ASSERT_TRUE(w->pgnFileDialog() && w->pgnFileDialog()->isVisible());
    EXPECT_EQ(w->pgnFileDialog()->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(ctrl().sanMoves().size(), 3u) << "nothing pasted until it is saved";
}

// The key goes to the board, which has the focus, and must still reach the window's paste.
TEST_F(Files, CtrlVOnTheBoardPastes) {
    QApplication::clipboard()->setText(QStringLiteral("8/8/8/4k3/8/8/8/4K3 b - - 0 1"));
    QApplication::setActiveWindow(w.get());
    w->board()->setFocus();
    QTest::keyClick(w->board(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(fen(), "8/8/8/4k3/8/8/8/4K3 b - - 0 1");
}

// Drag enter first, then the drop, both with the same data. Qt offers the enter to the widget and
// then to its parents until one accepts, and the drop goes to that one; this is how a drop on the
// board reaches the window. The data stays the caller's and must outlive the call.
void drop(QWidget* target, QMimeData* data) {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
}

TEST_F(Files, DroppedFilesOpenAsOpenDoesAndDroppedTextIsPasted) {
    QTemporaryDir dir;
    const QString fenPath = dir.filePath(QStringLiteral("ending.fen"));
    const QString pgnPath = dir.filePath(QStringLiteral("games.pgn"));
    const QString exePath = dir.filePath(QStringLiteral("tool.exe"));
    writeFile(fenPath, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\n");
    writeFile(pgnPath, twoGames);
    // The content is a proper FEN, so the file can be refused only for its name. Black is to move
    // here and White in ending.fen, which tells the two apart if the wrong one is read.
    writeFile(exePath, "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\n");

    QMimeData exe;
    exe.setUrls({QUrl::fromLocalFile(exePath)});
    EXPECT_FALSE(w->canDrop(&exe));
    drop(w.get(), &exe);
    EXPECT_EQ(fen(), startFen);

    QMimeData fenFile;
    fenFile.setUrls({QUrl::fromLocalFile(exePath), QUrl::fromLocalFile(fenPath)}); // the first it can open
    ASSERT_TRUE(w->canDrop(&fenFile));
    drop(w.get(), &fenFile);
    EXPECT_EQ(fen(), "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");

    QMimeData pgnFile;
    pgnFile.setUrls({QUrl::fromLocalFile(pgnPath)});
    drop(w->board(), &pgnFile); // onto the board: the window takes it
    ASSERT_TRUE(w->gameListDialog() && w->gameListDialog()->isVisible());
    w->gameListDialog()->chooseRow(0);
    EXPECT_EQ(ctrl().sanMoves(), (std::vector<std::string>{"e4", "e5"}));
    // Newest first, and the file that was refused is not listed.
    EXPECT_EQ(w->recentFiles().paths(),
              (QStringList{RecentFiles::normalised(pgnPath), RecentFiles::normalised(fenPath)}));

    QMimeData text;
    text.setText(QStringLiteral("1. c4 e5"));
    drop(w.get(), &text);
    EXPECT_EQ(ctrl().sanMoves(), (std::vector<std::string>{"c4", "e5"}));
}

// The list goes from a, b to b, a by the save, back to a, b by the reopening, and is empty at the
// end.
TEST_F(Files, RecentFilesReopenThroughTheMenuGreyTheMissingAndClear) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.pgn")), b = dir.filePath(QStringLiteral("b.pgn"));
    writeFile(a, "1. e4 *\n");
    writeFile(b, "1. d4 *\n");
    ASSERT_EQ(w->openPath(b), QString());
    ASSERT_EQ(w->openPath(a), QString());
    ctrl().typedMove("e5");
    ASSERT_EQ(w->savePgnTo(b), QString()); // saving lists it too, at the front
    // The list keeps the path of a deleted file; only the menu entry is to change.
    QFile::remove(a);
    {
        // Another window reads the list its settings keep.
        AppletGUI other;
        // The first window is still open, so the list must be saved as it changes, not just when a
        // window closes.
        ASSERT_TRUE(other.init());
        EXPECT_EQ(other.recentFiles().paths(), (QStringList{RecentFiles::normalised(b), RecentFiles::normalised(a)}));
    }
    QMenu* menu = w->recentFilesMenu();
    ASSERT_NE(menu, nullptr);
    // The entries are brought up to date by this signal. The menu is never opened here, so the
    // test sends it by hand, and again after each change that the entries must show.
    emit menu->aboutToShow();
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4); // b, a, separator, Clear list
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled()) << "a is gone";
    EXPECT_TRUE(actions[1]->text().contains("not found"));

    // The file is back with another move, so finding c4 later shows it was read afresh from the
    // disk.
    writeFile(a, "1. c4 *\n");
    ctrl().typedMove("c4"); // unsaved now: it asks first
    emit menu->aboutToShow();
    menu->actions()[1]->trigger();
    // e4, e5 and c4 are still there: the file is not opened until the question has been answered.
    EXPECT_EQ(ctrl().sanMoves().size(), 3u);
    discard();
    EXPECT_EQ(ctrl().sanMoves(), (std::vector<std::string>{"c4"}));
    EXPECT_EQ(w->recentFiles().paths().front(), RecentFiles::normalised(a));

    emit menu->aboutToShow();
    menu->actions().last()->trigger(); // Clear list
    QApplication::processEvents();
    EXPECT_TRUE(w->recentFiles().paths().isEmpty());
    EXPECT_EQ(menu->actions().size(), 1);
    // A new window must find the list empty too, so clearing has to reach the settings and not
    // just this window.
    AppletGUI other;
    ASSERT_TRUE(other.init());
    EXPECT_TRUE(other.recentFiles().paths().isEmpty());
}

// Two kings on a1 and g8 are enough: turning the board moves both, so the pixels show which way
// round the picture was drawn.
TEST_F(Files, TheBoardImageIsThePositionAsTurnedWithoutTheSelectionInPngOrSvg) {
    ASSERT_EQ(ctrl().setPositionFromFen("6k1/8/8/8/8/8/8/K7 w - - 0 1"), "");
    w->flipBoardBox()->setChecked(true);
    gui::ChessBoardPainter* b = w->board();
    b->setSelection(sq("e4"));
    const int s = b->getSqSize();
    // With 62 pixels a square the picture must measure 496 by 496, the board alone without any
    // margin.
    ASSERT_EQ(s, 62);
    // Makes sure the selection does change the middle of e4 on the screen; otherwise its absence
    // from the picture would prove nothing.
    ASSERT_NE(w->board()->grab().toImage().pixelColor(centre(*b, sq("e4"))), lightSquare) << "selected on the screen";

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("pos.png"));
    ASSERT_EQ(w->saveBoardImage(png), QString());
    const QImage img(png);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(8 * s, 8 * s));
    // Flipped: g8 (the black king) second from the left at the bottom, a1
    // (White's) at the top right, b1 empty where g8 would be unflipped.
    const auto middle = [&](int col, int row) { return QPoint(col * s + s / 2, row * s + s / 2); };
    EXPECT_EQ(img.pixelColor(middle(3, 3)), lightSquare) << "e4, without the selection";
    EXPECT_NE(img.pixelColor(middle(1, 7)), lightSquare) << "a piece on g8";
    EXPECT_NE(img.pixelColor(middle(7, 0)), darkSquare) << "a piece on a1";
    EXPECT_EQ(img.pixelColor(middle(6, 0)), lightSquare) << "b1 empty";

    const QString svg = dir.filePath(QStringLiteral("pos.svg"));
    ASSERT_EQ(w->saveBoardImage(svg), QString());
    // The SVG is drawn into an image of the same size, so the same points can be checked as in the
    // PNG.
    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.defaultSize(), QSize(8 * s, 8 * s));
    QImage drawn(8 * s, 8 * s, QImage::Format_ARGB32);
    // A new QImage holds no defined pixels; on white, a square left undrawn can't pass for a light
    // one.
    drawn.fill(Qt::white);
    QPainter p(&drawn);
    renderer.render(&p);
    p.end();
    EXPECT_EQ(drawn.pixelColor(middle(3, 3)), lightSquare);
    EXPECT_NE(drawn.pixelColor(middle(1, 7)), lightSquare);
    EXPECT_EQ(drawn.pixelColor(middle(6, 0)), lightSquare);

    // A folder that doesn't exist must come back as an error text.
    EXPECT_NE(w->saveBoardImage(dir.filePath(QStringLiteral("no/such/dir/pos.png"))), QString());
    w->copyBoardImage();
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(8 * s, 8 * s));
}

TEST_F(Files, MarksBelongToThePositionAndAGameReadShowsItsOwnAndItsClockTimes) {
    ctrl().typedMove("e4");
    gui::ChessBoardPainter* b = w->board();
    // Drawn on the window's board while nobody could move there (the game read is reviewed anyway).
    rightDrag(b, "g1", "f3");
    EXPECT_EQ(b->marks().arrows, (std::vector<Mark>{{'G', sq("g1"), sq("f3")}}));
    // The right button draws only; it must not select the piece on g1.
    EXPECT_EQ(b->getSelection(), -1);
    ctrl().typedMove("e5");
    EXPECT_TRUE(b->marks().empty()) << "another position";
    // Half-move 1 is the position after e4, where the arrow was drawn.
    ctrl().showPly(1);
    EXPECT_EQ(b->marks().arrows, (std::vector<Mark>{{'G', sq("g1"), sq("f3")}})) << "back with its position";
    ctrl().viewLive();

    // Each [%clk] is the time left to the side that has just moved: 5:00 for White, 4:58 for
    // Black, then 4:51 for White. In the marks the colour letter comes first, so Rd8h4 is a red
    // arrow from d8 to h4.
    const QString pgn = QStringLiteral(
        "[White \"A\"]\n[Black \"B\"]\n\n1. e4 {[%clk 0:05:00]} e5 {[%clk 0:04:58] [%cal Rd8h4] [%csl Gf7]} "
        "2. Nf3 {[%clk 0:04:51]} *\n");
    ASSERT_EQ(w->pasteText(pgn), QString());
    ctrl().showPly(2);
    EXPECT_EQ(b->marks().arrows, (std::vector<Mark>{{'R', sq("d8"), sq("h4")}}));
    EXPECT_EQ(b->marks().squares, (std::vector<Mark>{{'G', sq("f7"), sq("f7")}}));
    EXPECT_TRUE(w->whiteClockLabel()->isVisible());
    // After half-move 2 White's time still comes from half-move 1. After half-move 3 it is White's
    // that changes, while Black's 4:58 is carried on.
    EXPECT_EQ(w->whiteClockLabel()->text(), "White  5:00");
    EXPECT_EQ(w->blackClockLabel()->text(), "Black  4:58");
    ctrl().showPly(3);
    EXPECT_EQ(w->whiteClockLabel()->text(), "White  4:51");
    EXPECT_EQ(w->blackClockLabel()->text(), "Black  4:58");
    EXPECT_TRUE(b->marks().empty());
    ctrl().showPly(0);
    EXPECT_FALSE(w->whiteClockLabel()->isVisible()) << "no time before the first move";
}

// The marks drawn go into the record: saved as [%cal] / [%csl] with their
// move (the start position's with the game's first comment), shown again
// when the game is read back, and a drawing is undone as an edit.
TEST_F(Files, MarksDrawnAreSavedWithTheGameAndReadBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("marked.pgn"));
    gui::ChessBoardPainter* b = w->board();
    // Drawn before any move, so this ring belongs to the start position.
    QTest::mouseClick(b, Qt::RightButton, {}, centre(*b, sq("e4")));
    ctrl().typedMove("e4");
    EXPECT_TRUE(b->marks().empty()) << "another position";
    rightDrag(b, "g8", "f6", Qt::ShiftModifier);
    QTest::mouseClick(b, Qt::RightButton, {}, centre(*b, sq("d5")));
    ctrl().typedMove("c5");
    ASSERT_EQ(w->savePgnTo(path), QString());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string saved = f.readAll().toStdString();
    // The ring on e4 stands in a comment before the first move, the marks drawn after e4 in one
    // behind it. As that comment parts the two moves, Black's is written with its number again,
    // 1... c5.
    EXPECT_NE(saved.find("{[%csl Ge4]} 1. e4 {[%cal Rg8f6] [%csl Gd5]} 1... c5"), std::string::npos) << saved;

    ASSERT_EQ(w->loadPgnFrom(path), QString());
    ctrl().showPly(0);
    EXPECT_EQ(b->marks().squares, (std::vector<Mark>{{'G', sq("e4"), sq("e4")}}));
    ctrl().showPly(1);
    EXPECT_EQ(b->marks().arrows, (std::vector<Mark>{{'R', sq("g8"), sq("f6")}}));
    EXPECT_EQ(b->marks().squares, (std::vector<Mark>{{'G', sq("d5"), sq("d5")}}));
    // Reading a game with marks and stepping through it must not count as a change; only drawing
    // does.
    EXPECT_FALSE(ctrl().hasUnsavedChanges());
    rightDrag(b, "g8", "f6", Qt::ShiftModifier); // drawn again: taken away
    EXPECT_TRUE(b->marks().arrows.empty());
    EXPECT_TRUE(ctrl().hasUnsavedChanges());
    w->undoEditAction()->trigger();
    EXPECT_EQ(b->marks().arrows, (std::vector<Mark>{{'R', sq("g8"), sq("f6")}}));
}

} // namespace
