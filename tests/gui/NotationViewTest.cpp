// The notation panel: a game record's text laid out with its variations on
// lines of their own, moves found again under the mouse, and the context
// menu and keys turned into requests for the tree's owner.
#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chess/board/MoveGen.hpp"
#include "chess/game/GameTree.hpp"
#include "gui/CommentDialog.hpp"
#include "gui/NotationView.hpp"

using chess::GameTree;
using gui::NotationView;

namespace {

// Nested variations (the third level inline), comments before and after
// moves, move marks and a position sign.
const char* const FIXTURE =
    "[Result \"1-0\"]\n\n"
    "{Game comment} 1. e4 e5 (1... c5 2. Nf3 (2. c3 d5 (2... Nf6)) 2... d6) "
    "2. Nf3!? {A good move} Nc6 $14 3. Bb5 {Spanish} a6?! $18 1-0\n";

// The node of a move reached from the root by these moves (each a child
// with that text).
GameTree::NodeId nodeOf(const GameTree& t, const std::vector<std::string>& sans) {
    GameTree::NodeId at = GameTree::ROOT;
    for (const std::string& san : sans) {
        GameTree::NodeId found = GameTree::NONE;
        for (GameTree::NodeId c : t.children(at))
            if (t.node(c).san == san)
                found = c;
        if (found == GameTree::NONE)
            return GameTree::NONE;
        at = found;
    }
    return at;
}

// The centre of a move's text in viewport coordinates.
QPoint centreOf(const NotationView& v, GameTree::NodeId id) {
    const auto [first, last] = v.moveRange(id);
    QTextCursor a(v.document());
    a.setPosition(first);
    QTextCursor b(v.document());
    b.setPosition(last);
    const QRect ra = v.cursorRect(a);
    const QRect rb = v.cursorRect(b);
    return QPoint((ra.left() + rb.left()) / 2, ra.center().y());
}

struct View {
    View() {
        view.resize(420, 400);
        view.show();
    }
    NotationView view;
};

} // namespace

// The text as a reader sees it: a variation (and one nested in it) on a
// line of its own, deeper ones inline, numbers with "..." after a break,
// glyphs at their moves, the game's comment on top and the result last.
TEST(NotationView, LaysOutVariationsCommentsGlyphsAndResult) {
    struct Case {
        const char* name;
        std::string pgn;
        std::string text;
    };
    const Case cases[] = {
        {"nested variations", FIXTURE,
         "Game comment\n"
         "1. e4 e5\n"
         "(1... c5 2. Nf3\n"
         "(2. c3 d5 (2... Nf6))\n"
         "2... d6)\n"
         "2. Nf3!? A good move 2... Nc6 \u2a72 3. Bb5 Spanish 3... a6?! +\u2212 1-0"},
        {"two variations of one move, the game going on", "1. e4 (1. d4) (1. c4 e5) 1... e5 2. Nf3 *",
         "1. e4\n(1. d4)\n(1. c4 e5)\n1... e5 2. Nf3 *"},
        {"a variation at the end", "1. d4 d5 (1... Nf6) 0-1", "1. d4 d5\n(1... Nf6)\n0-1"},
        {"black to move first", "[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 7\"]\n[SetUp \"1\"]\n\n7... Kd7 8. e4 *",
         "7... Kd7 8. e4 *"},
        {"no moves, no result", "*", ""},
    };
    for (const Case& c : cases) {
        const GameTree t = GameTree::fromPgn(c.pgn);
        View v;
        v.view.setTree(&t);
        EXPECT_EQ(v.view.text().toStdString(), c.text) << c.name;
    }
}

// Main line bold, variations plain, comments in italics; a variation's line
// is indented by its nesting.
TEST(NotationView, MainLineBoldCommentsItalicVariationsIndented) {
    const GameTree t = GameTree::fromPgn(FIXTURE);
    View v;
    v.view.setTree(&t);
    auto formatAt = [&](int position) {
        QTextCursor c(v.view.document());
        c.setPosition(position + 1); // the format of the character before the cursor
        return c.charFormat();
    };
    const GameTree::NodeId e5 = nodeOf(t, {"e4", "e5"});
    const GameTree::NodeId c5 = nodeOf(t, {"e4", "c5"});
    const GameTree::NodeId c3 = nodeOf(t, {"e4", "c5", "c3"});
    EXPECT_EQ(formatAt(v.view.moveRange(e5).first).fontWeight(), QFont::Bold);
    EXPECT_NE(formatAt(v.view.moveRange(c5).first).fontWeight(), QFont::Bold);
    const int comment = v.view.text().indexOf(QStringLiteral("A good move"));
    ASSERT_GE(comment, 0);
    EXPECT_TRUE(formatAt(comment).fontItalic());
    EXPECT_FALSE(formatAt(v.view.moveRange(e5).first).fontItalic());
    auto indent = [&](GameTree::NodeId id) {
        return v.view.document()->findBlock(v.view.moveRange(id).first).blockFormat().leftMargin();
    };
    EXPECT_EQ(indent(e5), 0);
    EXPECT_GT(indent(c5), indent(e5));
    EXPECT_GT(indent(c3), indent(c5));
    const GameTree::NodeId nf6 = nodeOf(t, {"e4", "c5", "c3", "Nf6"});
    ASSERT_NE(nf6, GameTree::NONE);
    EXPECT_EQ(indent(nf6), indent(c3)) << "the third level stays inline";
}

