// GameListDialog: the games of a PGN file to choose from, one row each
// (number, White, Black, result, event, date, moves), with a filter that
// keeps the rows whose players, event or result hold every word typed, and
// the games that could not be read listed below by number and line.
//
// Opened without blocking; a double click or OK emits gameChosen with the
// game's index in the file's list of games read. Event thread only.
#pragma once

#include <QDialog>

#include "chess/game/Pgn.hpp"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace gui {

class GameListDialog : public QDialog {
    Q_OBJECT

public:
    explicit GameListDialog(QWidget* parent = nullptr);

    void setFile(const QString& name, const chess::Pgn::File& file);
    void setFilter(const QString& text);
    // The indexes of the games the filter keeps, in file order.
    std::vector<int> shownGames() const;
    // Chooses the row's game (a row of the filtered list).
    void chooseRow(int row);

    QTableWidget* table() const { return list; }
    QLineEdit* filterField() const { return filter; }
    QLabel* failureLabel() const { return failures; }

signals:
    void gameChosen(int index);

private:
    void applyFilter();

    QLineEdit* filter = nullptr;
    QTableWidget* list = nullptr;
    QLabel* failures = nullptr;
    std::vector<QString> searchText; // per game: players, event, result, lower case
};

} // namespace gui
