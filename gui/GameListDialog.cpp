/*
 * Fills a table with the games of a PGN file and lets one be picked by typing words, moving with
 * the keys or double-clicking. Sorting moves rows about, so table rows and game indexes are kept
 * apart: the cells carry their game's index, gameAt and rowOf translate between the two, and
 * searchText is looked up by game, not by row. A change of the filter text runs applyFilter, which
 * hides rows and keeps a visible one current. Double click, Enter and Open all end in chooseRow,
 * which closes the dialog and emits the index.
 */
#include "gui/GameListDialog.hpp"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace gui {

namespace {

// Must differ from GameRole, which is Qt::UserRole + 1, because a cell stores both values side by
// side.
constexpr int SortKeyRole = Qt::UserRole + 2;

// A cell that sorts by its key: numbers as numbers, texts without regard
// to case, an empty cell after every other in ascending order, then the
// game's place in the file.
class Cell : public QTableWidgetItem {
public:
    Cell(const QString& text, const QVariant& key, int game) : QTableWidgetItem(text) {
        setData(SortKeyRole, key);
        setData(GameListDialog::GameRole, game);
    }

    // The table calls this for both directions and swaps the operands when descending. An answer
    // that must not flip with the direction therefore has to be turned round here, while the plain
    // key comparison is left to the swap.
    bool operator<(const QTableWidgetItem& other) const override {
        const QVariant a = data(SortKeyRole), b = other.data(SortKeyRole);
        const bool aEmpty = !a.isValid(), bEmpty = !b.isValid();
        // Sorted the other way the table asks with the two swapped; the
        // empty cells and the ties keep their place all the same.
        const bool ascending =
            !tableWidget() || tableWidget()->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder;
        if (aEmpty != bEmpty)
            return ascending ? bEmpty : aEmpty;
        // Both cells hold a key here, or neither does. Two empty cells skip the comparison and are
        // ordered by game index alone.
        if (!aEmpty) {
            int c = 0;
            if (a.typeId() == QMetaType::Int && b.typeId() == QMetaType::Int)
                c = a.toInt() < b.toInt() ? -1 : a.toInt() > b.toInt() ? 1 : 0;
            else
                c = a.toString().compare(b.toString(), Qt::CaseInsensitive);
            if (c != 0)
                return c < 0;
        }
        // Equal keys fall back to the game index. Games 3 and 7 with the same rating stay in that
        // order when descending too: the table then asks whether 7 is less than 3, and 7 > 3
        // answers yes.
        const int ga = data(GameListDialog::GameRole).toInt(), gb = other.data(GameListDialog::GameRole).toInt();
        return ascending ? ga < gb : ga > gb;
    }
};

// The number of a tag's value, or none: ratings left blank or written "-"
// sort after those given.
QVariant numberKey(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // The test is on ok, not on n, since toInt gives 0 for text it cannot read. "0" is thus a real
    // key, while "2450?" gives none and sorts with the blanks.
    return ok ? QVariant(n) : QVariant();
}

QVariant textKey(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() || t == QStringLiteral("?") ? QVariant() : QVariant(t);
}

} // namespace

