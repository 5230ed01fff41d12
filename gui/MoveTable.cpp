#include "gui/MoveTable.hpp"

#include <QHeaderView>

#include <algorithm>

namespace gui {

MoveTable::MoveTable(QWidget* parent) : QTableWidget(parent) {
    setColumnCount(2);
    setHorizontalHeaderLabels({QStringLiteral("White"), QStringLiteral("Black")});
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for three-digit move numbers from the start, so the columns do not
    // shift as the game grows; the two columns share the rest.
    minNumberWidth = fontMetrics().horizontalAdvance(QStringLiteral("888.")) + 10;
    verticalHeader()->setFixedWidth(minNumberWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Arrow keys belong to the window's navigation, which also works while
    // the board or a button has the focus; clicks still select a move.
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(false);
    setToolTip(QStringLiteral("Click a move to look at the position after it; Left/Right/Home/End step through"));
    connect(this, &QTableWidget::cellClicked, this, [this](int row, int column) {
        const int ply = plyOfCell(row, column);
        if (ply >= 0)
            emit plyChosen(ply);
    });
}

std::pair<int, int> MoveTable::cellOfPly(int ply) const {
    const int index = ply - 1 + (blackFirst ? 1 : 0); // as if White had made the first move
    return {index / 2, index % 2};
}

int MoveTable::plyOfCell(int row, int column) const {
    const int ply = row * 2 + column + 1 - (blackFirst ? 1 : 0);
    return ply >= 1 && ply <= static_cast<int>(moves.size()) ? ply : -1;
}

void MoveTable::setMoves(const std::vector<std::string>& newMoves, int firstMoveNumber, bool blackStarts,
                         int playedMoves, int shownPly) {
    moves = newMoves;
    firstNumber = firstMoveNumber;
    blackFirst = blackStarts;
    played = playedMoves;
    shown = shownPly;
    const int cells = static_cast<int>(moves.size()) + (blackFirst ? 1 : 0);
    const int rows = (cells + 1) / 2;
    clearContents();
    setRowCount(rows);
    QStringList numbers;
    for (int r = 0; r < rows; r++)
        numbers << QStringLiteral("%1.").arg(firstNumber + r);
    setVerticalHeaderLabels(numbers);
    // Wider only once the numbers need it (a game set up at move 1000 and
    // more), so the columns keep still while an ordinary game grows.
    verticalHeader()->setFixedWidth(std::max(minNumberWidth, verticalHeader()->sizeHint().width()));
    const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
    for (int i = 0; i < static_cast<int>(moves.size()); i++) {
        const auto [row, column] = cellOfPly(i + 1);
        auto* item = new QTableWidgetItem(QString::fromStdString(moves[i]));
        if (i >= played) {
            item->setForeground(grey);
            item->setToolTip(QStringLiteral("Taken back; Redo plays it again"));
        }
        setItem(row, column, item);
    }
    if (blackFirst && rows > 0) {
        auto* dots = new QTableWidgetItem(QStringLiteral("…"));
        dots->setFlags(Qt::NoItemFlags);
        setItem(0, 0, dots);
    }
    clearSelection();
    if (shown >= 1) {
        const auto [row, column] = cellOfPly(shown);
        setCurrentCell(row, column);
        scrollToItem(item(row, column));
    } else {
        setCurrentCell(-1, -1);
        scrollToTop();
    }
}

} // namespace gui
