// The engine lines pane: each line's figures as texts, its moves wrapped
// whole at any width, and clicks on a move or on the add link turned into
// requests naming the line and the move.
#include <QDeadlineTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chess/board/TextIO.hpp"
#include "gui/Analyser.hpp"
#include "gui/AnalysisLinesView.hpp"

using gui::AnalysisLine;
using gui::AnalysisLinesView;

namespace {

AnalysisLine line(int number, int depth, int score, const std::string& san) {
    AnalysisLine l;
    l.number = number;
    l.depth = depth;
    l.whiteScore = score;
    l.san = san;
    l.nodes = 1234567;
    l.nps = 845300;
    l.timeMillis = 1460;
    return l;
}

const std::string LONG_LINE =
    "12… Nf6 13. Bg5 Be7 14. Qd2 O-O 15. O-O-O c5 16. dxc5 Qa5 17. Kb1 Rd8 18. Bxf6 Bxf6 "
    "19. Ne4 Qxd2 20. Rxd2 Rxd2 21. Nxd2 Bxb2 22. Kxb2 Nd7 23. c6 bxc6";

QPoint centreOf(const AnalysisLinesView& v, const AnalysisLinesView::Target& t) {
    const auto [first, last] = v.rangeOf(t);
    QTextCursor a(v.document());
    a.setPosition(last - 1);
    const QRect r = v.cursorRect(a);
    return QPoint(r.left() + 2, r.center().y());
}

} // namespace

// Scores from White's side with their bounds, and the search's figures.
TEST(AnalysisLinesView, FiguresAsTexts) {
    struct ScoreCase {
        int score;
        bool mate, upper, lower;
        const char* text;
    };
    const ScoreCase scores[] = {
        {35, false, false, false, "+0.35"}, {-120, false, false, false, "-1.20"}, {0, false, false, false, "0.00"},
        {-5, false, false, false, "-0.05"}, {3, true, false, false, "#3"},        {-2, true, false, false, "#-2"},
        {40, false, false, true, "≥+0.40"}, {40, false, true, false, "≤+0.40"},   {-4, true, true, false, "≤#-4"},
    };
    for (const ScoreCase& c : scores) {
        AnalysisLine l;
        l.whiteScore = c.score;
        l.mate = c.mate;
        l.upperBound = c.upper;
        l.lowerBound = c.lower;
        EXPECT_EQ(AnalysisLinesView::scoreText(l).toStdString(), c.text);
    }
    const std::pair<int64_t, const char*> nodes[] = {
        {0, "0 nodes"},          {999, "999 nodes"},       {1000, "1.0 k nodes"},
        {45678, "45.7 k nodes"}, {1234567, "1.2 M nodes"}, {3000000000, "3.0 G nodes"},
    };
    for (const auto& [n, text] : nodes)
        EXPECT_EQ(AnalysisLinesView::nodesText(n).toStdString(), text);
    const std::pair<int64_t, const char*> speeds[] = {{0, "0 kN/s"}, {845300, "845 kN/s"}, {1999600, "2000 kN/s"}};
    for (const auto& [n, text] : speeds)
        EXPECT_EQ(AnalysisLinesView::speedText(n).toStdString(), text);
    const std::pair<int64_t, const char*> times[] = {
        {0, "0.0 s"}, {1460, "1.5 s"}, {59949, "59.9 s"}, {60000, "1:00"}, {754000, "12:34"}, {3723000, "1:02:03"},
    };
    for (const auto& [ms, text] : times)
        EXPECT_EQ(AnalysisLinesView::timeText(ms).toStdString(), text);
}

// Every line: its figures, then all its moves; lines not searched yet are
// left out.
TEST(AnalysisLinesView, ShowsEveryLineWhole) {
    AnalysisLinesView v;
    v.resize(200, 300); // far narrower than the long line
    v.show();
    v.setLines({line(1, 18, 35, LONG_LINE), line(2, 17, -12, "12… e5 13. dxe5"), line(3, 0, 0, "12… a6")});
    const QString text = v.text();
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("+0.35   depth 18 · 1.2 M nodes · 845 kN/s · 1.5 s   Add as variation\n")))
        << text.toStdString();
    QString moves = QString::fromStdString(LONG_LINE);
    QString shown = text.section(QLatin1Char('\n'), 1, 1);
    shown.replace(QChar::Nbsp, QLatin1Char(' '));
    EXPECT_EQ(shown, moves);
    EXPECT_TRUE(text.contains(QStringLiteral("-0.12   depth 17")));
    EXPECT_FALSE(text.contains(QStringLiteral("a6"))) << "depth 0 is no line yet";
    // Wrapped within the width, not running past it.
    EXPECT_EQ(v.horizontalScrollBar()->maximum(), 0);
    const QTextBlock block = v.document()->findBlockByNumber(1);
    EXPECT_GT(block.layout()->lineCount(), 3);
}

