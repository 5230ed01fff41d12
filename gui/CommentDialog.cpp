#include "gui/CommentDialog.hpp"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextCursor>
#include <QVBoxLayout>

namespace gui {

CommentDialog::CommentDialog(chess::GameTree::NodeId node, bool before, const QString& text, QWidget* parent)
    : QDialog(parent), id(node), isBefore(before) {
    setWindowTitle(before ? QStringLiteral("Comment before the move") : QStringLiteral("Comment after the move"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Comment (empty: none):"), this));
    edit = new QPlainTextEdit(this);
    edit->setPlainText(text);
    edit->moveCursor(QTextCursor::End); // typing goes on from the comment there
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(this, &QDialog::accepted, this, [this] { emit commentChosen(id, isBefore, this->text()); });
    // Return writes a line end in the comment; Ctrl+Return is OK, as in
    // other programs' comment editors, so the keyboard never has to leave
    // the text.
    for (const QKeySequence& k : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(k, this), &QShortcut::activated, this, &QDialog::accept);
}

QString CommentDialog::text() const { return edit->toPlainText().trimmed(); }

} // namespace gui
