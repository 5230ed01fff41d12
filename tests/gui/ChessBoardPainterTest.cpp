// Board component: geometry, gesture state machine and what gets drawn.
#include <QFontMetrics>
#include <QImage>

#include <gtest/gtest.h>

#include "chess/board/TextIO.hpp"
#include "gui/ChessBoardPainter.hpp"

using chess::Move;
using chess::Piece;
using chess::TextIO;
using gui::ChessBoardPainter;

namespace {

int sq(const char* name) { return TextIO::getSquare(name); }

struct GeometryCase {
    int w, h;
    bool flipped;
    int sqSize, x0, y0;
    int px, py;       // a probe point
    int square;       // the square under it, -1 for none
    int xCrd0, yCrd0; // getXCrd(0), getYCrd(0)
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
    *os << c.w << "x" << c.h << (c.flipped ? " flipped" : "") << " (" << c.px << "," << c.py << ")";
}

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, LayoutAndPointToSquare) {
    const GeometryCase& c = GetParam();
    ChessBoardPainter cbp;
    cbp.resize(c.w, c.h);
    cbp.setFlipped(c.flipped);
    cbp.show(); // delivers the pending resize, which lays the board out
    EXPECT_EQ(cbp.getSqSize(), c.sqSize);
    EXPECT_EQ(cbp.getX0(), c.x0);
    EXPECT_EQ(cbp.getY0(), c.y0);
    EXPECT_EQ(cbp.eventToSquare(c.px, c.py), c.square);
    EXPECT_EQ(cbp.getXCrd(0), c.xCrd0);
    EXPECT_EQ(cbp.getYCrd(0), c.yCrd0);
}

INSTANTIATE_TEST_SUITE_P(Table, Geometry,
                         ::testing::Values(
                             //            w    h  flip  sq  x0   y0    px   py  square     xCrd0 yCrd0
                             GeometryCase{500, 500, false, 62, 2, 2, 2, 2, 56, 2, 436},     // a8 top left
                             GeometryCase{500, 500, true, 62, 2, 2, 2, 2, 7, 436, 2},       // h1 top left
                             GeometryCase{500, 500, false, 62, 2, 2, 1, 1, -1, 2, 436},     // the rim
                             GeometryCase{500, 500, false, 62, 2, 2, 497, 497, 7, 2, 436},  // last pixel of h1
                             GeometryCase{500, 500, false, 62, 2, 2, 498, 300, -1, 2, 436}, // right of the board
                             GeometryCase{500, 500, true, 62, 2, 2, 64, 437, 62, 436, 2},   // g8 seen from black
                             GeometryCase{300, 500, false, 37, 2, 102, 2, 101, -1, 2, 361}, // above the board
                             GeometryCase{300, 500, false, 37, 2, 102, 2, 102, 56, 2, 361},
                             GeometryCase{300, 500, false, 37, 2, 102, 297, 397, 7, 2, 361},
                             GeometryCase{300, 500, false, 37, 2, 102, 298, 397, -1, 2, 361},
                             GeometryCase{500, 300, true, 37, 102, 2, 101, 2, -1, 361, 2},
                             GeometryCase{500, 300, true, 37, 102, 2, 102, 2, 7, 361, 2}));

TEST(GeometryBeforeLayout, EveryPointIsNoSquare) {
    ChessBoardPainter cbp;
    EXPECT_EQ(cbp.getSqSize(), 0);
    EXPECT_EQ(cbp.eventToSquare(0, 0), -1);
    EXPECT_EQ(cbp.eventToSquare(100, 100), -1);
}

// The gesture tests work on the start position, white to move.
class Gestures : public ::testing::Test {
protected:
    void SetUp() override { cbp.setPosition(TextIO::readFEN(TextIO::startPosFEN)); }

    void click(int square, std::optional<Move>& onPress, std::optional<Move>& onRelease) {
        onPress = cbp.mousePressed(square);
        onRelease = cbp.mouseReleased(square);
    }
    void selectByClick(int square) {
        std::optional<Move> a, b;
        click(square, a, b);
        ASSERT_FALSE(a || b);
        ASSERT_EQ(cbp.getSelection(), square);
    }