// A click on a move asks for its line up to it (numbers count with their
// move), a click on the link for the whole line; nothing elsewhere.
TEST(AnalysisLinesView, ClicksNameLineAndMove) {
    AnalysisLinesView v;
    v.resize(260, 400);
    v.show();
    v.setLines({line(1, 18, 35, LONG_LINE), line(2, 17, -12, "12… e5 13. dxe5 Nxe5")});
    QSignalSpy moves(&v, &AnalysisLinesView::moveClicked);
    QSignalSpy adds(&v, &AnalysisLinesView::addLineRequested);
    const AnalysisLinesView::Target targets[] = {
        {1, 0, false}, {1, 1, false}, {1, 2, false}, {1, 22, false}, {2, 0, false}, {2, 2, false},
    };
    for (const AnalysisLinesView::Target& t : targets) {
        ASSERT_GE(v.rangeOf(t).first, 0) << t.line << " " << t.move;
        const QPoint at = centreOf(v, t);
        EXPECT_EQ(v.targetAt(at), t) << t.line << " " << t.move;
        QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_FALSE(moves.isEmpty());
        EXPECT_EQ(moves.back().at(0).toInt(), t.line);
        EXPECT_EQ(moves.back().at(1).toInt(), t.move);
    }
    EXPECT_EQ(moves.size(), static_cast<qsizetype>(std::size(targets)));
    EXPECT_EQ(v.rangeOf({1, 23, false}).first, -1) << "the long line has 23 moves";
    // The move's number belongs to it: "13." of line 1 plays up to Bg5.
    const int number = v.text().indexOf(QStringLiteral("13."));
    EXPECT_EQ(v.targetAtPosition(number), (AnalysisLinesView::Target{1, 1, false}));

    for (int n : {2, 1}) {
        const QPoint at = centreOf(v, {n, -1, true});
        QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_FALSE(adds.isEmpty());
        EXPECT_EQ(adds.back().at(0).toInt(), n);
    }
    EXPECT_EQ(adds.size(), 2);
    // The score is no link; neither is the space below the text.
    QTextCursor c(v.document());
    c.setPosition(1);
    QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, v.cursorRect(c).center());
    QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, v.viewport()->height() - 3));
    EXPECT_EQ(moves.size(), static_cast<qsizetype>(std::size(targets)));
    EXPECT_EQ(adds.size(), 2);
}

// The analysis reports each line with the search's figures: nodes that
// only grow as it deepens, a time, and a speed that goes with them.
TEST(AnalysisLinesView, AnalyserFillsTheFigures) {
    gui::Analyser analyser;
    const chess::Position pos =
        chess::TextIO::readFEN("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    analyser.start(pos, {}, 2, 1);
    std::vector<AnalysisLine> seen;
    QObject::connect(&analyser, &gui::Analyser::linesChanged, [&] {
        if (!analyser.lines().empty() && analyser.lines()[0].depth > 0)
            seen.push_back(analyser.lines()[0]);
    });
    QDeadlineTimer deadline(60000);
    while ((seen.empty() || seen.back().depth < 8 || seen.back().timeMillis < 20) && !deadline.hasExpired())
        QTest::qWait(5);
    analyser.stop();
    ASSERT_FALSE(seen.empty());
    ASSERT_GE(seen.back().depth, 8);
    for (size_t i = 1; i < seen.size(); i++)
        EXPECT_GE(seen[i].nodes, seen[i - 1].nodes);
    const AnalysisLine& last = seen.back();
    EXPECT_GT(last.nodes, 1000);
    EXPECT_GE(last.timeMillis, 20);
    // nodes / seconds, as the search works it out, within rounding.
    EXPECT_NEAR(static_cast<double>(last.nps), 1000.0 * static_cast<double>(last.nodes) / last.timeMillis,
                0.01 * static_cast<double>(last.nps) + 1);
}
