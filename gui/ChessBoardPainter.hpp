// ChessBoardPainter: the board component of the main window.
//
// Shows a copy of a position, remembers one selected square and turns mouse
// gestures (click-click, or press-drag-release) into moves with no promotion
// piece; whose turn it is and which moves are legal in the game is the
// controller's business. The board is laid out in the widget's own area:
// eight squares a side, as large as fit after a 2-pixel rim, centred; x0/y0
// is the top left corner of a8 (h1 when flipped) and sqSize the side of a
// square, recomputed from the widget size before every paint and on resize.
// Squares are numbered a1 = 0 ... h8 = 63; -1 means no square.
//
// Beyond the gestures the widget draws what a player expects: coordinates
// along the edges, the last move (set by the controller, both squares in one
// colour), dots on the legal targets of the selected or dragged piece, a
// hint arrow, and a short slide of a piece to its new square (animateMove;
// the position is already the new one, only the drawing lags). Pieces are
// the chess glyphs of the embedded font resource :/gui/casefont.
//
// The board also keeps the analyst's marks of the position shown
// (BoardMarks: arrows and ringed squares, drawn half transparent over the
// pieces). The right button draws them itself, whatever the turn: a drag
// from one square to another toggles an arrow, a click toggles the square,
// the colour by the keys held at the press (BoardMarks::colourFor); each
// change is told by marksChanged, and the owner hands the marks of another
// position back with setMarks. Left clicks leave them alone.
// paintDiagram draws what a printed diagram shows: the position, its last
// move, the check and the marks, without the selection, the targets, a
// dragged or sliding piece or a hint.
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>

class QMouseEvent;
class QPainter;
class QVariantAnimation;

#include "chess/board/Move.hpp"
#include "chess/board/Position.hpp"
#include "gui/BoardMarks.hpp"

namespace gui {

class ChessBoardPainter : public QWidget {
    Q_OBJECT

public:
    explicit ChessBoardPainter(QWidget* parent = nullptr);

    // Show a copy of pos / turn the board; both repaint.
    void setPosition(const chess::Position& pos);
    const chess::Position& getPosition() const { return pos; }
    void setFlipped(bool flipped);
    bool isFlipped() const { return flipped; }

    // Highlight a square (-1: none); repaints only when the value changes.
    void setSelection(int square);
    int getSelection() const { return selectedSquare; }

    // The move to mark as the last one played (none: no mark); repaints.
    void setLastMove(std::optional<chess::Move> move);
    std::optional<chess::Move> getLastMove() const { return lastMove; }

    // The move to draw as an arrow (a hint), or none; repaints.
    void setHint(std::optional<chess::Move> move);
    std::optional<chess::Move> getHint() const { return hint; }

    // Slides the piece now on move.to from move.from in a fraction of a
    // second; nothing when animations are off. Call after setPosition.
    void animateMove(const chess::Move& move);
    void setAnimationEnabled(bool on) { animationOn = on; }
    bool animationEnabled() const { return animationOn; }
    bool isAnimating() const;

    // The marks of the position shown; setMarks repaints and does not
    // signal.
    void setMarks(const BoardMarks& marks);
    const BoardMarks& marks() const { return drawn; }

    // The board as a diagram, its a8 (h1 when flipped) corner at the
    // painter's origin, diagramSize() large (empty while the board has no
    // room for squares).
    void paintDiagram(QPainter& p);
    QSize diagramSize();

    // A picture of a piece drawn as on the board, size x size pixels.
    QPixmap piecePixmap(int piece, int size) const;

    // Gesture steps, fed by the window's mouse listeners with the square
    // under the pointer (-1 outside the board). A resulting move has the
    // origin and destination only.
    std::optional<chess::Move> mousePressed(int square);
    std::optional<chess::Move> mouseReleased(int square);
    void mouseDragged(int px, int py);

    // The square under a point of the widget, or -1.
    int eventToSquare(int px, int py) const;
    // Left / top pixel edge of file x / rank y.
    int getXCrd(int x) const { return x0 + sqSize * (flipped ? 7 - x : x); }
    int getYCrd(int y) const { return y0 + sqSize * (flipped ? y : 7 - y); }

    int getSqSize() const { return sqSize; }
    int getX0() const { return x0; }
    int getY0() const { return y0; }
    int getActiveSquare() const { return activeSquare; }
    bool isDragging() const { return dragging; }

    // The size the board asks for in a layout (it takes any size given).
    void setPreferredSize(QSize size) {
        preferredSize = size;
        updateGeometry();
    }
    QSize sizeHint() const override { return preferredSize; }

    // The family name of the embedded figurine font (loaded on first use).
    static QString chessFontFamily();

signals:
    // The marks drawn with the right button changed.
    void marksChanged(const std::vector<chess::GameTree::Mark>& arrows,
                      const std::vector<chess::GameTree::Mark>& squares);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void computeGeometry();
    bool ownPiece(int square) const;
    void drawPiece(QPainter& p, int piece, double cx, double cy) const;
    void drawPiece(QPainter& p, int piece, double cx, double cy, int size) const;
    // live: the widget itself, with what only the screen shows (selection,
    // targets, drag, slide, hint, the mark being drawn); else a diagram.
    void drawBoard(QPainter& p, bool live) const;
    void drawArrow(QPainter& p, int from, int to, const QColor& colour) const;
    void drawMarks(QPainter& p) const;

    chess::Position pos;
    bool flipped = false;
    int selectedSquare = -1;
    int activeSquare = -1;
    bool cancelSelection = false;
    bool dragging = false;
    int dragX = 0, dragY = 0;
    int x0 = 0, y0 = 0, sqSize = 0;
    std::optional<chess::Move> lastMove;
    std::optional<chess::Move> hint;
    bool animationOn = true;
    QVariantAnimation* animation = nullptr;
    chess::Move animated;
    double animationStep = 1.0; // 0 at the origin, 1 on the target
    BoardMarks drawn;
    int markFrom = -1; // the right button's press square while it is down
    int markOver = -1; // the square under the pointer meanwhile
    char markColour = 'G';
    QFont chessFont;
    QSize preferredSize{500, 500};
};

} // namespace gui
