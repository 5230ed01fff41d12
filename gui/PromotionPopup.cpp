/*
 * Asks for a promotion piece and waits for the answer inside choose(), by running a local event
 * loop while a popup of four buttons is shown. A click on a button, Escape or the popup being
 * hidden ends in finish(), which stores the answer and stops the loop. The loop pointer is set
 * only while an answer is awaited, so the first answer counts and later ones are ignored.
 */
#include "gui/PromotionPopup.hpp"

#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>

#include "chess/board/Piece.hpp"
#include "chess/board/Position.hpp"
#include "gui/ChessBoardPainter.hpp"

namespace gui {

using chess::Piece;

namespace {
// The index is also the answer choose() returns, from 0 for the queen to 3 for the knight, and
// matches its pieces array.
const char* const names[4] = {"Queen", "Rook", "Bishop", "Knight"};
}

PromotionPopup::PromotionPopup(ChessBoardPainter& b) : QWidget(&b, Qt::Popup | Qt::FramelessWindowHint), board(b) {
    setWindowTitle(QStringLiteral("Pawn Promotion"));
    setToolTip(QStringLiteral("Promote pawn to?"));
    setStyleSheet(
        QStringLiteral("QPushButton { background: #f7f4ec; border: 1px solid #8a8a8a; }"
                       "QPushButton:hover, QPushButton:focus { background: #d6e6fb; }"));
    for (int i = 0; i < 4; i++) {
        buttons[i] = new QPushButton(this);
        buttons[i]->setToolTip(QString::fromLatin1(names[i]));
        buttons[i]->setAccessibleName(QString::fromLatin1(names[i]));
        buttons[i]->setFlat(true);
        buttons[i]->setAutoFillBackground(true);
        connect(buttons[i], &QPushButton::clicked, this, [this, i] { pick(i); });
    }
    buttons[0]->setDefault(true);
}

std::optional<int> PromotionPopup::choose(int square, bool white) {
    const int s = std::max(24, board.getSqSize());
    const int x = chess::Position::getX(square), y = chess::Position::getY(square);
    const int left = board.getXCrd(x);
    const int top = board.getYCrd(y);
    // The column grows from the square towards the other side of the board.
    const bool down = top < board.height() / 2;
    // Upwards, the column's bottom edge meets the square's: with s 50 and top 350 it starts at 350
    // + 50 - 200 = 200 and ends at 400.
    const QPoint origin = board.mapToGlobal(QPoint(left, down ? top : top + s - 4 * s));
    const int pieces[4] = {Piece::WQUEEN, Piece::WROOK, Piece::WBISHOP, Piece::WKNIGHT};
    for (int i = 0; i < 4; i++) {
        // Relies on the black piece codes following the same order as the white ones.
        const int piece = white ? pieces[i] : pieces[i] + (Piece::BKING - Piece::WKING);
        const int at = down ? i : 3 - i; // the queen nearest the square
        buttons[i]->setIcon(QIcon(board.piecePixmap(piece, s)));
        buttons[i]->setIconSize(QSize(s, s));
        buttons[i]->setGeometry(0, at * s, s, s);
    }
    setFixedSize(s, 4 * s);
    move(origin);
    result.reset();
    QEventLoop local;
    loop = &local;
    show();
    raise();
    buttons[0]->setFocus();
    local.exec();
    // Must come before hide(): hideEvent() calls cancel(), and only a null loop keeps that from
    // replacing the chosen piece with none.
    loop = nullptr;
    hide();
    return result;
}

void PromotionPopup::pick(int index) { finish(index); }

void PromotionPopup::cancel() { finish(std::nullopt); }

void PromotionPopup::finish(std::optional<int> answer) {
    if (!loop)
        return;
    result = answer;
    QEventLoop* l = loop;
    loop = nullptr;
    l->quit();
}

void PromotionPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PromotionPopup::hideEvent(QHideEvent* event) {
    cancel(); // closed by a click outside it: no piece
    QWidget::hideEvent(event);
}

} // namespace gui
