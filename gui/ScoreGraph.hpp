// ScoreGraph: the score of each position of the game, from White's side,
// as a line over the plies: above the middle White stands better, below
// Black; scores are drawn up to +-5 pawns. Positions never searched leave
// a gap. The ply looked at is marked. Event thread only.
#pragma once

#include <QWidget>

#include <optional>
#include <vector>

namespace gui {

class ScoreGraph : public QWidget {
    Q_OBJECT

public:
    explicit ScoreGraph(QWidget* parent = nullptr);

    void setScores(const std::vector<std::optional<int>>& whiteScores, int shownPly);
    const std::vector<std::optional<int>>& scores() const { return values; }

    static constexpr int limit = 500; // centipawns at the top and bottom edge

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::optional<int>> values;
    int shown = -1;
};

} // namespace gui