    ChessBoardPainter cbp;
};

TEST_F(Gestures, ClickClickMovesOnTheSecondPress) {
    selectByClick(sq("e2"));
    const std::optional<Move> m = cbp.mousePressed(sq("e4"));
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, Move(sq("e2"), sq("e4"), Piece::EMPTY));
    EXPECT_EQ(cbp.getSelection(), sq("e4"));
    EXPECT_EQ(cbp.getActiveSquare(), -1);
    EXPECT_FALSE(cbp.mouseReleased(sq("e4"))); // the release ends nothing more
    EXPECT_EQ(cbp.getSelection(), sq("e4"));
}

TEST_F(Gestures, PressDragReleaseMovesOnTheRelease) {
    EXPECT_FALSE(cbp.mousePressed(sq("g1")));
    EXPECT_EQ(cbp.getActiveSquare(), sq("g1"));
    EXPECT_FALSE(cbp.isDragging());
    cbp.mouseDragged(300, 400);
    cbp.mouseDragged(320, 380);
    EXPECT_TRUE(cbp.isDragging());
    const std::optional<Move> m = cbp.mouseReleased(sq("f3"));
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, Move(sq("g1"), sq("f3"), Piece::EMPTY));
    EXPECT_EQ(cbp.getSelection(), sq("f3"));
    EXPECT_EQ(cbp.getActiveSquare(), -1);
}

TEST_F(Gestures, ClickingTheSelectedPieceDeselectsIt) {
    selectByClick(sq("e2"));
    std::optional<Move> a, b;
    click(sq("e2"), a, b);
    EXPECT_FALSE(a || b);
    EXPECT_EQ(cbp.getSelection(), -1);
    selectByClick(sq("e2")); // and a third click selects again
}

TEST_F(Gestures, ClickingAnotherOwnPieceSelectsIt) {
    selectByClick(sq("e2"));
    EXPECT_FALSE(cbp.mousePressed(sq("d2")));
    EXPECT_EQ(cbp.getSelection(), -1); // cleared during the press...
    EXPECT_FALSE(cbp.mouseReleased(sq("d2")));
    EXPECT_EQ(cbp.getSelection(), sq("d2")); // ...and set on the release
}

TEST_F(Gestures, PressesThatStartNothing) {
    std::optional<Move> a, b;
    // Empty square and enemy piece with nothing selected.
    for (const char* name : {"e4", "e7"}) {
        click(sq(name), a, b);
        EXPECT_FALSE(a || b) << name;
        EXPECT_EQ(cbp.getSelection(), -1) << name;
        EXPECT_EQ(cbp.getActiveSquare(), -1) << name;
    }
    // Outside the board, with a selection: it stays.
    selectByClick(sq("b1"));
    click(-1, a, b);
    EXPECT_FALSE(a || b);
    EXPECT_EQ(cbp.getSelection(), sq("b1"));
}

TEST_F(Gestures, TargetsAreNotCheckedHere) {
    // Capturing an enemy piece and an impossible target both give a move;
    // the controller decides whether it is legal.
    selectByClick(sq("d1"));
    std::optional<Move> m = cbp.mousePressed(sq("d8"));
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, Move(sq("d1"), sq("d8"), Piece::EMPTY));
    cbp.mouseReleased(sq("d8"));
    cbp.setSelection(-1);
    selectByClick(sq("e2"));
    m = cbp.mousePressed(sq("e5"));
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, Move(sq("e2"), sq("e5"), Piece::EMPTY));
}

TEST_F(Gestures, ReleaseOutsideTheBoardGivesAMoveToNoSquare) {
    EXPECT_FALSE(cbp.mousePressed(sq("e2")));
    cbp.mouseDragged(600, 10);
    const std::optional<Move> m = cbp.mouseReleased(-1);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->from, sq("e2"));
    EXPECT_EQ(m->to, -1);
    EXPECT_EQ(cbp.getSelection(), -1);
}

