// NotationView: a game record as text, the way an analysis board shows it:
// the main line in bold, each variation in brackets on a line of its own,
// indented by its nesting (deeper ones inline in their parent's brackets),
// comments in italics and their own colour, glyphs right after their move,
// the result at the end. The move the tree's cursor is on is highlighted.
//
// A view only: it reads a chess::GameTree and asks for changes through its
// signals (a click on a move, the context menu's edits, the arrow keys);
// whoever owns the tree makes them and calls refresh() and showCursor().
//
// Data layout: refresh() writes the whole text into the document once and
// keeps, in text order, the character range of every clickable piece (a
// move with its number and glyphs) with its node; a node's ranges are found
// again through an index by NodeId. A click is a binary search in the
// ranges; moving the highlight only swaps the extra selection, without
// writing the text again. Event thread only; the tree must outlive the
// view or be replaced with setTree() first.
#pragma once

#include <QTextEdit>

#include <vector>

#include "chess/game/GameTree.hpp"

class QMenu;

namespace gui {

class NotationView : public QTextEdit {
    Q_OBJECT

public:
    using NodeId = chess::GameTree::NodeId;

    // Where the arrow keys ask the cursor to go (Left, Right, Up, Down,
    // Home, End): the GameTree cursor moves back(), forward(),
    // previousSibling(), nextSibling(), toStart(), toEnd().
    enum class Step { BACK, FORWARD, PREVIOUS_LINE, NEXT_LINE, START, END };
    Q_ENUM(Step)

    // Variations nested deeper than this stay inline in their parent's line.
    static constexpr int BLOCK_DEPTH = 2;

    explicit NotationView(QWidget* parent = nullptr);

    // The tree shown (null: none); writes the text anew.
    void setTree(const chess::GameTree* tree);
    const chess::GameTree* tree() const { return game; }
    // Writes the text anew after the tree changed; keeps the highlight on
    // the node shown last when it is still in the tree.
    void refresh();
    // Highlights the move of id (none for the root) and scrolls it into view.
    void showCursor(NodeId id);
    NodeId shownCursor() const { return current; }

    // The node of the move at a point of the viewport, or NONE.
    NodeId nodeAt(const QPoint& viewportPos) const;
    // The node of the move at a character position of the document, or NONE.
    NodeId nodeAtPosition(int position) const;
    // The document's character range [first, last) of id's move text, or
    // {-1, -1} when it is not shown.
    std::pair<int, int> moveRange(NodeId id) const;
    // The plain text, one line per block.
    QString text() const { return toPlainText(); }

    // The context menu of id's move (the caller owns it); its actions emit
    // the requests below.
    QMenu* menuFor(NodeId id, QWidget* parent = nullptr);
    // The glyphs the menu offers: move marks, then position signs.
    static const std::vector<int>& menuGlyphs();

signals:
    void nodeClicked(chess::GameTree::NodeId id);
    void stepRequested(gui::NotationView::Step step);
    void promoteLineRequested(chess::GameTree::NodeId id);
    void makeMainLineRequested(chess::GameTree::NodeId id);
    void deleteLineRequested(chess::GameTree::NodeId id);
    void deleteFromRequested(chess::GameTree::NodeId id);
    // The comment before (or after) id's move is to be edited.
    void commentRequested(chess::GameTree::NodeId id, bool before);
    void nagToggled(chess::GameTree::NodeId id, int nag);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Characters [first, last) of the document belong to node's move.
    struct Piece {
        int first;
        int last;
        NodeId node;
    };

    void highlight();

    const chess::GameTree* game = nullptr;
    std::vector<Piece> pieces; // in text order
    std::vector<int> pieceOf;  // by NodeId: index of the move's piece, -1 none
    NodeId current = chess::GameTree::NONE;
    NodeId pressed = chess::GameTree::NONE; // the move a left button went down on
};

} // namespace gui
