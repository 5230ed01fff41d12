/*
 * Draws a chess position in a widget and turns pointer gestures into moves and marks. The setters
 * here store state and ask for a repaint; painting first recomputes the square size and offsets,
 * then drawBoard reads that state layer by layer, for the screen or for a printed diagram.
 * Left-button gestures arrive through mousePressed, mouseDragged and mouseReleased, called in that
 * order from outside, while the right button is handled by the widget's own event handlers and
 * ends in the marks. The coordinate getters and eventToSquare share x0, y0 and sqSize, so they
 * hold only once computeGeometry has run for the present size.
 */
#include "gui/ChessBoardPainter.hpp"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QTransform>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "chess/board/MoveGen.hpp"

// The resource initialiser lives in the global namespace; calling it keeps
// the font in a static link, where nothing else refers to its object file.
static void initCasefontResource() { Q_INIT_RESOURCE(casefont); }

namespace gui {

using chess::Move;
using chess::MoveGen;
using chess::MoveList;
using chess::Piece;
using chess::Position;

namespace {

const QColor lightColor(240, 217, 181);
const QColor darkColor(181, 136, 99);
// The fourth number is the opacity: this tint and the last-move one are laid over a square already
// filled, whose own colour has to show through.
const QColor selectionColor(20, 110, 220, 110);
const QColor lastMoveColor(205, 210, 60, 130);
// Dark enough to show on the dark squares as well as on the light ones.
const QColor targetColor(30, 45, 20, 115);
// Coordinates: a dark brown on light squares, cream on dark ones.
const QColor coordOnLight(120, 80, 45);
const QColor coordOnDark(252, 243, 226);
const QColor hintColor(30, 150, 60, 170);
const QColor whiteFill(250, 250, 246);
const QColor blackFill(28, 28, 28);
const QColor checkColor(230, 30, 30);
const QColor hoverColor(255, 255, 255, 170);

// The analyst's marks by colour letter; see-through, so that the pieces
// under an arrow stay readable.
QColor markColor(char colour) {
    // Any letter other than R, Y and B, 'G' included, comes out green, so an unknown letter still
    // draws a mark.
    switch (colour) {
    case 'R': return QColor(200, 30, 30, 165);
    case 'Y': return QColor(230, 170, 0, 175);
    case 'B': return QColor(20, 80, 200, 165);
    default: return QColor(20, 140, 40, 165);
    }
}

// One glyph as a path of unit height, centred horizontally on 0 and placed on
// a common baseline so that the king's box is centred vertically on 0; the
// shorter pieces then stand on the same ground line as on a real board.
struct GlyphPaths {
    // King height the paths were scaled for; it starts at 0, so the first request for a positive
    // height builds them.
    double pixelSize = 0;
    // Index 0 to 5 follows Unicode: king, queen, rook, bishop, knight, pawn. drawPiece computes
    // its index from the piece constants, which have to keep the same order.
    std::array<QPainterPath, 6> solid;   // U+265A.. filled shapes
    std::array<QPainterPath, 6> outline; // U+2654.. contour shapes
    std::array<QPainterPath, 6> body;    // solid shapes with their holes filled
};

QPainterPath glyphPath(const QFont& font, char16_t code) {
    QPainterPath path;
    path.addText(0, 0, font, QString(QChar(code)));
    return path;
}

// The paths for pieces whose king is `height` pixels tall; the font is laid
// out once at a large size and scaled, so every board size gets the same shape.
const GlyphPaths& glyphs(const QFont& baseFont, double height) {
    // One entry shared by all boards and pixmaps: asking for another height overwrites the paths
    // behind references handed out earlier. The font is not part of the key, so callers must all
    // pass the same face.
    static GlyphPaths cache;
    if (cache.pixelSize == height)
        return cache;
    QFont font(baseFont);
    font.setPixelSize(200);
    const QRectF king = glyphPath(font, 0x265A).boundingRect();
    const double scale = height / king.height();
    // Text is laid out on baseline 0 and rises to negative y. A king box from -150 to 0 has its
    // centre at -75, so dy is 75; for a height of 40 the scale 40/150 then makes it span -20 to
    // 20.
    const double dy = -king.center().y();
    for (int k = 0; k < 6; k++) {
        const QPainterPath solid = glyphPath(font, static_cast<char16_t>(0x265A + k));
        const QPainterPath outline = glyphPath(font, static_cast<char16_t>(0x2654 + k));
        QTransform t;
        // QTransform applies the operation added last first: points are shifted in font units,
        // then scaled. Swapping the two calls would need offsets in scaled units.
        t.scale(scale, scale);
        t.translate(-solid.boundingRect().center().x(), dy);
        cache.solid[k] = t.map(solid);
        // Mapped with the solid glyph's transform, not centred on its own box, so that contour and
        // silhouette stay in register.
        cache.outline[k] = t.map(outline);
        // Each contour of the solid glyph filled on its own: the union is the
        // silhouette without the holes that draw the inner lines.
        QPainterPath body;
        // Taken from the path already scaled, so the body needs no transform of its own. Uniting
        // the polygons is the costly part, which the cache keeps out of ordinary repaints.
        for (const QPolygonF& poly : cache.solid[k].toSubpathPolygons()) {
            QPainterPath part;
            part.addPolygon(poly);
            part.closeSubpath();
            body = body.united(part);
        }
        cache.body[k] = body;
    }
    cache.pixelSize = height;
    return cache;
}

} // namespace

QString ChessBoardPainter::chessFontFamily() {
    // Initialised once; if the lambda throws, the static stays unset and the next call tries to
    // load again.
    static const QString family = [] {
        initCasefontResource();
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/gui/casefont"));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            throw std::runtime_error("cannot load the font resource gui/casefont");
        return families.first();
    }();
    return family;
}

ChessBoardPainter::ChessBoardPainter(QWidget* parent) : QWidget(parent), chessFont(chessFontFamily()) {
    // 68 pixels less 4 for the rim leave 64, so a board at its minimum size still has squares of 8
    // pixels.
    setMinimumSize(8 * 8 + 4, 8 * 8 + 4);
}

// Replaces only the position. Selection, gesture, last move, hint, marks and a running slide stay,
// so the caller has to update those that belong to the old position.
void ChessBoardPainter::setPosition(const Position& newPos) {
    pos = newPos;
    update();
}

void ChessBoardPainter::setFlipped(bool f) {
    flipped = f;
    update();
}

void ChessBoardPainter::setSelection(int square) {
    if (square != selectedSquare) {
        selectedSquare = square;
        update();
    }
}

void ChessBoardPainter::setLastMove(std::optional<Move> move) {
    lastMove = move;
    update();
}

void ChessBoardPainter::setHint(std::optional<Move> move) {
    if (hint == move)
        return;
    hint = move;
    update();
}

bool ChessBoardPainter::isAnimating() const { return animation && animation->state() == QAbstractAnimation::Running; }

void ChessBoardPainter::animateMove(const Move& move) {
    if (!animationOn || move.from < 0 || move.to < 0 || !isVisible())
        return;
    if (!animation) {
        // Made on the first slide and reused; as a child of the widget it is deleted with it.
        animation = new QVariantAnimation(this);
        animation->setDuration(160);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            animationStep = v.toDouble();
            update();
        });
        connect(animation, &QVariantAnimation::finished, this, [this] {
            // At 1 drawBoard no longer treats the piece as sliding and draws it on its square with
            // the others.
            animationStep = 1.0;
            update();
        });
    }
    // start() does nothing on an animation that is running, so a slide still under way is stopped
    // first. The new move and step 0 are set before the restart.
    animation->stop();
    animated = move;
    animationStep = 0.0;
    animation->start();
}