GameListDialog::GameListDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Games in the file"));
    auto* layout = new QVBoxLayout(this);
    filter = new QLineEdit(this);
    filter->setPlaceholderText(
        QStringLiteral("Filter by player, event, site, result or ECO, e.g. \"Quorvex 1-0\"; Up/Down, Enter"));
    filter->setClearButtonEnabled(true);
    // Lets eventFilter see the field's key presses first, so the table can be driven while the
    // typing focus stays in the field.
    filter->installEventFilter(this);
    list = new QTableWidget(this);
    list->setColumnCount(ColumnCount);
    list->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("White"), QStringLiteral("WhiteElo"),
                                     QStringLiteral("Black"), QStringLiteral("BlackElo"), QStringLiteral("Result"),
                                     QStringLiteral("Date"), QStringLiteral("Event"), QStringLiteral("Site"),
                                     QStringLiteral("ECO"), QStringLiteral("Moves")});
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->horizontalHeader()->setStretchLastSection(true);
    list->horizontalHeader()->setSortIndicatorShown(true);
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
    resize(900, 460);

    connect(filter, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(list, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { chooseRow(row); });
    // Open does nothing when no visible row is current, and the dialog stays up. Passing -1 to
    // chooseRow instead would pick the first row kept.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (list->currentRow() >= 0 && !list->isRowHidden(list->currentRow()))
            chooseRow(list->currentRow());
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void GameListDialog::setFile(const QString& name, const chess::Pgn::File& file) {
    setWindowTitle(QStringLiteral("Games in %1").arg(name));
    // Filled unsorted: with sorting on, every cell set would move its row.
    list->setSortingEnabled(false);
    list->clearContents();
    list->setRowCount(static_cast<int>(file.games.size()));
    // Refilled below in step with file.games, so that position i belongs to game i wherever its
    // row is sorted to.
    searchText.clear();
    // The numbers of the games read, counting the ones that were not.
    std::vector<int> numbers;
    // Walks the numbers of the file and skips those that failed. With three games read and game 2
    // failed, the numbers become 1, 3 and 4. The single index f only moves forward, so the
    // failures must come in ascending order of game number.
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
        // Two entries make one full move, rounded up: 5 entries count as 3 moves, 4 as 2.
        const int moves = static_cast<int>((g.moves.size() + 1) / 2);
        const auto put = [&](Column c, const QString& text, const QVariant& key) {
            // The index stored is i, the place in file.games, and not the number shown, which runs
            // ahead of it after a failed game. The table owns the cell once setItem has taken it.
            auto* cell = new Cell(text, key, i);
            if (c == Number || c == WhiteElo || c == BlackElo || c == Moves)
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            list->setItem(i, c, cell);
        };
        put(Number, QString::number(numbers[i]), numbers[i]);
        put(White, tag("White"), textKey(tag("White")));
        put(WhiteElo, tag("WhiteElo"), numberKey(tag("WhiteElo")));
        put(Black, tag("Black"), textKey(tag("Black")));
        put(BlackElo, tag("BlackElo"), numberKey(tag("BlackElo")));
        put(Result, QString::fromStdString(g.result), textKey(QString::fromStdString(g.result)));
        put(Date, tag("Date"), textKey(tag("Date")));
        put(Event, tag("Event"), textKey(tag("Event")));
        put(Site, tag("Site"), textKey(tag("Site")));
        put(Eco, tag("ECO"), textKey(tag("ECO")));
        put(Moves, QString::number(moves), moves);
        // Joined with spaces and lowered once here, so that applyFilter needs only a plain
        // substring test for each word.
        searchText.push_back(QStringList{tag("White"), tag("Black"), QString::fromStdString(g.result), tag("Event"),
                                         tag("Site"), tag("ECO")}
                                 .join(' ')
                                 .toLower());
    }
    list->setSortingEnabled(true);
    // Turning sorting on sorts by whatever column the header last showed. This puts a new file
    // back in file order.
    list->sortByColumn(Number, Qt::AscendingOrder);
    QStringList bad;
    for (const chess::Pgn::Failure& f : file.failures)
        bad << QStringLiteral("Game %1 (from line %2) could not be read: %3")
                   .arg(f.game)
                   .arg(f.line)
                   .arg(QString::fromStdString(f.message));
    failures->setText(bad.join('\n'));
    failures->setVisible(!bad.isEmpty());
    // Drops the current row left from the previous file, so that applyFilter settles on the first
    // row.
    list->setCurrentCell(-1, 0);
    filter->clear();
    // Called outright because clearing a field that is already empty emits no textChanged.
    applyFilter();
    filter->setFocus();
}

// Goes through the field, so the text shown and the rows kept agree; textChanged then runs
// applyFilter.
void GameListDialog::setFilter(const QString& text) { filter->setText(text); }

void GameListDialog::sortBy(Column column, Qt::SortOrder order) { list->sortByColumn(column, order); }

// Sorting moves a row's cells together, so the Number cell still names the right game afterwards.
// A row out of range or without a cell gives -1.
int GameListDialog::gameAt(int row) const {
    const QTableWidgetItem* item = row >= 0 && row < list->rowCount() ? list->item(row, Number) : nullptr;
    return item ? item->data(GameRole).toInt() : -1;
}

// Searches the rows afresh, as a row found earlier is stale after a sort. Hidden rows are found
// too, which selectGame relies on.
int GameListDialog::rowOf(int index) const {
    for (int r = 0; r < list->rowCount(); r++)
        if (gameAt(r) == index)
            return r;
    return -1;
}

