#include "gui/CommentDialog.hpp"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace gui {

CommentDialog::CommentDialog(chess::GameTree::NodeId node, bool before, const QString& text, QWidget* parent)
    : QDialog(parent), id(node), isBefore(before) {
    setWindowTitle(before ? QStringLiteral("Comment before the move") : QStringLiteral("Comment after the move"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Comment (empty: none):"), this));
    edit = new QPlainTextEdit(this);
    edit->setPlainText(text);
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(this, &QDialog::accepted, this, [this] { emit commentChosen(id, isBefore, this->text()); });
}

QString CommentDialog::text() const { return edit->toPlainText().trimmed(); }

} // namespace gui
