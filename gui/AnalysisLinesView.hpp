// AnalysisLinesView: the engine's lines while it analyses, best first. Each
// line shows its score from White's side (+0.35, #3, #-2; a bound as >= or
// <=), depth, nodes, speed and time, a link to add it to the game as a
// variation, and then its moves numbered from the position analysed,
// wrapped at the pane's width: a line is never cut off. The pane grows with
// the splitter or dock it lives in.
//
// A view only: setLines() shows what it is given, and clicks come out as
// requests: a move of a line (the window plays the line up to it) or the
// line's add link.
//
// Data layout: setLines() writes the text once and keeps, in text order,
// the character range of every clickable piece (a move with its number, or
// a line's add link) with the line's number and the move's index in it.
// Event thread only.
#pragma once

#include <QTextEdit>

#include <cstdint>
#include <vector>

#include "gui/GameView.hpp"

namespace gui {

class AnalysisLinesView : public QTextEdit {
    Q_OBJECT

public:
    // What a point of the text leads to: move `move` (0 the first) of line
    // `line` (its number, 1 the best), or that line's add link (move -1,
    // add); line 0: nothing.
    struct Target {
        int line = 0;
        int move = -1;
        bool add = false;
        bool operator==(const Target&) const = default;
    };

    explicit AnalysisLinesView(QWidget* parent = nullptr);

    // Shows the lines (those of depth 0, not searched yet, are left out);
    // the scroll position stays.
    void setLines(const std::vector<AnalysisLine>& lines);
    const std::vector<AnalysisLine>& lines() const { return shown; }

    Target targetAt(const QPoint& viewportPos) const;
    Target targetAtPosition(int position) const;
    // The document's character range [first, last) of a target, or {-1, -1}.
    std::pair<int, int> rangeOf(const Target& t) const;
    QString text() const { return toPlainText(); }

    // The texts of a line's figures.
    static QString scoreText(const AnalysisLine& line);
    static QString nodesText(int64_t nodes);
    static QString speedText(int64_t nps);
    static QString timeText(int64_t millis);

signals:
    // Line `line` (its number) is to be played up to move `move` (0 the first).
    void moveClicked(int line, int move);
    void addLineRequested(int line);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct Piece {
        int first;
        int last;
        Target target;
    };

    std::vector<AnalysisLine> shown;
    std::vector<Piece> pieces; // in text order
    Target pressed;
};

} // namespace gui