std::vector<int> GameListDialog::shownOrder() const {
    std::vector<int> out;
    for (int r = 0; r < list->rowCount(); r++)
        if (!list->isRowHidden(r))
            out.push_back(gameAt(r));
    return out;
}

std::vector<int> GameListDialog::shownGames() const {
    std::vector<int> out = shownOrder();
    // Game indexes follow the file, so sorting them restores file order: rows showing 2, 0, 1 give
    // 0, 1, 2.
    std::sort(out.begin(), out.end());
    return out;
}

int GameListDialog::currentGame() const {
    const int row = list->currentRow();
    return row >= 0 && !list->isRowHidden(row) ? gameAt(row) : -1;
}

// An index without a row changes nothing. The row found stays valid when the filter is cleared,
// since that only unhides rows and moves none.
void GameListDialog::selectGame(int index) {
    int row = rowOf(index);
    if (row < 0)
        return;
    if (list->isRowHidden(row))
        filter->clear(); // applyFilter shows every row again
    list->setCurrentCell(row, 0);
    list->scrollToItem(list->item(row, 0));
}

// Keeps a row when its game's text contains every word, in any order and anywhere: "1-0 quor"
// matches a Quorvex win as White. An empty filter has no words and keeps all games.
void GameListDialog::applyFilter() {
    const QStringList words = filter->text().toLower().split(' ', Qt::SkipEmptyParts);
    int first = -1;
    for (int r = 0; r < list->rowCount(); r++) {
        const int g = gameAt(r);
        // The range test comes first and keep short-circuits below, so searchText is not indexed
        // for a row without a game.
        bool keep = g >= 0 && g < static_cast<int>(searchText.size());
        for (const QString& w : words)
            keep = keep && searchText[static_cast<size_t>(g)].contains(w);
        list->setRowHidden(r, !keep);
        if (keep && first < 0)
            first = r;
    }
    // A current row that is still visible is left alone while typing. Otherwise the first row kept
    // takes over, or none when first is still -1.
    if (list->currentRow() < 0 || list->isRowHidden(list->currentRow()))
        list->setCurrentCell(first, 0);
}

void GameListDialog::stepRow(int steps) {
    int row = list->currentRow();
    int target = row;
    const int dir = steps < 0 ? -1 : 1;
    // Hidden rows are passed over without using up a step. Asking for 3 steps with two visible
    // rows below ends on the second of them. With no current row, row is -1, so a step down begins
    // at row 0.
    for (int r = row + dir, left = std::abs(steps); r >= 0 && r < list->rowCount() && left > 0; r += dir) {
        if (list->isRowHidden(r))
            continue;
        target = r;
        left--;
    }
    if (target < 0) { // no current row yet: the first row kept
        const std::vector<int> order = shownOrder();
        if (order.empty())
            return;
        target = rowOf(order.front());
    }
    // Keeps the current column; without one it is -1, which is raised to 0.
    list->setCurrentCell(target, std::max(0, list->currentColumn()));
    list->scrollToItem(list->item(target, 0));
}

bool GameListDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != filter || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // A page is the number of default-height rows that fit the view. The inner max avoids dividing
    // by zero, the outer one makes a page at least one row in a very low view.
    const int page =
        std::max(1, list->viewport()->height() / std::max(1, list->verticalHeader()->defaultSectionSize()));
    switch (key->key()) {
    case Qt::Key_Up: stepRow(-1); return true;
    case Qt::Key_Down: stepRow(1); return true;
    case Qt::Key_PageUp: stepRow(-page); return true;
    case Qt::Key_PageDown: stepRow(page); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The current row's game; with none current, the first row kept.
        chooseRow(currentGame() >= 0 ? list->currentRow() : -1);
        // Returning true stops the key here. Passed on, Enter would also reach the dialog's
        // default button.
        return true;
    default: return QDialog::eventFilter(watched, event);
    }
}

void GameListDialog::chooseRow(int row) {
    if (row < 0) {
        const std::vector<int> order = shownOrder();
        if (order.empty())
            return;
        row = rowOf(order.front());
    }
    const int index = gameAt(row);
    if (index < 0)
        return;
    // The dialog is closed before the signal goes out, so receivers run with it already hidden. A
    // row without a game has returned above and leaves it open.
    accept();
    emit gameChosen(index);
}

} // namespace gui
