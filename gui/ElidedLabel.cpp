/*
 * Wraps and elides the label's text itself instead of leaving it to QLabel. Each paint asks
 * shownLines() for the lines at the current width, and that same pass updates isElided and the
 * tooltip. So elided() tells the state as of the last layout, not of a text set since.
 */
#include "gui/ElidedLabel.hpp"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace gui {

ElidedLabel::ElidedLabel(int lines, QWidget* parent) : QLabel(parent), maxLines(lines) {
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The height comes from the font in use here; whoever sets another font must fix the height
    // again, as GameHeaderBar does.
    setFixedHeight(fontMetrics().lineSpacing() * lines + 2);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void ElidedLabel::setPlainToolTip(const QString& tip) {
    plainTip = tip;
    setToolTip(isElided ? text() : plainTip);
}

QStringList ElidedLabel::shownLines() {
    const QString full = text();
    const QFontMetrics fm(font());
    const int width = std::max(1, contentsRect().width());
    QTextLayout layout(full, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int lastStart = 0;
    bool more = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // One line beyond maxLines is laid out just to learn that text is left over. With maxLines
        // 1 and text for two lines, the second pass sets more and stores nothing.
        if (lines.size() == maxLines) {
            more = true;
            break;
        }
        lastStart = line.textStart();
        lines.push_back(full.mid(lastStart, line.textLength()));
    }
    layout.endLayout();
    // Elision starts from lastStart, not from the leftover text, so the last line keeps its own
    // words.
    if (more && !lines.isEmpty()) {
        // The last line's room holds the rest of the text, cut at a glyph.
        lines.back() = fm.elidedText(full.mid(lastStart).simplified(), Qt::ElideRight, width);
    }
    if (more != isElided) {
        isElided = more;
        setToolTip(isElided ? full : plainTip);
    }
    return lines;
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = contentsRect();
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.setFont(font());
    const QFontMetrics fm(font());
    int y = r.top();
    for (const QString& line : shownLines()) {
        painter.drawText(QRect(r.left(), y, r.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignTop, line);
        y += fm.lineSpacing();
    }
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    update();
}

} // namespace gui