QPixmap ChessBoardPainter::piecePixmap(int piece, int size) const {
    const qreal dpr = devicePixelRatioF();
    // size is in logical pixels: 40 at a device ratio of 2 gives an 80-pixel image. The ratio is
    // set before the painter is opened, so drawing below still counts in logical units.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    drawPiece(p, piece, size / 2.0, size / 2.0, size);
    return pm;
}

bool ChessBoardPainter::ownPiece(int square) const {
    const int p = pos.getPiece(square);
    return p != Piece::EMPTY && Piece::isWhite(p) == pos.isWhiteMove();
}

// Starts a gesture or finishes a click-click move. With nothing selected only a piece of the side
// to move can be picked up. With a selection, another own piece takes over, and any other square
// completes the move at once: e2 (12) selected and e4 (28) pressed returns 12 to 28.
std::optional<Move> ChessBoardPainter::mousePressed(int square) {
    if (square < 0)
        return std::nullopt;
    cancelSelection = false;
    // After a move the selection rests on its destination, whose piece no longer belongs to the
    // side to move; pressing it must not pick it up.
    if (selectedSquare >= 0 && square == selectedSquare && !ownPiece(square))
        return std::nullopt;
    if (selectedSquare < 0 && !ownPiece(square))
        return std::nullopt;
    activeSquare = square;
    dragging = false;
    dragX = dragY = -1;
    if (selectedSquare >= 0) {
        if (square == selectedSquare) {
            // Second press on the selected piece: letting go on the same square then leaves it
            // unselected, while dragging it elsewhere still makes a move.
            cancelSelection = true;
        } else if (!ownPiece(square)) {
            Move m(selectedSquare, square, Piece::EMPTY);
            // Without an active square the release that follows this press is ignored; otherwise
            // it could yield a second move.
            activeSquare = -1;
            setSelection(square);
            return m;
        }
    }
    setSelection(-1);
    return std::nullopt;
}

