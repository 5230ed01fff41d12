/*
 * Writes a game tree's notation tokens into a text document and maps character positions back to
 * tree nodes. refresh() rebuilds text, pieces and pieceOf together; nodeAt() and moveRange() then
 * look things up in the two directions, for the mouse and for the highlight. Edits never happen
 * here: clicks, keys and menu actions end in signals, and the text stays as it is until the next
 * refresh(). Positions and indexes are therefore valid only for the tree as it was at the last
 * refresh().
 */
#include "gui/NotationView.hpp"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>

namespace gui {

using chess::GameTree;
using Kind = GameTree::Token::Kind;

namespace {

constexpr int INDENT = 18; // pixels a block is indented per level of nesting

// Move marks (1-9) stick to their move; position signs stand apart.
bool isMoveMark(int nag) { return nag >= 1 && nag <= 9; }

// Gives the menu's wording for a glyph. Each number in menuGlyphs() needs a case here, or its
// entry shows the symbol without a name.
QString glyphName(int nag) {
    switch (nag) {
    case 1: return QStringLiteral("Good move");
    case 2: return QStringLiteral("Mistake");
    case 3: return QStringLiteral("Brilliant move");
    case 4: return QStringLiteral("Blunder");
    case 5: return QStringLiteral("Interesting move");
    case 6: return QStringLiteral("Dubious move");
    case 10: return QStringLiteral("Equal position");
    case 13: return QStringLiteral("Unclear position");
    case 14: return QStringLiteral("White is slightly better");
    case 15: return QStringLiteral("Black is slightly better");
    case 16: return QStringLiteral("White is better");
    case 17: return QStringLiteral("Black is better");
    case 18: return QStringLiteral("White is winning");
    case 19: return QStringLiteral("Black is winning");
    default: return QString();
    }
}

// Comments keep to the line they are written in.
QString oneLine(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

} // namespace

// Undo is off because the text is only ever rewritten as a whole. Strong focus lets the view take
// the arrow keys after a click or by Tab.
NotationView::NotationView(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

const std::vector<int>& NotationView::menuGlyphs() {
    static const std::vector<int> glyphs = {1, 2, 3, 4, 5, 6, 10, 13, 14, 15, 16, 17, 18, 19};
    return glyphs;
}

// The old node id means nothing in another tree, so it is dropped before the text is written.
void NotationView::setTree(const GameTree* tree) {
    game = tree;
    current = GameTree::NONE;
    refresh();
}

// Makes one pass over the tokens, with two pieces of state between them: whether a space is due
// and whether a new block is due. Both are held back until the next token shows that they are
// needed, so no space precedes a closing bracket and no empty line is left behind.
void NotationView::refresh() {
    pieces.clear();
    pieceOf.clear();
    QTextDocument* doc = document();
    doc->clear();
    if (!game) {
        highlight();
        return;
    }
    // One slot for each node id; those whose move is not written keep -1, which moveRange()
    // reports as not shown.
    pieceOf.assign(game->nodeCount(), -1);

    QTextCharFormat mainMove;
    mainMove.setFontWeight(QFont::Bold);
    QTextCharFormat sideMove;
    sideMove.setFontWeight(QFont::Normal);
    QTextCharFormat comment;
    comment.setFontItalic(true);
    comment.setForeground(QColor(0x2e, 0x7d, 0x32));
    QTextCharFormat plain;

    QTextCursor out(doc);
    out.beginEditBlock();
    bool space = false;    // a space before the next piece
    int pendingBlock = -1; // a new block of this depth before the next piece
    // The new line itself separates the pieces, so a space still due is cancelled. At depth 2 the
    // margin is 2 * 18 = 36 pixels.
    auto newBlock = [&](int depth) {
        QTextBlockFormat f;
        f.setLeftMargin(INDENT * depth);
        f.setTopMargin(depth > 0 ? 2 : 4);
        out.insertBlock(f);
        space = false;
    };
    auto write = [&](const QString& s, const QTextCharFormat& f) {
        if (space)
            out.insertText(QStringLiteral(" "), plain);
        out.insertText(s, f);
        space = true;
    };
    // Works like write() but records the range. The separating space is inserted before first is
    // taken, so it belongs to no piece, and appending in writing order keeps pieces sorted for the
    // binary search.
    auto writePiece = [&](const QString& s, const QTextCharFormat& f, GameTree::NodeId node) {
        if (space)
            out.insertText(QStringLiteral(" "), plain);
        const int first = out.position();
        out.insertText(s, f);
        pieces.push_back(Piece{first, out.position(), node});
        space = true;
    };

    const std::vector<GameTree::Token> tokens = game->notation();
    size_t glyphIndex = 0; // of the move written last
    for (const GameTree::Token& t : tokens) {
        const QTextCharFormat& moveFormat = t.depth == 0 ? mainMove : sideMove;
        // A variation of depth 1 or 2 starts its own line. That line also replaces the one still
        // due after a preceding variation, so two variations in a row do not leave an empty line
        // between them.
        if (t.kind == Kind::OPEN && t.depth <= BLOCK_DEPTH) {
            newBlock(t.depth);
            pendingBlock = -1;
            out.insertText(QStringLiteral("("), moveFormat);
            continue;
        }
        // A closing bracket does not use up the waiting line: when depth 2 and depth 1 end
        // together, both brackets stay on the same line and the second one sets the depth to 0.
        if (pendingBlock >= 0 && t.kind != Kind::CLOSE) {
            newBlock(pendingBlock);
            pendingBlock = -1;
        }
        switch (t.kind) {
        case Kind::OPEN:
            write(QStringLiteral("("), moveFormat);
            space = false;
            break;
        case Kind::CLOSE:
            out.insertText(QStringLiteral(")"), moveFormat);
            space = true;
            // What follows belongs to the parent line: after a variation of depth 2 it continues
            // in a block indented for depth 1.
            if (t.depth <= BLOCK_DEPTH)
                pendingBlock = t.depth - 1;
            break;
        case Kind::COMMENT_BEFORE:
        case Kind::COMMENT:
            write(oneLine(t.text), comment);
            if (t.node == GameTree::ROOT)
                pendingBlock = 0; // the game's comment stands above the moves
            break;
        case Kind::NUMBER:
            writePiece(QString::fromStdString(t.text), moveFormat, t.node);
            out.insertText(QString(QChar::Nbsp), plain); // a number stays with its move
            space = false;
            break;
        case Kind::MOVE:
            writePiece(QString::fromStdString(t.text), moveFormat, t.node);
            // Only the move's own text is indexed, so the highlight leaves out number and glyphs,
            // although a click on them finds the same node.
            pieceOf[static_cast<size_t>(t.node)] = static_cast<int>(pieces.size() - 1);
            glyphIndex = 0;
            break;
        case Kind::GLYPH: {
            // A glyph token carries text, not its number. The n-th glyph token after a move is
            // matched with the n-th entry of the node's nags, which relies on both having the same
            // order; past the end it counts as 0, no move mark.
            const std::vector<int>& nags = game->node(t.node).notes.nags;
            const int nag = glyphIndex < nags.size() ? nags[glyphIndex] : 0;
            glyphIndex++;
            // Dropping the space glues a mark to the move, as in "e4!", while a position sign
            // keeps its gap.
            if (isMoveMark(nag))
                space = false;
            writePiece(QString::fromStdString(t.text), moveFormat, t.node);
            break;
        }
        }
    }
    // An empty game with the open result "*" leaves the document blank.
    if (!tokens.empty() || game->result() != "*") {
        if (pendingBlock >= 0)
            newBlock(pendingBlock);
        write(QString::fromStdString(game->result()), mainMove);
    }
    out.endEditBlock();
    // The tree may have lost the highlighted node since the last call, so it is checked before
    // highlight() uses it.
    if (current != GameTree::NONE && !game->reachable(current))
        current = GameTree::NONE;
    highlight();
}

// The highlight is set first, even for a node without text, which clears the old one. For the root
// the view then scrolls to the top.
void NotationView::showCursor(NodeId id) {
    current = id;
    highlight();
    const int first = moveRange(id).first;
    if (first < 0) {
        if (id == GameTree::ROOT)
            verticalScrollBar()->setValue(verticalScrollBar()->minimum());
        return;
    }
    // The view's own cursor only scrolls: the highlight is the extra selection.
    QTextCursor at(document());
    at.setPosition(first);
    setTextCursor(at);
    ensureCursorVisible();
}

// Replaces the whole list of extra selections, so an empty list is what removes the highlight when
// the current node has no range.
void NotationView::highlight() {
    QList<QTextEdit::ExtraSelection> selections;
    const auto [first, last] = moveRange(current);
    if (first >= 0) {
        QTextEdit::ExtraSelection s;
        s.cursor = QTextCursor(document());
        s.cursor.setPosition(first);
        s.cursor.setPosition(last, QTextCursor::KeepAnchor);
        s.format.setBackground(palette().highlight());
        s.format.setForeground(palette().highlightedText());
        selections.push_back(s);
    }
    setExtraSelections(selections);
}

// The bounds test covers negative ids and nodes added since the last refresh(), for which pieceOf
// has no slot yet.
std::pair<int, int> NotationView::moveRange(NodeId id) const {
    if (id < 0 || static_cast<size_t>(id) >= pieceOf.size() || pieceOf[static_cast<size_t>(id)] < 0)
        return {-1, -1};
    const Piece& p = pieces[static_cast<size_t>(pieceOf[static_cast<size_t>(id)])];
    return {p.first, p.last};
}

// With a piece on characters 3 to 5 (last = 5), positions 3, 4 and 5 find it, and 6 does not
// unless another piece starts there. Where two pieces touch, the shared position goes to the later
// one, as upper_bound steps past both starts.
GameTree::NodeId NotationView::nodeAtPosition(int position) const {
    // The last piece starting at or before position; a position at a
    // piece's end still counts (the right half of its last character).
    auto it =
        std::upper_bound(pieces.begin(), pieces.end(), position, [](int pos, const Piece& p) { return pos < p.first; });
    if (it == pieces.begin())
        return GameTree::NONE;
    --it;
    return position <= it->last ? it->node : GameTree::NONE;
}

// hitTest() expects document coordinates, so the scroll offsets are added. An exact hit is asked
// for: blank space beside the text gives -1 instead of the nearest character.
GameTree::NodeId NotationView::nodeAt(const QPoint& viewportPos) const {
    const QPoint docPos = viewportPos + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int position = document()->documentLayout()->hitTest(docPos, Qt::ExactHit);
    return position < 0 ? GameTree::NONE : nodeAtPosition(position);
}

// The actions capture the id, not a pointer to the node, and emit through this view. With a tree
// set, id has to be one of its nodes, since its nags are read here.
QMenu* NotationView::menuFor(NodeId id, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const bool main = game && game->onMainLine(id);
    // These three act on a variation as a whole, so they are disabled for a move of the main line;
    // deleting from a move onwards is offered everywhere.
    QAction* a = menu->addAction(QStringLiteral("Promote line"), this, [this, id] { emit promoteLineRequested(id); });
    a->setEnabled(!main);
    a = menu->addAction(QStringLiteral("Make main line"), this, [this, id] { emit makeMainLineRequested(id); });
    a->setEnabled(!main);
    a = menu->addAction(QStringLiteral("Delete line"), this, [this, id] { emit deleteLineRequested(id); });
    a->setEnabled(!main);
    menu->addAction(QStringLiteral("Delete from here"), this, [this, id] { emit deleteFromRequested(id); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Comment before…"), this, [this, id] { emit commentRequested(id, true); });
    menu->addAction(QStringLiteral("Comment after…"), this, [this, id] { emit commentRequested(id, false); });
    QMenu* glyphs = menu->addMenu(QStringLiteral("Glyphs"));
    const std::vector<int> has = game ? game->node(id).notes.nags : std::vector<int>{};
    for (int nag : menuGlyphs()) {
        // 10 is the first position sign in menuGlyphs(), so the separator falls between the two
        // groups.
        if (nag == 10)
            glyphs->addSeparator();
        const QString label = QString::fromStdString(GameTree::nagSymbol(nag)) + QStringLiteral("\t") + glyphName(nag);
        QAction* g = glyphs->addAction(label, this, [this, id, nag] { emit nagToggled(id, nag); });
        g->setData(nag);
        g->setCheckable(true);
        g->setChecked(std::find(has.begin(), has.end(), nag) != has.end());
    }
    return menu;
}

// Remembers the node and leaves the click to the release. A press elsewhere goes to QTextEdit, so
// text can still be selected by starting beside the moves.
void NotationView::mousePressEvent(QMouseEvent* event) {
    pressed = GameTree::NONE;
    if (event->button() == Qt::LeftButton) {
        pressed = nodeAt(event->position().toPoint());
        if (pressed != GameTree::NONE) {
            setFocus(Qt::MouseFocusReason);
            event->accept();
            return; // a move is chosen, not text selected
        }
    }
    QTextEdit::mousePressEvent(event);
}

// A click counts only when it ends on the node it began on; dragging to another move and letting
// go does nothing. The stored node is cleared before the signal, so a slot that rewrites the text
// finds no press pending.
void NotationView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressed != GameTree::NONE) {
        const NodeId at = nodeAt(event->position().toPoint());
        const NodeId was = pressed;
        pressed = GameTree::NONE;
        event->accept();
        if (at == was)
            emit nodeClicked(at);
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}

// Qt sends this event in place of the second press, so it is passed on as one and the following
// release emits nodeClicked() again.
void NotationView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A quick second click on a move is one more click, not a word selected.
    if (event->button() == Qt::LeftButton && nodeAt(event->position().toPoint()) != GameTree::NONE) {
        mousePressEvent(event);
        return;
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

// popup() returns at once, so the menu cannot be deleted here and is set to delete itself on
// closing.
void NotationView::contextMenuEvent(QContextMenuEvent* event) {
    const NodeId id = nodeAt(event->pos());
    if (id == GameTree::NONE || !game) {
        QTextEdit::contextMenuEvent(event);
        return;
    }
    QMenu* menu = menuFor(id, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Keys with Shift, Ctrl or the like keep their usual meaning in QTextEdit, such as copying. The
// keypad flag is let through because it only says where the key sits.
void NotationView::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left: emit stepRequested(Step::BACK); break;
    case Qt::Key_Right: emit stepRequested(Step::FORWARD); break;
    case Qt::Key_Up: emit stepRequested(Step::PREVIOUS_LINE); break;
    case Qt::Key_Down: emit stepRequested(Step::NEXT_LINE); break;
    case Qt::Key_Home: emit stepRequested(Step::START); break;
    case Qt::Key_End: emit stepRequested(Step::END); break;
    default: QTextEdit::keyPressEvent(event); return;
    }
    event->accept();
}

} // namespace gui