TEST_F(Gestures, SelectedSquareWithAnEnemyPieceIgnoresPresses) {
    // After 1. e4 the selection stays on e4, which now holds a piece of the
    // side not to move: pressing it neither starts a gesture nor clears it.
    cbp.setPosition(TextIO::readFEN("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"));
    cbp.setSelection(sq("e4"));
    EXPECT_FALSE(cbp.mousePressed(sq("e4")));
    EXPECT_EQ(cbp.getActiveSquare(), -1);
    EXPECT_EQ(cbp.getSelection(), sq("e4"));
    EXPECT_FALSE(cbp.mouseReleased(sq("e4")));
    EXPECT_EQ(cbp.getSelection(), sq("e4"));
}

// Drawing: pixels of a 500 x 500 board with the start position.
class Drawing : public ::testing::Test {
protected:
    void SetUp() override {
        cbp.resize(500, 500);
        cbp.setPosition(TextIO::readFEN(TextIO::startPosFEN));
        cbp.show();
    }
    // Pixels of a square (inset so the neighbours do not count) that are
    // near black / near white.
    static void count(const QImage& img, const ChessBoardPainter& b, int square, int& dark, int& light) {
        dark = light = 0;
        const int x = b.getXCrd(square % 8), y = b.getYCrd(square / 8), s = b.getSqSize();
        for (int py = y + 4; py < y + s - 4; py++)
            for (int px = x + 4; px < x + s - 4; px++) {
                const QColor c = img.pixelColor(px, py);
                if (c.lightness() < 60)
                    dark++;
                else if (c.lightness() > 240)
                    light++;
            }
    }
    ChessBoardPainter cbp;
};

TEST_F(Drawing, TheEmbeddedFontHasTheChessGlyphs) {
    const QFont font(ChessBoardPainter::chessFontFamily());
    const QFontMetrics fm(font);
    for (char32_t c = 0x2654; c <= 0x265F; c++)
        EXPECT_TRUE(fm.inFontUcs4(c)) << std::hex << static_cast<unsigned>(c);
}

TEST_F(Drawing, PiecesAreDrawnOnTheirSquares) {
    const QImage img = cbp.grab().toImage();
    int dark, light;
    count(img, cbp, sq("e4"), dark, light);
    EXPECT_EQ(dark, 0);
    EXPECT_EQ(light, 0);
    count(img, cbp, sq("e8"), dark, light); // black king: a dark shape
    EXPECT_GT(dark, 400);
    count(img, cbp, sq("e1"), dark, light); // white king: white fill, dark contour
    EXPECT_GT(light, 300);
    EXPECT_GT(dark, 100);
}

TEST_F(Drawing, DraggedPieceFollowsThePointer) {
    cbp.mousePressed(sq("e2"));
    const int cx = cbp.getXCrd(4) + 31, cy = cbp.getYCrd(3) + 31; // middle of e4
    cbp.mouseDragged(cx, cy);
    const QImage img = cbp.grab().toImage();
    int dark, light;
    count(img, cbp, sq("e2"), dark, light);
    EXPECT_LT(light + dark, 20); // the origin shows only its colour
    count(img, cbp, sq("e4"), dark, light);
    EXPECT_GT(light, 100); // the pawn is under the pointer
}

TEST_F(Drawing, LegalTargetsOfTheSelectedPieceAreMarked) {
    const auto centre = [&](const QImage& img, const char* name) {
        const int s = sq(name);
        return img.pixelColor(cbp.getXCrd(s % 8) + 31, cbp.getYCrd(s / 8) + 31);
    };
    const QImage before = cbp.grab().toImage();
    cbp.setSelection(sq("g1"));
    const QImage after = cbp.grab().toImage();
    for (const char* target : {"f3", "h3"})
        EXPECT_LT(centre(after, target).lightness(), centre(before, target).lightness()) << target;
    for (const char* other : {"g3", "e2", "e4"})
        EXPECT_EQ(centre(after, other), centre(before, other)) << other;
}

TEST_F(Drawing, FlippedBoardShowsBlackAtTheBottom) {
    cbp.setFlipped(true);
    const QImage img = cbp.grab().toImage();
    // The bottom left square is h8 when flipped: a black rook.
    const QColor c = img.pixelColor(2 + 31, 2 + 7 * 62 + 40);
    EXPECT_LT(c.lightness(), 60);
}

} // namespace