// Ends the gesture begun by mousePressed. Released on another square it gives a move, on the same
// one it selects the piece. Off the board the square is -1, so the move returned has destination
// -1 and the caller must match it against the legal moves.
std::optional<Move> ChessBoardPainter::mouseReleased(int square) {
    if (activeSquare < 0)
        return std::nullopt;
    std::optional<Move> m;
    if (square != activeSquare) {
        m = Move(activeSquare, square, Piece::EMPTY);
        setSelection(square);
    } else if (!cancelSelection) {
        setSelection(square);
    }
    // dragging stays set until the next press; drawBoard shows a drag only while there is an
    // active square.
    activeSquare = -1;
    // setSelection may have seen no change, yet the dragged piece has to return to its square.
    update();
    return m;
}

void ChessBoardPainter::mouseDragged(int px, int py) {
    if (!dragging || px != dragX || py != dragY) {
        dragging = true;
        dragX = px;
        dragY = py;
        update();
    }
}

int ChessBoardPainter::eventToSquare(int px, int py) const {
    // Tested before dividing because integer division truncates towards zero: a point one pixel
    // left of the board would otherwise count as the first file. The size test also prevents a
    // division by zero.
    if (px < x0 || py < y0 || sqSize <= 0)
        return -1;
    // With x0 = y0 = 10 and sqSize 60, the point (135, 400) gives x = 125 / 60 = 2 and y = 7 - 390
    // / 60 = 1, that is c2, or f7 when flipped.
    int x = (px - x0) / sqSize;
    int y = 7 - (py - y0) / sqSize;
    if (x < 0 || x > 7 || y < 0 || y > 7)
        return -1;
    if (flipped) {
        x = 7 - x;
        y = 7 - y;
    }
    return Position::getSquare(x, y);
}

void ChessBoardPainter::computeGeometry() {
    // Whole pixels only; the remainder goes to the margins. A 500 x 520 widget gets squares of 62,
    // x0 = 2 and y0 = 12. A shorter side below 12 pixels gives 0, on which the paint functions
    // draw nothing.
    sqSize = (std::min(width(), height()) - 4) / 8;
    x0 = (width() - 8 * sqSize) / 2;
    y0 = (height() - 8 * sqSize) / 2;
}

void ChessBoardPainter::resizeEvent(QResizeEvent* event) {
    computeGeometry();
    QWidget::resizeEvent(event);
}

void ChessBoardPainter::drawPiece(QPainter& p, int piece, double cx, double cy) const {
    drawPiece(p, piece, cx, cy, sqSize);
}

