// CommentDialog: edits the comment before or after one move of a game
// record. The window opens it without blocking (open()); on OK it tells the
// comment through commentChosen, which the owner of the tree writes in.
// It keeps only the node and which comment it edits, never the tree.
// Event thread only.
#pragma once

#include <QDialog>

#include "chess/game/GameTree.hpp"

class QPlainTextEdit;

namespace gui {

class CommentDialog : public QDialog {
    Q_OBJECT

public:
    CommentDialog(chess::GameTree::NodeId id, bool before, const QString& text, QWidget* parent = nullptr);

    chess::GameTree::NodeId node() const { return id; }
    bool before() const { return isBefore; }
    // The text as edited, line ends kept, spaces at its ends dropped.
    QString text() const;
    QPlainTextEdit* editor() const { return edit; }

signals:
    void commentChosen(chess::GameTree::NodeId id, bool before, const QString& text);

private:
    chess::GameTree::NodeId id;
    bool isBefore;
    QPlainTextEdit* edit = nullptr;
};

} // namespace gui
