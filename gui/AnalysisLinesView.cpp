/*
 * Shows analysis lines as formatted text and turns clicks on their moves and links into signals.
 * setLines() rebuilds the whole document and records in pieces the character range of each
 * clickable part, in ascending order. The mouse handlers map a point to a document position and
 * look it up there by binary search, so text and pieces must be built together. A click counts
 * when press and release meet the same target.
 */
#include "gui/AnalysisLinesView.hpp"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>
#include <sstream>
#include <string>

namespace gui {

namespace {

// The C library's printf would follow the user's locale, which the
// application takes on at start-up: figures here always use a point.
QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

// "12." and "12…" number the move after them; a move never starts with a digit.
bool isNumber(const std::string& word) { return !word.empty() && word[0] >= '0' && word[0] <= '9'; }

// The figures and the link wrap as a whole, not inside.
QString nonBreaking(QString s) {
    s.replace(QLatin1Char(' '), QChar::Nbsp);
    return s;
}

} // namespace

AnalysisLinesView::AnalysisLinesView(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change on hover.
    viewport()->setMouseTracking(true);
}

// A whiteScore of 35 gives "+0.35", -120 gives "-1.20", and a mate score of -3 gives "#-3". A
// lower bound puts "≥" in front and is tested before the upper one.
QString AnalysisLinesView::scoreText(const AnalysisLine& l) {
    QString s;
    if (l.mate)
        s = QStringLiteral("#%1").arg(l.whiteScore);
    else
        s = (l.whiteScore > 0 ? QStringLiteral("+") : QString()) + fixed(l.whiteScore / 100.0, 2);
    if (l.lowerBound)
        return QStringLiteral("≥") + s;
    if (l.upperBound)
        return QStringLiteral("≤") + s;
    return s;
}

QString AnalysisLinesView::nodesText(int64_t nodes) {
    const double n = static_cast<double>(nodes);
    if (nodes < 1000)
        return QStringLiteral("%1 nodes").arg(nodes);
    if (nodes < 1000000)
        return fixed(n / 1e3, 1) + QStringLiteral(" k nodes");
    if (nodes < 1000000000)
        return fixed(n / 1e6, 1) + QStringLiteral(" M nodes");
    return fixed(n / 1e9, 1) + QStringLiteral(" G nodes");
}

// Rounds to the nearest thousand: 1499 gives 1 and 1500 gives 2. Negative speeds count as 0.
QString AnalysisLinesView::speedText(int64_t nps) {
    return QStringLiteral("%1 kN/s").arg((std::max<int64_t>(nps, 0) + 500) / 1000);
}

QString AnalysisLinesView::timeText(int64_t millis) {
    millis = std::max<int64_t>(millis, 0);
    if (millis < 60000)
        return fixed(static_cast<double>(millis) / 1000.0, 1) + QStringLiteral(" s");
    const int64_t seconds = millis / 1000;
    // 65 seconds give "1:05". From an hour on the minutes are padded too: 3725 seconds give "2:05"
    // here and "1:02:05" below.
    const QString mmss = QStringLiteral("%1:%2").arg(seconds / 60 % 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (seconds < 3600)
        return mmss;
    return QStringLiteral("%1:%2").arg(seconds / 3600).arg(mmss.rightJustified(5, QLatin1Char('0')));
}

void AnalysisLinesView::setLines(const std::vector<AnalysisLine>& lines) {
    shown = lines;
    pieces.clear();
    // Clearing the document loses the scroll position, so it is read first and put back once the
    // new text is in.
    const int scroll = verticalScrollBar()->value();
    QTextDocument* doc = document();
    doc->clear();

    QTextCharFormat plain;
    QTextCharFormat score;
    score.setFontWeight(QFont::Bold);
    QTextCharFormat figures;
    figures.setForeground(QColor(0x70, 0x70, 0x70));
    QTextCharFormat link;
    link.setForeground(palette().link());
    link.setFontUnderline(true);
    QTextBlockFormat head;
    head.setTopMargin(4);
    QTextBlockFormat moves;
    moves.setLeftMargin(12);

    QTextCursor out(doc);
    out.beginEditBlock();
    bool firstBlock = true;
    for (const AnalysisLine& l : lines) {
        if (l.depth == 0)
            continue;
        // A cleared document still holds one empty block. The first line takes it over; inserting
        // another would leave a blank paragraph on top.
        if (firstBlock)
            out.setBlockFormat(head);
        else
            out.insertBlock(head);
        firstBlock = false;
        out.insertText(scoreText(l), score);
        const QString details = QStringLiteral("   ") +
                                nonBreaking(QStringLiteral("depth %1 · %2 · %3 · %4")
                                                .arg(l.depth)
                                                .arg(nodesText(l.nodes), speedText(l.nps), timeText(l.timeMillis))) +
                                QStringLiteral("   ");
        out.insertText(details, figures);
        int first = out.position();
        out.insertText(nonBreaking(QStringLiteral("Add as variation")), link);
        pieces.push_back(Piece{first, out.position(), Target{l.number, -1, true}});

        out.insertBlock(moves);
        std::istringstream words(l.san);
        std::string word;
        int index = 0;
        first = -1;
        bool space = false;
        // A piece runs from a move's number, if it has one, to the end of the move. "12. Nf3 d5"
        // gives "12. Nf3" with index 0 and "d5" with index 1, so a click on the number selects its
        // move as well.
        while (words >> word) {
            if (first < 0) {
                if (space)
                    out.insertText(QStringLiteral(" "), plain);
                first = out.position();
            } else {
                out.insertText(QString(QChar::Nbsp), plain); // a number stays with its move
            }
            out.insertText(QString::fromStdString(word), plain);
            space = true;
            if (isNumber(word))
                continue;
            pieces.push_back(Piece{first, out.position(), Target{l.number, index++, false}});
            first = -1;
        }
    }
    out.endEditBlock();
    verticalScrollBar()->setValue(scroll);
}

AnalysisLinesView::Target AnalysisLinesView::targetAtPosition(int position) const {
    auto it =
        std::upper_bound(pieces.begin(), pieces.end(), position, [](int pos, const Piece& p) { return pos < p.first; });
    if (it == pieces.begin())
        return {};
    --it;
    return position <= it->last ? it->target : Target{};
}

AnalysisLinesView::Target AnalysisLinesView::targetAt(const QPoint& viewportPos) const {
    const QPoint docPos = viewportPos + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // An exact hit gives -1 away from the text, so blank space beside a line does not act as its
    // nearest move.
    const int position = document()->documentLayout()->hitTest(docPos, Qt::ExactHit);
    return position < 0 ? Target{} : targetAtPosition(position);
}

std::pair<int, int> AnalysisLinesView::rangeOf(const Target& t) const {
    for (const Piece& p : pieces)
        if (p.target == t)
            return {p.first, p.last};
    return {-1, -1};
}

void AnalysisLinesView::mousePressEvent(QMouseEvent* event) {
    pressed = {};
    if (event->button() == Qt::LeftButton) {
        pressed = targetAt(event->position().toPoint());
        // A press on a target is kept from the base class, so it does not start a text selection;
        // presses elsewhere still do.
        if (pressed.line != 0) {
            event->accept();
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

void AnalysisLinesView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressed.line != 0) {
        const Target at = targetAt(event->position().toPoint());
        const Target was = pressed;
        pressed = {};
        event->accept();
        // Targets are compared, not positions, so a click survives a setLines() between press and
        // release if the same target is still under the mouse. Releasing elsewhere cancels it.
        if (!(at == was))
            return;
        if (at.add)
            emit addLineRequested(at.line);
        else
            emit moveClicked(at.line, at.move);
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}

void AnalysisLinesView::mouseMoveEvent(QMouseEvent* event) {
    const bool over = targetAt(event->position().toPoint()).line != 0;
    viewport()->setCursor(over ? Qt::PointingHandCursor : Qt::IBeamCursor);
    QTextEdit::mouseMoveEvent(event);
}

} // namespace gui
