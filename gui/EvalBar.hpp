// EvalBar: a narrow bar beside the board showing the engine's latest score,
// white's share growing from the bottom (from the top when the board is
// flipped), half and half for an even game or no score.
//
// The score is kept from white's side, in centipawns or as a mate distance
// (positive: white mates). The share follows a logistic curve, so a pawn or
// two moves the bar visibly and a won game fills it. Event thread only.
#pragma once

#include <QWidget>

namespace gui {

class EvalBar : public QWidget {
    Q_OBJECT

public:
    explicit EvalBar(QWidget* parent = nullptr);

    // A score from white's side; mate: `value` is the distance in moves.
    void setScore(int value, bool mate);
    void clear();
    void setFlipped(bool flipped);

    bool hasScore() const { return valid; }
    // White's share of the bar, 0 to 1.
    double whiteShare() const;
    // "+0.35", "-1.20", "M3", "-M2"; empty without a score.
    QString scoreText() const;

    QSize sizeHint() const override { return {18, 200}; }
    QSize minimumSizeHint() const override { return {12, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool valid = false;
    bool isMate = false;
    int score = 0;
    bool flipped = false;
};

} // namespace gui
