/*
 * Lays out the board panel, the evaluation bar and the banner by hand, as no layout manages this
 * widget's direct children. Each resize and each banner change ends in placeChildren(), which
 * derives every rectangle from one whole-pixel square size. The banner shows when its text is
 * non-empty and it is not held; a click hides the label alone and leaves that state as it is.
 */
#include "gui/BoardArea.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/ChessBoardPainter.hpp"
#include "gui/EvalBar.hpp"

namespace gui {

namespace {
constexpr int barWidth = 16;
constexpr int gap = 6;
constexpr int frame = 1;
} // namespace

BoardArea::BoardArea(QWidget* parent) : QWidget(parent) {
    boardPanel = new QFrame(this);
    boardPanel->setFrameStyle(QFrame::Box | QFrame::Plain);
    boardPanel->setLineWidth(frame);
    // A plain frame is drawn in the palette's WindowText colour, so this is what makes the line
    // black under any theme.
    QPalette pal = boardPanel->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    boardPanel->setPalette(pal);
    auto* boardLayout = new QVBoxLayout(boardPanel);
    boardLayout->setContentsMargins(0, 0, 0, 0); // inside the frame line
    cbp = new ChessBoardPainter(boardPanel);
    cbp->setPreferredSize(QSize(boardSize, boardSize));
    boardLayout->addWidget(cbp);

    bar = new EvalBar(this);

    bannerLabel = new QLabel(this);
    bannerLabel->setAlignment(Qt::AlignCenter);
    bannerLabel->setWordWrap(true);
    bannerLabel->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(25, 25, 30, 215); color: white; "
                       "font-weight: bold; padding: 6px; }"));
    bannerLabel->setToolTip(QStringLiteral("Click to hide"));
    bannerLabel->installEventFilter(this);
    bannerLabel->hide();

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// 16 + 6 + 500 + 2 = 524 wide and 502 high, the size at which placeChildren() arrives at 62-pixel
// squares.
QSize BoardArea::sizeHint() const { return {barWidth + gap + boardSize + 2 * frame, boardSize + 2 * frame}; }

QSize BoardArea::minimumSizeHint() const {
    return {barWidth + gap + minBoardSize + 2 * frame, minBoardSize + 2 * frame};
}

void BoardArea::setBanner(const QString& text) {
    bannerText = text;
    bannerLabel->setText(text);
    // Visibility is settled before placeChildren(), which skips a hidden banner.
    bannerLabel->setVisible(!text.isEmpty() && !bannerHeld);
    placeChildren();
    bannerLabel->raise();
}

void BoardArea::holdBanner(bool hold) {
    // Without this return, a repeated holdBanner(false) would bring back a banner that was clicked
    // away.
    if (hold == bannerHeld)
        return;
    bannerHeld = hold;
    bannerLabel->setVisible(!bannerText.isEmpty() && !bannerHeld);
    placeChildren();
}

void BoardArea::resizeEvent(QResizeEvent* event) {
    placeChildren();
    QWidget::resizeEvent(event);
}

bool BoardArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bannerLabel && event->type() == QEvent::MouseButtonPress) {
        bannerLabel->hide();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BoardArea::placeChildren() {
    // The board's inside is 8 squares plus the 2-pixel rim on each side,
    // so the frame lies right around the squares.
    const int room = std::min(width() - barWidth - gap, height()) - 2 * frame;
    // Rounds down to whole pixels: at 524 x 502 room is 500 and sq is 496 / 8 = 62; the remainder
    // becomes margin. At least 1, so a tiny widget never gives a zero or negative size.
    const int sq = std::max(1, (room - 4) / 8);
    const int inside = 8 * sq + 4;
    const int side = inside + 2 * frame;
    const int total = barWidth + gap + side;
    const int left = std::max(0, (width() - total) / 2);
    const int top = std::max(0, (height() - side) / 2);
    // Skips the frame and the rim, so the bar spans exactly the eight ranks.
    bar->setGeometry(left, top + frame + 2, barWidth, inside - 4);
    boardPanel->setGeometry(left + barWidth + gap, top, side, side);
    if (bannerLabel->isVisible()) {
        const int w = side - 2 * frame - 2 * sq / 2;
        // One line over the top rank where it fits: the font shrinks for a
        // long text before it wraps.
        QFont f = bannerLabel->font();
        int px = std::clamp(sq * 17 / 62, 11, 17);
        // Stops at the first size that fits on one line, the 16 covering the 6-pixel padding on
        // both sides and a little slack. If none fits, px ends at 11 and the text wraps.
        for (; px > 11; px--) {
            f.setPixelSize(px);
            if (QFontMetrics(f).horizontalAdvance(bannerText) <= w - 16)
                break;
        }
        f.setPixelSize(px);
        bannerLabel->setFont(f);
        // Asked only after setFont(), since the wrapped height depends on the font just chosen.
        const int hw = bannerLabel->heightForWidth(w);
        const int h = hw > 0 ? hw : QFontMetrics(f).height() + 12;
        bannerLabel->setGeometry(left + barWidth + gap + frame + sq / 2, top + frame + sq / 2, w, h);
    }
}

} // namespace gui
