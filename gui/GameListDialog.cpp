/*
 * Fills a table from a parsed PGN file, narrows it by typed words and reports the game picked.
 * Filtering hides rows and never removes or reorders them, so a table row is also the index into
 * the file's games and into searchText. Double click, the Open button and Enter all end in
 * chooseRow, which closes the dialog and emits the index.
 */
#include "gui/GameListDialog.hpp"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace gui {

GameListDialog::GameListDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Games in the file"));
    auto* layout = new QVBoxLayout(this);
    filter = new QLineEdit(this);
    filter->setPlaceholderText(QStringLiteral("Filter by player, event or result, e.g. \"Quorvex 1-0\""));
    filter->setClearButtonEnabled(true);
    list = new QTableWidget(this);
    list->setColumnCount(7);
    list->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("White"), QStringLiteral("Black"),
                                     QStringLiteral("Result"), QStringLiteral("Event"), QStringLiteral("Date"),
                                     QStringLiteral("Moves")});
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->horizontalHeader()->setStretchLastSection(true);
    list->verticalHeader()->hide();
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    failures = new QLabel(this);
    failures->setWordWrap(true);
    failures->setStyleSheet(QStringLiteral("color: #8a3b12;"));
    failures->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    layout->addWidget(filter);
    layout->addWidget(list, 1);
    layout->addWidget(failures);
    layout->addWidget(buttons);
    resize(720, 460);

    connect(filter, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(list, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { chooseRow(row); });
    // Open does not accept the dialog directly: with no current row, as when the filter hides
    // everything, the dialog stays open.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (list->currentRow() >= 0)
            chooseRow(list->currentRow());
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter in the filter opens the first game it keeps.
    connect(filter, &QLineEdit::returnPressed, this, [this] {
        // A current row that is still visible wins over the first one; -1 leaves the choice of the
        // first shown row to chooseRow.
        if (!shownGames().empty())
            chooseRow(list->currentRow() >= 0 && !list->isRowHidden(list->currentRow()) ? list->currentRow() : -1);
    });
}

void GameListDialog::setFile(const QString& name, const chess::Pgn::File& file) {
    setWindowTitle(QStringLiteral("Games in %1").arg(name));
    list->clearContents();
    list->setRowCount(static_cast<int>(file.games.size()));
    searchText.clear();
    // The numbers of the games read, counting the ones that were not.
    std::vector<int> numbers;
    // Walks the game numbers and the failures together, which needs the failures in ascending
    // order of game number. With three games read and a failure at game 2, the numbers become 1,
    // 3, 4. Failures after the last game read are not visited, as the loop ends once each row has
    // its number.
    for (int n = 1, f = 0; numbers.size() < file.games.size(); n++) {
        if (f < static_cast<int>(file.failures.size()) && file.failures[f].game == n) {
            f++;
            continue;
        }
        numbers.push_back(n);
    }
    for (int i = 0; i < static_cast<int>(file.games.size()); i++) {
        const chess::Pgn::Record& g = file.games[i];
        const auto tag = [&](const char* t) { return QString::fromStdString(g.tag(t)); };
        // The moves are counted singly and shown as full moves, rounded up: 7 gives 4.
        const QStringList cells = {QString::number(numbers[i]),
                                   tag("White"),
                                   tag("Black"),
                                   QString::fromStdString(g.result),
                                   tag("Event"),
                                   tag("Date"),
                                   QString::number((g.moves.size() + 1) / 2)};
        for (int c = 0; c < cells.size(); c++)
            list->setItem(i, c, new QTableWidgetItem(cells[c]));
        // Pushed once per row, so that applyFilter can index it by row. Words typed are split at
        // spaces, so none can match across two of the joined fields.
        searchText.push_back(QStringList{cells[1], cells[2], cells[3], cells[4]}.join(' ').toLower());
    }
    QStringList bad;
    // The message is filled in last, so a percent sign and digit inside it are not taken for a
    // placeholder.
    for (const chess::Pgn::Failure& f : file.failures)
        bad << QStringLiteral("Game %1 (from line %2) could not be read: %3")
                   .arg(f.game)
                   .arg(f.line)
                   .arg(QString::fromStdString(f.message));
    failures->setText(bad.join('\n'));
    failures->setVisible(!bad.isEmpty());
    // Clearing emits textChanged only if there was text, so applyFilter is also called directly;
    // searchText must be complete by now.
    filter->clear();
    applyFilter();
    filter->setFocus();
}

void GameListDialog::setFilter(const QString& text) { filter->setText(text); }

std::vector<int> GameListDialog::shownGames() const {
    std::vector<int> out;
    for (int r = 0; r < list->rowCount(); r++)
        if (!list->isRowHidden(r))
            out.push_back(r);
    return out;
}

void GameListDialog::applyFilter() {
    const QStringList words = filter->text().toLower().split(' ', Qt::SkipEmptyParts);
    int first = -1;
    for (int r = 0; r < list->rowCount(); r++) {
        bool keep = true;
        // Each word may match in a different field, and a part of a name is enough. With no words,
        // every row is kept.
        for (const QString& w : words)
            keep = keep && searchText[r].contains(w);
        list->setRowHidden(r, !keep);
        if (keep && first < 0)
            first = r;
    }
    // A current row that stays visible is left alone. Otherwise the first kept row becomes
    // current, or none when first is still -1.
    if (list->currentRow() < 0 || list->isRowHidden(list->currentRow()))
        list->setCurrentCell(first, 0);
}

void GameListDialog::chooseRow(int row) {
    // A negative row means the first one shown; if none is shown, nothing is emitted and the
    // dialog stays open.
    if (row < 0) {
        const std::vector<int> shown = shownGames();
        if (shown.empty())
            return;
        row = shown.front();
    }
    if (row >= list->rowCount())
        return;
    // The dialog is already closed as accepted when the receivers of gameChosen run.
    accept();
    emit gameChosen(row);
}

} // namespace gui
