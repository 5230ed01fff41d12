// GameListDialog: the games of a PGN file to choose from, one row each
// (number, White, WhiteElo, Black, BlackElo, Result, Date, Event, Site, ECO,
// moves), with a filter that keeps the rows whose players, event, site,
// result or opening code hold every word typed, and the games that could
// not be read listed below by number and line.
//
// A click on a column's header sorts the rows by it (again: the other
// way); numbers (game number, ratings, moves) sort as numbers, the rest as
// text, a row without a value after the others, ties in file order. Each
// row keeps its game's index in the file's list of games read (GameRole on
// the first cell), so that sorting never changes which game a row opens.
// The keys Up, Down, Page Up/Down move through the rows kept while the
// filter field has the focus, and Enter there opens the current row's game.
//
// Opened without blocking; a double click, Enter or Open emits gameChosen
// with the game's index, once. Event thread only.
#pragma once

#include <QDialog>

#include <vector>

#include "chess/game/Pgn.hpp"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace gui {

class GameListDialog : public QDialog {
    Q_OBJECT

public:
    enum Column { Number, White, WhiteElo, Black, BlackElo, Result, Date, Event, Site, Eco, Moves, ColumnCount };
    static constexpr int GameRole = Qt::UserRole + 1;

    explicit GameListDialog(QWidget* parent = nullptr);

    // A new file: its rows in file order, no filter.
    void setFile(const QString& name, const chess::Pgn::File& file);
    void setFilter(const QString& text);
    // The indexes of the games the filter keeps, in file order.
    std::vector<int> shownGames() const;
    // The same in the order the rows show them.
    std::vector<int> shownOrder() const;
    // The game of a row of the table (-1 for none).
    int gameAt(int row) const;
    // Makes index's row the current one (the filter cleared if it hides it).
    void selectGame(int index);
    // The game of the current row, or -1.
    int currentGame() const;
    // Chooses the row's game; -1: the first row kept.
    void chooseRow(int row);
    void sortBy(Column column, Qt::SortOrder order);

    QTableWidget* table() const { return list; }
    QLineEdit* filterField() const { return filter; }
    QLabel* failureLabel() const { return failures; }

signals:
    void gameChosen(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyFilter();
    int rowOf(int index) const;
    // The next row kept from the current one, steps rows away (negative:
    // up), stopping at the ends.
    void stepRow(int steps);

    QLineEdit* filter = nullptr;
    QTableWidget* list = nullptr;
    QLabel* failures = nullptr;
    std::vector<QString> searchText; // per game: players, event, site, result, code, lower case
};

} // namespace gui