void ChessBoardPainter::drawPiece(QPainter& p, int piece, double cx, double cy, int size) const {
    const GlyphPaths& g = glyphs(chessFont, size * 0.80);
    const int k = Piece::makeWhite(piece) - Piece::WKING;
    // The font's strokes are thin for a board; a narrow pen of the contour
    // colour makes the pieces read well at every size.
    const QPen pen(blackFill, std::max(0.8, size / 45.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.save();
    p.translate(cx, cy);
    // Every piece stands on a light silhouette, so the inner lines of the
    // glyphs show light on both colours instead of the square beneath.
    p.setPen(Qt::NoPen);
    p.setBrush(whiteFill);
    p.drawPath(g.body[k]);
    if (Piece::isWhite(piece)) {
        // The contour glyph has stroke width of its own, so White's pen is thinner: at size 60 it
        // is 0.8 against 1.33 for Black.
        p.setPen(QPen(blackFill, pen.widthF() * 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(blackFill);
        p.drawPath(g.outline[k]);
    } else {
        p.setPen(pen);
        p.setBrush(blackFill);
        // The holes in the solid glyph let the light silhouette through as inner lines.
        p.drawPath(g.solid[k]);
    }
    p.restore();
}

void ChessBoardPainter::drawArrow(QPainter& p, int from, int to, const QColor& colour) const {
    // Equal squares would make the length 0 and the division below meaningless.
    if (from < 0 || to < 0 || from == to)
        return;
    const QPointF a(getXCrd(Position::getX(from)) + sqSize / 2.0, getYCrd(Position::getY(from)) + sqSize / 2.0);
    const QPointF b(getXCrd(Position::getX(to)) + sqSize / 2.0, getYCrd(Position::getY(to)) + sqSize / 2.0);
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len = std::hypot(dx, dy);
    const double ux = dx / len, uy = dy / len;
    const double head = sqSize * 0.42, halfHead = sqSize * 0.26, halfShaft = sqSize * 0.09;
    // From the middle of the origin square to the tip near the target's middle.
    const QPointF tip(b.x() - ux * sqSize * 0.12, b.y() - uy * sqSize * 0.12);
    // Along the line, with squares of 100 and an arrow three files long, the centres are 300
    // apart: the shaft starts at 20, the head at 246 and the tip is at 288. Even between
    // neighbouring squares 26 pixels of shaft remain.
    const QPointF base(tip.x() - ux * head, tip.y() - uy * head);
    const QPointF n(-uy, ux);
    const QPointF start(a.x() + ux * sqSize * 0.2, a.y() + uy * sqSize * 0.2);
    QPolygonF arrow;
    arrow << start + n * halfShaft << base + n * halfShaft << base + n * halfHead << tip << base - n * halfHead
          << base - n * halfShaft << start - n * halfShaft;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(arrow);
}

void ChessBoardPainter::drawMarks(QPainter& p) const {
    for (const BoardMarks::Mark& m : drawn.squares) {
        const double w = std::max(2.0, sqSize / 12.0);
        const QRectF r(getXCrd(Position::getX(m.from)), getYCrd(Position::getY(m.from)), sqSize, sqSize);
        p.setPen(QPen(markColor(m.colour), w));
        p.setBrush(Qt::NoBrush);
        // The pen straddles the ellipse, so the inset is half its width plus one: at sqSize 60 the
        // pen is 5 wide and the ring's outer edge stays a pixel inside the square.
        p.drawEllipse(r.adjusted(w / 2 + 1, w / 2 + 1, -w / 2 - 1, -w / 2 - 1));
    }
    for (const BoardMarks::Mark& m : drawn.arrows)
        drawArrow(p, m.from, m.to, markColor(m.colour));
}

void ChessBoardPainter::setMarks(const BoardMarks& marks) {
    // Also ends the round trip when a listener of marksChanged hands the same marks back.
    if (marks == drawn)
        return;
    drawn = marks;
    update();
}

QSize ChessBoardPainter::diagramSize() {
    computeGeometry();
    return sqSize > 0 ? QSize(8 * sqSize, 8 * sqSize) : QSize();
}

void ChessBoardPainter::paintDiagram(QPainter& p) {
    computeGeometry();
    if (sqSize <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The coordinate getters add x0 and y0; this cancels them, putting the board's corner at the
    // caller's origin.
    p.translate(-x0, -y0);
    drawBoard(p, false);
    p.restore();
}

void ChessBoardPainter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pt = event->position().toPoint();
    // A press off the board stores -1, and the move and release handlers then leave the gesture to
    // the base class.
    markFrom = eventToSquare(pt.x(), pt.y());
    markOver = markFrom;
    markColour = BoardMarks::colourFor(event->modifiers());
    event->accept();
}

void ChessBoardPainter::mouseMoveEvent(QMouseEvent* event) {
    // A move event reports no single button, so the held ones are tested.
    if (markFrom < 0 || !(event->buttons() & Qt::RightButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint pt = event->position().toPoint();
    const int over = eventToSquare(pt.x(), pt.y());
    if (over != markOver) {
        markOver = over;
        update();
    }
}

void ChessBoardPainter::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton || markFrom < 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint pt = event->position().toPoint();
    const int to = eventToSquare(pt.x(), pt.y());
    const int from = markFrom;
    // Cleared before the off-board return, so that the preview arrow goes in either case.
    markFrom = markOver = -1;
    update();
    // Let go off the board: nothing drawn.
    if (to < 0)
        return;
    drawn.toggle(BoardMarks::Mark{markColour, static_cast<uint8_t>(from), static_cast<uint8_t>(to)});
    // The signal passes references to the stored lists, so a directly connected slot that calls
    // setMarks changes what it is reading.
    emit marksChanged(drawn.arrows, drawn.squares);
}

void ChessBoardPainter::paintEvent(QPaintEvent*) {
    computeGeometry();
    if (sqSize <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    drawBoard(p, true);
}

// Later layers cover earlier ones: squares, coordinates, check glow, pieces, marks, then for the
// screen alone the arrow being drawn, hint, targets and the dragged piece. pos is only read, and
// x0, y0 and sqSize must be current.
void ChessBoardPainter::drawBoard(QPainter& p, bool live) const {

    // Squares, last move, selection.
    for (int sq = 0; sq < 64; sq++) {
        const int x = Position::getX(sq), y = Position::getY(sq);
        const QRect r(getXCrd(x), getYCrd(y), sqSize, sqSize);
        p.fillRect(r, Position::darkSquare(x, y) ? darkColor : lightColor);
        if (lastMove && (sq == lastMove->from || sq == lastMove->to))
            p.fillRect(r, lastMoveColor);
        if (live && sq == selectedSquare)
            p.fillRect(r, selectionColor);
    }

    // Coordinates inside the edge squares, in the other square colour.
    QFont coordFont(chessFont);
    coordFont.setPixelSize(std::max(7, sqSize / 5));
    coordFont.setBold(true);
    p.setFont(coordFont);
    const int pad = std::max(1, sqSize / 20);
    for (int i = 0; i < 8; i++) {
        // The bottom row is rank 8 and the left column the h-file when flipped.
        const int fileY = flipped ? 7 : 0;
        const QRect fr(getXCrd(i), getYCrd(fileY), sqSize, sqSize);
        p.setPen(Position::darkSquare(i, fileY) ? coordOnDark : coordOnLight);
        p.drawText(fr.adjusted(pad, pad, -pad, -pad), Qt::AlignRight | Qt::AlignBottom, QString(QChar('a' + i)));
        const int rankX = flipped ? 7 : 0;
        const QRect rr(getXCrd(rankX), getYCrd(i), sqSize, sqSize);
        p.setPen(Position::darkSquare(rankX, i) ? coordOnDark : coordOnLight);
        p.drawText(rr.adjusted(pad, pad, -pad, -pad), Qt::AlignLeft | Qt::AlignTop, QString(QChar('1' + i)));
    }

    // A king in check gets a red glow.
    if (MoveGen::inCheck(pos)) {
        const int k = pos.getKingSq(pos.isWhiteMove());
        const QRectF r(getXCrd(Position::getX(k)), getYCrd(Position::getY(k)), sqSize, sqSize);
        // A radius of 0.6 squares leaves some red at the middle of each edge (0.5 away) and none
        // in the corners (0.71 away).
        QRadialGradient grad(r.center(), sqSize * 0.6);
        grad.setColorAt(0.0, checkColor);
        grad.setColorAt(0.45, QColor(checkColor.red(), checkColor.green(), checkColor.blue(), 160));
        grad.setColorAt(1.0, QColor(checkColor.red(), checkColor.green(), checkColor.blue(), 0));
        p.fillRect(r, grad);
    }

    const bool dragShown = live && dragging && activeSquare >= 0;
    // setPosition does not stop a slide, so the target may be empty by now; then nothing slides.
    const bool sliding = live && animationStep < 1.0 && animated.to >= 0 && pos.getPiece(animated.to) != Piece::EMPTY;
    for (int sq = 0; sq < 64; sq++) {
        const int piece = pos.getPiece(sq);
        // The dragged and the sliding piece are drawn separately below and would otherwise appear
        // twice.
        if (piece == Piece::EMPTY || (dragShown && sq == activeSquare) || (sliding && sq == animated.to))
            continue;
        drawPiece(p, piece, getXCrd(Position::getX(sq)) + sqSize / 2.0, getYCrd(Position::getY(sq)) + sqSize / 2.0);
    }
    if (sliding) {
        const double fx = getXCrd(Position::getX(animated.from)), fy = getYCrd(Position::getY(animated.from));
        const double tx = getXCrd(Position::getX(animated.to)), ty = getYCrd(Position::getY(animated.to));
        // Halfway from e2 to e4 with squares of 60, the top edge is between 360 and 240, at 300
        // below y0. The piece is looked up on the target, so a promoted pawn slides as its new
        // piece.
        drawPiece(p, pos.getPiece(animated.to), fx + (tx - fx) * animationStep + sqSize / 2.0,
                  fy + (ty - fy) * animationStep + sqSize / 2.0);
    }
    drawMarks(p);
    if (!live)
        return;
    if (markFrom >= 0 && markOver >= 0 && markOver != markFrom)
        drawArrow(p, markFrom, markOver, markColor(markColour));
    if (hint)
        drawArrow(p, hint->from, hint->to, hintColor);

    // Legal targets of the piece being moved: a dot on an empty square, a
    // ring on a capture.
    const int from = activeSquare >= 0 ? activeSquare : selectedSquare;
    // The piece held takes precedence over the selection. ownPiece also keeps dots off a selection
    // resting on the move just made.
    if (from >= 0 && ownPiece(from)) {
        Position tmp(pos);
        const MoveList moves = MoveGen::legalMoves(tmp);
        p.setPen(Qt::NoPen);
        p.setBrush(targetColor);
        bool marked[64] = {};
        for (const Move& m : moves) {
            if (m.from != from || marked[m.to]) // four promotions share a target
                continue;
            marked[m.to] = true;
            const QPointF c(getXCrd(Position::getX(m.to)) + sqSize / 2.0, getYCrd(Position::getY(m.to)) + sqSize / 2.0);
            // An en passant capture lands on an empty square and so gets the dot.
            if (pos.getPiece(m.to) == Piece::EMPTY) {
                p.drawEllipse(c, sqSize * 0.15, sqSize * 0.15);
            } else {
                QPainterPath ring;
                ring.addRect(QRectF(c.x() - sqSize / 2.0, c.y() - sqSize / 2.0, sqSize, sqSize));
                // Under the path's default odd-even rule the circle is cut out of the square,
                // leaving the four corners filled.
                ring.addEllipse(c, sqSize * 0.5, sqSize * 0.5);
                p.drawPath(ring);
            }
        }
    }

    if (dragShown && dragX >= 0 && dragY >= 0) {
        // Frame the square the piece would land on.
        const int over = eventToSquare(dragX, dragY);
        if (over >= 0) {
            const double w = std::max(2, sqSize / 16);
            p.setPen(QPen(hoverColor, w));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(getXCrd(Position::getX(over)), getYCrd(Position::getY(over)), sqSize, sqSize)
                           .adjusted(w / 2, w / 2, -w / 2, -w / 2));
        }
        // Centred on the pointer and drawn last, so it lies above everything; off the board it is
        // still shown, without a frame.
        drawPiece(p, pos.getPiece(activeSquare), dragX, dragY);
    }
}

} // namespace gui
