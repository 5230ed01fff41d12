// ScoreGraph: the score of each position of the game, from White's side,
// as a line over the plies: above the middle White stands better, below
// Black; scores are drawn up to +-5 pawns. Only positions that have been
// searched are drawn: a position never searched leaves a gap in the line,
// never a point at 0.00. The ply looked at is marked, and a click goes to
// the ply under the pointer.
//
// Data: the scores ply by ply (index 0 the start position, none where
// unknown) and the ply shown; the plies are spread evenly over the width,
// so the mapping from x to ply and back is the same arithmetic for painting
// and for clicks (plyAt, xOf). Event thread only.
#pragma once

#include <QPointF>
#include <QWidget>

#include <optional>
#include <vector>

namespace gui {

class ScoreGraph : public QWidget {
    Q_OBJECT

public:
    explicit ScoreGraph(QWidget* parent = nullptr);

    void setScores(const std::vector<std::optional<int>>& whiteScores, int shownPly);
    void clear();
    const std::vector<std::optional<int>>& scores() const { return values; }
    int shownPly() const { return shown; }

    // The ply nearest to x (-1 when there is none), and the x of a ply.
    int plyAt(double x) const;
    double xOf(int ply) const;
    // The points the line is drawn through, one run per stretch of known
    // scores: a missing score ends a run.
    std::vector<std::vector<QPointF>> runs() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int limit = 500; // centipawns at the top and bottom edge
    static constexpr int margin = 3;  // pixels left free inside the frame

signals:
    void plyClicked(int ply);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    double yOf(int whiteScore) const;

    std::vector<std::optional<int>> values;
    int shown = -1;
};

} // namespace gui
