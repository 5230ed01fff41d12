/*
 * Draws the scores as a line over the plies and turns clicks back into plies. setScores stores the
 * values and the shown ply and schedules a repaint; paintEvent then takes its points from runs,
 * which places them with xOf and yOf. A click goes the other way through plyAt, the inverse of
 * xOf, and leaves as plyClicked; the widget does not move its own marker, which changes through
 * setScores.
 */
#include "gui/ScoreGraph.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace gui {

ScoreGraph::ScoreGraph(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::PointingHandCursor);
    setToolTip(
        QStringLiteral("The score of each position from White's side, where it has been searched; click to go "
                       "to that move"));
}

QSize ScoreGraph::sizeHint() const { return {300, 120}; }

QSize ScoreGraph::minimumSizeHint() const { return {120, 40}; }

void ScoreGraph::setScores(const std::vector<std::optional<int>>& whiteScores, int shownPly) {
    values = whiteScores;
    shown = shownPly;
    update();
}

void ScoreGraph::clear() { setScores({}, -1); }

double ScoreGraph::xOf(int ply) const {
    const int n = static_cast<int>(values.size());
    const double span = width() - 2.0 * margin;
    // At width 300 with 5 plies the span is 294, so ply 2 lies at 3 + 2 * 294 / 4 = 150. A single
    // ply sits in the middle, which also avoids dividing by zero.
    return n > 1 ? margin + ply * span / (n - 1) : width() / 2.0;
}

int ScoreGraph::plyAt(double x) const {
    const int n = static_cast<int>(values.size());
    if (n == 0)
        return -1;
    if (n == 1)
        return 0;
    const double span = width() - 2.0 * margin;
    const int ply = static_cast<int>(std::lround((x - margin) * (n - 1) / span));
    // Rounding picks the nearest ply, and the clamp lets clicks in the margins reach the first or
    // last one.
    return std::clamp(ply, 0, n - 1);
}

double ScoreGraph::yOf(int whiteScore) const {
    const double mid = height() / 2.0;
    // Pixel y grows downwards, hence the subtraction: at height 120 a score of 500 or more gives
    // 60 - 57 = 3, and -500 or less gives 117.
    return mid - std::clamp(whiteScore, -limit, limit) * (mid - margin) / limit;
}

std::vector<std::vector<QPointF>> ScoreGraph::runs() const {
    std::vector<std::vector<QPointF>> out;
    bool open = false;
    for (int i = 0; i < static_cast<int>(values.size()); i++) {
        if (!values[i]) {
            open = false;
            continue;
        }
        // A new run is started only when a score arrives, so no run is ever empty and paintEvent
        // may use front and back freely.
        if (!open)
            out.emplace_back();
        out.back().emplace_back(xOf(i), yOf(*values[i]));
        open = true;
    }
    return out;
}

void ScoreGraph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(250, 250, 250));
    const double mid = height() / 2.0;
    // A pawn's lines either side of the middle, for scale.
    p.setPen(QColor(232, 232, 232));
    for (const int pawns : {-300, -100, 100, 300})
        p.drawLine(QPointF(1, yOf(pawns)), QPointF(width() - 2, yOf(pawns)));
    p.setPen(QColor(170, 170, 170));
    p.drawLine(QPointF(1, mid), QPointF(width() - 2, mid));
    p.setPen(QColor(190, 190, 190));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const int n = static_cast<int>(values.size());
    // The upright marker is drawn before the curve and appears even for a ply without a score; the
    // dot at the end needs one.
    if (shown >= 0 && shown < n) {
        p.setPen(QPen(QColor(200, 120, 40), 1.5));
        p.drawLine(QPointF(xOf(shown), 1), QPointF(xOf(shown), height() - 2));
    }
    p.setRenderHint(QPainter::Antialiasing);
    for (const std::vector<QPointF>& run : runs()) {
        // The area between the line and the middle, so the side ahead shows
        // at a glance; a run of one point is a dot.
        QPainterPath area;
        area.moveTo(run.front().x(), mid);
        for (const QPointF& pt : run)
            area.lineTo(pt);
        area.lineTo(run.back().x(), mid);
        area.closeSubpath();
        p.fillPath(area, QColor(120, 120, 120, 60));
        p.setPen(QPen(QColor(40, 40, 40), 1.5));
        if (run.size() == 1) {
            p.setBrush(QColor(40, 40, 40));
            p.drawEllipse(run.front(), 2.0, 2.0);
            p.setBrush(Qt::NoBrush);
        } else {
            p.drawPolyline(run.data(), static_cast<int>(run.size()));
        }
    }
    if (shown >= 0 && shown < n && values[shown]) {
        p.setPen(QPen(QColor(200, 120, 40), 1.5));
        p.setBrush(QColor(200, 120, 40));
        p.drawEllipse(QPointF(xOf(shown), yOf(*values[shown])), 3.0, 3.0);
    }
}

void ScoreGraph::mousePressEvent(QMouseEvent* event) {
    const int ply = plyAt(event->position().x());
    // Other buttons, and clicks on an empty graph (ply -1), go to the base class.
    if (event->button() == Qt::LeftButton && ply >= 0)
        emit plyClicked(ply);
    else
        QWidget::mousePressEvent(event);
}

} // namespace gui
