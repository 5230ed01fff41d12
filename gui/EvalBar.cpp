#include "gui/EvalBar.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace gui {

EvalBar::EvalBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setToolTip(QStringLiteral("The computer's evaluation, from White's side"));
}

void EvalBar::setScore(int value, bool mate) {
    valid = true;
    isMate = mate;
    score = value;
    setToolTip(QStringLiteral("The computer's evaluation, from White's side: %1").arg(scoreText()));
    update();
}

void EvalBar::clear() {
    valid = false;
    setToolTip(QStringLiteral("The computer's evaluation, from White's side"));
    update();
}

void EvalBar::setFlipped(bool f) {
    flipped = f;
    update();
}

double EvalBar::whiteShare() const {
    if (!valid)
        return 0.5;
    if (isMate)
        return score > 0 ? 1.0 : (score < 0 ? 0.0 : 0.5);
    // About 0.73 for a pawn and a half up; never quite full without a mate.
    const double share = 1.0 / (1.0 + std::exp(-score / 150.0));
    return std::clamp(share, 0.03, 0.97);
}

QString EvalBar::scoreText() const {
    if (!valid)
        return {};
    if (isMate)
        return (score < 0 ? QStringLiteral("-M%1") : QStringLiteral("M%1")).arg(std::abs(score));
    return QStringLiteral("%1%2").arg(score >= 0 ? "+" : "").arg(score / 100.0, 0, 'f', 2);
}

void EvalBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A dark outline, so that White's part stands out from a light window.
    p.fillRect(rect(), QColor(60, 60, 60));
    const QRect r = rect().adjusted(1, 1, -1, -1);
    p.fillRect(r, QColor(45, 45, 45));
    const int whiteHeight = static_cast<int>(std::lround(whiteShare() * r.height()));
    const QRect w = flipped ? QRect(r.left(), r.top(), r.width(), whiteHeight)
                            : QRect(r.left(), r.bottom() + 1 - whiteHeight, r.width(), whiteHeight);
    p.fillRect(w, QColor(250, 250, 246));
    // A mark at the middle, where the game is even.
    p.fillRect(QRect(r.left(), r.top() + r.height() / 2, r.width(), 1), QColor(200, 60, 60));
}

} // namespace gui