// Every move is found under the mouse where it is drawn, a click on it
// says so, and a click beside the text says nothing.
TEST(NotationView, ClickOnAMoveNamesItsNode) {
    const GameTree t = GameTree::fromPgn(FIXTURE);
    View v;
    v.view.setTree(&t);
    QSignalSpy clicked(&v.view, &NotationView::nodeClicked);
    int moves = 0;
    for (GameTree::NodeId id = 1; id < static_cast<GameTree::NodeId>(t.nodeCount()); id++) {
        ASSERT_GE(v.view.moveRange(id).first, 0) << t.node(id).san;
        const QPoint at = centreOf(v.view, id);
        EXPECT_EQ(v.view.nodeAt(at), id) << t.node(id).san;
        QTest::mouseClick(v.view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_EQ(clicked.size(), moves + 1) << t.node(id).san;
        EXPECT_EQ(clicked.back().at(0).toInt(), id) << t.node(id).san;
        moves++;
    }
    EXPECT_EQ(moves, 12);
    // Far right of the first line, past the text, and below the last one.
    const QPoint beside(v.view.viewport()->width() - 4, centreOf(v.view, nodeOf(t, {"e4"})).y());
    const QPoint below(10, v.view.viewport()->height() - 4);
    for (const QPoint& p : {beside, below}) {
        EXPECT_EQ(v.view.nodeAt(p), GameTree::NONE);
        QTest::mouseClick(v.view.viewport(), Qt::LeftButton, Qt::NoModifier, p);
    }
    EXPECT_EQ(clicked.size(), moves);
}

// The highlight follows the cursor without writing the text anew and stays
// on its node through a refresh; a node deleted from the tree loses it.
TEST(NotationView, HighlightFollowsTheCursor) {
    GameTree t = GameTree::fromPgn(FIXTURE);
    View v;
    v.view.setTree(&t);
    const GameTree::NodeId d6 = nodeOf(t, {"e4", "c5", "Nf3", "d6"});
    const GameTree::NodeId a6 = nodeOf(t, {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"});
    auto highlighted = [&]() -> std::pair<int, int> {
        const QList<QTextEdit::ExtraSelection> s = v.view.extraSelections();
        if (s.size() != 1)
            return {-1, -1};
        return {s[0].cursor.selectionStart(), s[0].cursor.selectionEnd()};
    };
    const QTextDocument* doc = v.view.document();
    const int revision = doc->revision();
    v.view.showCursor(d6);
    EXPECT_EQ(highlighted(), v.view.moveRange(d6));
    v.view.showCursor(a6);
    EXPECT_EQ(highlighted(), v.view.moveRange(a6));
    EXPECT_EQ(doc->revision(), revision) << "only the highlight moved";
    v.view.showCursor(GameTree::ROOT);
    EXPECT_EQ(highlighted(), std::make_pair(-1, -1));

    v.view.showCursor(d6);
    t.setCommentAfter(nodeOf(t, {"e4"}), "Best by test");
    v.view.refresh();
    EXPECT_TRUE(v.view.text().contains(QStringLiteral("e4 Best by test")));
    EXPECT_EQ(highlighted(), v.view.moveRange(d6)) << "kept through a refresh";
    ASSERT_TRUE(t.deleteLine(d6));
    v.view.refresh();
    EXPECT_EQ(v.view.shownCursor(), GameTree::NONE);
    EXPECT_EQ(highlighted(), std::make_pair(-1, -1));
}

// The context menu's edits name the move they were opened on; the line
// edits are off on the main line; the glyphs show which the move has.
TEST(NotationView, ContextMenuRequestsEdits) {
    const GameTree t = GameTree::fromPgn(FIXTURE);
    View v;
    v.view.setTree(&t);
    const GameTree::NodeId c3 = nodeOf(t, {"e4", "c5", "c3"});
    const GameTree::NodeId nf3 = nodeOf(t, {"e4", "e5", "Nf3"});

    QSignalSpy promote(&v.view, &NotationView::promoteLineRequested);
    QSignalSpy makeMain(&v.view, &NotationView::makeMainLineRequested);
    QSignalSpy deleteLine(&v.view, &NotationView::deleteLineRequested);
    QSignalSpy deleteFrom(&v.view, &NotationView::deleteFromRequested);
    QSignalSpy comment(&v.view, &NotationView::commentRequested);
    QSignalSpy nag(&v.view, &NotationView::nagToggled);

    auto action = [](QMenu* m, const QString& text) -> QAction* {
        for (QAction* a : m->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    };
    struct Case {
        const char* text;
        QSignalSpy* spy;
        bool before; // for the comment requests
    };
    const Case cases[] = {
        {"Promote line", &promote, false},   {"Make main line", &makeMain, false},
        {"Delete line", &deleteLine, false}, {"Delete from here", &deleteFrom, false},
        {"Comment before…", &comment, true}, {"Comment after…", &comment, false},
    };
    QSignalSpy* spies[] = {&promote, &makeMain, &deleteLine, &deleteFrom, &comment, &nag};
    for (const Case& c : cases) {
        std::unique_ptr<QMenu> menu(v.view.menuFor(c3));
        QAction* a = action(menu.get(), QString::fromUtf8(c.text));
        ASSERT_NE(a, nullptr) << c.text;
        EXPECT_TRUE(a->isEnabled()) << c.text;
        std::vector<qsizetype> sizes;
        for (QSignalSpy* s : spies)
            sizes.push_back(s->size());
        a->trigger();
        for (size_t i = 0; i < std::size(spies); i++)
            EXPECT_EQ(spies[i]->size(), sizes[i] + (spies[i] == c.spy ? 1 : 0)) << c.text;
        ASSERT_FALSE(c.spy->isEmpty());
        EXPECT_EQ(c.spy->back().at(0).toInt(), c3) << c.text;
        if (c.spy == &comment) {
            EXPECT_EQ(comment.back().at(1).toBool(), c.before) << c.text;
        }
    }

    std::unique_ptr<QMenu> mainMenu(v.view.menuFor(nf3));
    for (const char* text : {"Promote line", "Make main line", "Delete line"})
        EXPECT_FALSE(action(mainMenu.get(), QString::fromUtf8(text))->isEnabled()) << text;
    EXPECT_TRUE(action(mainMenu.get(), QStringLiteral("Delete from here"))->isEnabled());

    // Nf3 has !? (5); the glyph menu offers all fourteen, !? checked.
    QMenu* glyphs = nullptr;
    for (QAction* a : mainMenu->actions())
        if (a->menu())
            glyphs = a->menu();
    ASSERT_NE(glyphs, nullptr);
    std::vector<int> offered;
    for (QAction* a : glyphs->actions()) {
        if (a->isSeparator())
            continue;
        offered.push_back(a->data().toInt());
        EXPECT_EQ(a->isChecked(), a->data().toInt() == 5) << a->text().toStdString();
        EXPECT_TRUE(a->text().startsWith(QString::fromStdString(GameTree::nagSymbol(a->data().toInt()))));
    }
    EXPECT_EQ(offered, NotationView::menuGlyphs());
    EXPECT_EQ(offered, (std::vector<int>{1, 2, 3, 4, 5, 6, 10, 13, 14, 15, 16, 17, 18, 19}));
    for (QAction* a : glyphs->actions())
        if (a->data().toInt() == 16)
            a->trigger();
    ASSERT_EQ(nag.size(), 1);
    EXPECT_EQ(nag.back().at(0).toInt(), nf3);
    EXPECT_EQ(nag.back().at(1).toInt(), 16);
}

// The arrow keys, Home and End ask for the cursor's steps; other keys do not.
TEST(NotationView, KeysRequestSteps) {
    const GameTree t = GameTree::fromPgn(FIXTURE);
    View v;
    v.view.setTree(&t);
    QSignalSpy steps(&v.view, &NotationView::stepRequested);
    const std::pair<Qt::Key, NotationView::Step> cases[] = {
        {Qt::Key_Left, NotationView::Step::BACK},        {Qt::Key_Right, NotationView::Step::FORWARD},
        {Qt::Key_Up, NotationView::Step::PREVIOUS_LINE}, {Qt::Key_Down, NotationView::Step::NEXT_LINE},
        {Qt::Key_Home, NotationView::Step::START},       {Qt::Key_End, NotationView::Step::END},
    };
    for (const auto& [key, step] : cases) {
        QTest::keyClick(&v.view, key);
        ASSERT_FALSE(steps.isEmpty());
        EXPECT_EQ(steps.back().at(0).value<NotationView::Step>(), step) << key;
    }
    EXPECT_EQ(steps.size(), static_cast<qsizetype>(std::size(cases)));
    QTest::keyClick(&v.view, Qt::Key_A);
    QTest::keyClick(&v.view, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(steps.size(), static_cast<qsizetype>(std::size(cases)));
}

// A long game with a variation at every other move: every move is shown and
// found again. The time it took is printed, not judged.
TEST(NotationView, LongGameWithManyVariations) {
    GameTree t;
    std::mt19937 rng(7);
    int variations = 0;
    for (int ply = 0; ply < 600; ply++) {
        chess::Position p = t.position();
        const chess::MoveList moves = chess::MoveGen::legalMoves(p);
        if (moves.size < 2)
            break;
        const chess::Move pick = moves[static_cast<int>(rng() % static_cast<unsigned>(moves.size))];
        if (ply % 2 == 0) {
            // Another move here with a reply, and a sub-variation in it.
            chess::Move other = moves[0] == pick ? moves[1] : moves[0];
            chess::Position q = p;
            chess::UndoInfo ui;
            q.makeMove(other, ui);
            const chess::MoveList replies = chess::MoveGen::legalMoves(q);
            std::vector<chess::Move> line{other};
            if (!replies.empty())
                line.push_back(replies[0]);
            const GameTree::NodeId end = t.addLine(t.cursor(), line);
            if (replies.size > 1)
                t.addLine(t.node(end).parent, {replies[1]});
            variations++;
        }
        ASSERT_TRUE(t.playMove(pick));
    }
    t.setCommentAfter(t.cursor(), "The end");
    ASSERT_GT(variations, 100);
    View v;
    QElapsedTimer timer;
    timer.start();
    v.view.setTree(&t);
    const qint64 render = timer.elapsed();
    timer.restart();
    for (int i = 0; i < 100; i++)
        v.view.showCursor(static_cast<GameTree::NodeId>(1 + (i * 37) % (t.nodeCount() - 1)));
    const qint64 moves = timer.elapsed();
    std::printf("%zu nodes: written in %lld ms, 100 cursor moves in %lld ms\n", t.nodeCount(),
                static_cast<long long>(render), static_cast<long long>(moves));
    for (GameTree::NodeId id = 1; id < static_cast<GameTree::NodeId>(t.nodeCount()); id++) {
        const auto [first, last] = v.view.moveRange(id);
        ASSERT_GE(first, 0) << id;
        EXPECT_EQ(v.view.nodeAtPosition((first + last) / 2), id);
    }
}

// The comment dialog hands back the text with the node and side it was
// opened for, only when accepted.
TEST(NotationView, CommentDialogTellsTheCommentOnOk) {
    gui::CommentDialog dialog(12, true, QStringLiteral("old"));
    QSignalSpy chosen(&dialog, &gui::CommentDialog::commentChosen);
    dialog.open();
    EXPECT_EQ(dialog.editor()->toPlainText(), QStringLiteral("old"));
    EXPECT_EQ(dialog.editor()->textCursor().position(), 3) << "typing goes on after the old comment";
    dialog.editor()->setPlainText(QStringLiteral("  A new idea \n"));
    dialog.reject();
    EXPECT_TRUE(chosen.isEmpty());
    dialog.open();
    dialog.accept();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].at(0).toInt(), 12);
    EXPECT_TRUE(chosen[0].at(1).toBool());
    EXPECT_EQ(chosen[0].at(2).toString(), QStringLiteral("A new idea"));

    // Return is a line end of the comment; Ctrl+Return is OK.
    dialog.open();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.editor()->setFocus();
    dialog.editor()->setPlainText(QStringLiteral("one"));
    dialog.editor()->moveCursor(QTextCursor::End);
    QTest::keyClick(dialog.editor(), Qt::Key_Return);
    EXPECT_EQ(chosen.size(), 1);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClicks(dialog.editor(), QStringLiteral("two"));
    QTest::keyClick(dialog.editor(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[1].at(2).toString(), QStringLiteral("one\ntwo"));
}
