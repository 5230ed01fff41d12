/*
 * Draws a strip chart from a stored list of optional scores. setScores copies the list and the
 * marked ply and only requests a repaint; paintEvent later rebuilds the whole picture from that
 * copy and the widget's current size.
 */
#include "gui/ScoreGraph.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace gui {

ScoreGraph::ScoreGraph(QWidget* parent) : QWidget(parent) {
    setFixedHeight(22);
    setToolTip(QStringLiteral("The score of each position from White's side, where it has been searched"));
}

void ScoreGraph::setScores(const std::vector<std::optional<int>>& whiteScores, int shownPly) {
    values = whiteScores;
    shown = shownPly;
    update();
}

void ScoreGraph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(250, 250, 250));
    p.setPen(QColor(190, 190, 190));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const int mid = height() / 2;
    p.drawLine(1, mid, width() - 2, mid);
    const int n = static_cast<int>(values.size());
    if (n == 0)
        return;
    // A single score has no interval to divide by, so its step is 0 and it is drawn at x = 2.
    const double dx = n > 1 ? (width() - 4.0) / (n - 1) : 0.0;
    const auto x = [&](int i) { return 2.0 + i * dx; };
    const auto y = [&](int v) {
        const int c = std::clamp(v, -limit, limit);
        // At height 22, mid is 11 and the scale 8 pixels: 500 gives y = 3, -500 gives 19, and 900
        // is clamped to 3.
        return mid - c * (height() / 2.0 - 3) / limit;
    };
    if (shown >= 0 && shown < n) {
        p.setPen(QColor(200, 120, 40));
        p.drawLine(QPointF(x(shown), 1), QPointF(x(shown), height() - 2));
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    QPainterPath path;
    bool open = false;
    for (int i = 0; i < n; i++) {
        if (!values[i]) {
            // The next score then starts with moveTo, so no line bridges the gap.
            open = false;
            continue;
        }
        const QPointF pt(x(i), y(*values[i]));
        if (open)
            path.lineTo(pt);
        else
            path.moveTo(pt);
        open = true;
        p.drawEllipse(pt, 1.5, 1.5);
    }
    p.drawPath(path);
}

} // namespace gui
